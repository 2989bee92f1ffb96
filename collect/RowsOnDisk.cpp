/*
 * Works out from the files themselves how far the rows of one kind were written for a meter. The
 * search goes through the dated day folders to the meter's own folder and picks the kind's files
 * by name; each file's bytes are then parsed into a position, and the positions are merged into
 * one. An unset position comes back when no row qualifies.
 */
#include "collect/RowsOnDisk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "app/KindTexts.h"
#include "app/SafeFolderName.h"
#include "modbus/Ansi.h"
#include "modbus/NativeFile.h"

namespace orbik {
namespace {

constexpr int kHeaderLines = 4;

}  // namespace

RecordPosition LastRows(const QByteArray& bytes, ArchiveKind kind, const QDateTime& notAfter) {
  RecordPosition position;
  int line = 0;
  // Whatever follows the last line end is a row cut short: it was never whole on the disk.
  for (qsizetype at = 0, end; (end = bytes.indexOf("\r\n", at)) >= 0; at = end + 2) {
    if (line++ < kHeaderLines) continue;
    const QString row = FromAnsi(bytes.mid(at, end - at));
    if (!row.endsWith(u';')) continue;
    // The key is the text before the first semicolon, which the check above guarantees is there.
    const std::optional<QDateTime> key =
        ParseRecordKey(kind, QStringView(row).left(row.indexOf(u';')));
    if (key && *key <= notAfter) position.Add(*key);
  }
  return position;
}

RecordPosition RowsOnDisk(const QString& dataFolder, const QString& model,
                          const QString& factoryNumber, ArchiveKind kind, const QDate& since,
                          const QDateTime& notAfter, const QString& fileIdentity) {
  const QString suffix = TextsOf(kind).suffix;
  // Cut at the dot, so that a copy's number can stand before the extension in the pattern.
  const QString base = suffix.left(suffix.indexOf(u'.'));
  // mmdd, the kind's suffix, and a copy's number: 0305H0.csv, 0305H0~2.csv.
  const QRegularExpression fileName(
      QStringLiteral("^\\d{4}%1(~\\d+)?\\.csv$").arg(QRegularExpression::escape(base)),
      QRegularExpression::CaseInsensitiveOption);
  RecordPosition last;
  const QDir data(dataFolder);
  for (const QString& day : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    // The folder of the day `since` itself is still read; an invalid `since` sets no lower bound.
    if (!date.isValid() || (since.isValid() && date < since)) continue;
    const QDir meter(
        data.filePath(day + u'/' + SafeFolderName(model) + u'/' + SafeFolderName(factoryNumber)));
    for (const QString& name : meter.entryList(QDir::Files)) {
      if (!fileName.match(name).hasMatch()) continue;
      // An empty identity lets every matching file count.
      if (!fileIdentity.isEmpty() && FileIdentity(meter.filePath(name)) != fileIdentity) continue;
      QFile file(meter.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      last = RecordPosition::Later(last, LastRows(file.readAll(), kind, notAfter));
    }
  }
  return last;
}

}  // namespace orbik
