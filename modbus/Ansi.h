// Windows-1251, the single-byte code page of every file the program writes and of every text a
// meter sends.
#pragma once

#include <QByteArray>
#include <QString>

namespace orbik {

// Characters the code page lacks become '?', the code page's default character.
QByteArray ToAnsi(const QString& text);

// Every byte maps to one character and back again, so texts taken from a meter byte by byte
// (a factory number, for example) are written to the files exactly as the meter sent them.
QString FromAnsi(const QByteArray& bytes);
QChar AnsiChar(unsigned char byte);

}  // namespace orbik
