/*
 * Holds the checks and helpers that the fuzz harnesses share. The checks that assert end in
 * Require, which aborts the process on the first broken property, while the others return a value
 * for the harness to judge. The scratch folder and the run counter are static, so they last for
 * the whole process.
 */
#include "fuzz/FuzzChecks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "modbus/ChannelLog.h"

namespace orbik::fuzz {

void Require(bool holds, const char* what, const QString& detail) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s%s%s\n", what, detail.isEmpty() ? "" : ": ",
               detail.toUtf8().constData());
  std::abort();
}

// An empty input gives the start value 0xFFFF. The single byte 0xFF leaves 0xFF00, whose eight low
// bits are zero, so it is only shifted, to 0x00FF.
std::uint16_t ModbusCrc(const QByteArray& bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const char c : bytes) {
    // Without the cast a signed char of 0x80 or more would be sign-extended and flip the high byte
    // too.
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xA001 : 0);
  }
  return crc;
}

QByteArray WithCrc(const QByteArray& body) {
  const std::uint16_t crc = ModbusCrc(body);
  QByteArray frame;
  frame.reserve(body.size() + 2);
  return frame.append(body)
      .append(static_cast<char>(crc & 0xFF))
      .append(static_cast<char>(crc >> 8));
}

void RequireOneLine(const QString& line, const char* what) {
  for (const QChar ch : line) Require(ch.unicode() >= 0x20, what, line);
}

int FieldCount(const QString& row) {
  return static_cast<int>(row.count(u';')) + 1;
}

namespace {

bool IsDeviceBase(const QString& name) {
  // Without a dot indexOf gives -1, and left(-1) keeps the whole name. "con .txt" becomes "CON".
  QString base = name.left(name.indexOf(u'.')).toUpper();
  while (base.endsWith(u' ')) base.chop(1);
  static const QStringList kWhole = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (kWhole.contains(base)) return true;
  // "COM1" is a device, while "COM10" has five characters and passes.
  if (base.size() != 4 || !(base.startsWith(u"COM") || base.startsWith(u"LPT"))) return false;
  return QStringLiteral("0123456789¹²³").contains(base[3]);
}

}  // namespace

bool IsSafeFolderName(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  for (const QChar ch : name) {
    const char16_t code = ch.unicode();
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
    if (QStringView(u"/\\<>:\"|?*").contains(ch)) return false;
  }
  if (name.endsWith(u'.') || name.endsWith(u' ')) return false;
  return !IsDeviceBase(name);
}

void RequireSafeFolderName(const QString& name) {
  Require(IsSafeFolderName(name), "folder name that is not safe", name);
}

void TrimLog(const ChannelLog& log) {
  constexpr unsigned kRunsPerTrim = 4096;
  static unsigned runs = 0;
  if (++runs % kRunsPerTrim == 0) QFile::remove(log.FileName(QDateTime::currentDateTime()));
}

QString ScratchFolder() {
  // Removed with its contents at a normal exit; an abort in Require skips that and leaves it on
  // disk.
  static const QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                        ? QStringLiteral("/dev/shm/orbik-fuzz-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/orbik-fuzz-XXXXXX"));
  static const QString path = folder.path() + u'/';
  return path;
}

}  // namespace orbik::fuzz
