// What the harnesses assert besides the absence of a crash. A property that does not hold ends
// the run with its description, which libFuzzer reports with the input that broke it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace orbik {
class ChannelLog;
}

namespace orbik::fuzz {

// Aborts with `what` (and `detail`, when given) unless `holds`.
void Require(bool holds, const char* what, const QString& detail = QString());

// CRC-16/MODBUS, computed apart from the transport's own, so that the check does not trust it.
std::uint16_t ModbusCrc(const QByteArray& bytes);
// `body` followed by its CRC, low byte first.
QByteArray WithCrc(const QByteArray& body);

// A line of a file or the log: no control character (CR and LF among them) inside it.
void RequireOneLine(const QString& line, const char* what);
// The number of ";"-separated fields of a row; a row that ends with ";" has an empty last one.
int FieldCount(const QString& row);

// Whether `name` is a folder name that every file system takes as one level: not empty, "." or
// "..", no separator, control character or < > : " | ? *, no trailing dot or blank, and no
// device name of Windows before its first dot.
bool IsSafeFolderName(const QString& name);
void RequireSafeFolderName(const QString& name);

// A program folder for the harness's log, ending in '/': on a memory file system where there is
// one, so that the log's writes cost little.
QString ScratchFolder();
// Empties the day's file of `log` every few thousand runs, so that it stays small without a
// file system call in every run.
void TrimLog(const ChannelLog& log);

}  // namespace orbik::fuzz
