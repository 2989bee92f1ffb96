// Texts that a meter sent (model name, factory number, slot names, journal entries), made fit to
// stand on one line of an output file or the log: a control character would end the line early
// or hide in it, and a ";" inside a field of a row would add a column.
#pragma once

#include <QString>
#include <QStringView>

namespace orbik {

// The text with every control character below 32 (CR, LF, NUL, ...) written as a blank.
QString OneLineText(QStringView text);

// A field of a semicolon-separated row: OneLineText with every ";" written as ",".
QString ColumnText(QStringView text);

}  // namespace orbik
