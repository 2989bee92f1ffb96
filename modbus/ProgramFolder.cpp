#include "modbus/ProgramFolder.h"

#include <QCoreApplication>

namespace orbik {

QString ProgramFolder() {
  return QCoreApplication::applicationDirPath() + u'/';
}

}  // namespace orbik
