#include <QSaveFile>

#include "modbus/Ansi.h"
#include "report/ReportFiles.h"

namespace orbik {

QByteArray CsvBytes(const ReportLayout& layout) {
  QString text;
  bool first = true;
  for (const ReportBlock& block : layout.blocks) {
    if (!first) text += QStringLiteral("\r\n");  // a blank line between blocks
    first = false;
    if (!block.caption.isEmpty()) text += block.caption + QStringLiteral("\r\n");
    for (const ReportRow& row : block.rows) {
      QStringList cells;
      for (const ReportCell& cell : row) cells << cell.text;
      // Fields are never quoted, as in every file of the run: a ";" in a meter's text stays.
      text += cells.join(u';') + QStringLiteral("\r\n");
    }
  }
  return ToAnsi(text);
}

bool WriteCsv(const ReportLayout& layout, const QString& path, QString* problem) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(CsvBytes(layout)) < 0 || !file.commit()) {
    *problem = QStringLiteral("файл \"%1\" не записан: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

}  // namespace orbik
