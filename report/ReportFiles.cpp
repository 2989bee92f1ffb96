/*
 * Moves a finished partial file over its final path, and removes the partial when the replacement
 * fails.
 */
#include "report/ReportFiles.h"

#include <QFile>

#include "modbus/NativeFile.h"

namespace orbik {

bool PutInPlace(const QString& partial, const QString& path, QString* problem) {
  if (ReplaceFile(partial, path) == 0) return true;
  QFile::remove(partial);
  *problem = QStringLiteral("файл \"%1\" не записан: не переименован").arg(path);
  return false;
}

}  // namespace orbik
