#include "app/MeterLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "app/MeterText.h"
#include "modbus/ChannelLog.h"

namespace orbik {

bool MeterLock::Take(const QString& programFolder, ChannelLog& log, const QString& model,
                     const QString& factoryNumber, const bool& stop) {
  // One lock file per meter, named by a digest of what names it: its texts come from the meter.
  const QByteArray digest =
      QCryptographicHash::hash((model + u'\n' + factoryNumber).toUtf8(), QCryptographicHash::Sha1)
          .toHex();
  const QString path = LockFolder(programFolder) + QStringLiteral("meter-") +
                       QString::fromLatin1(digest) + QStringLiteral(".lock");
  QDir().mkpath(QFileInfo(path).path());
  if (!FileLock::Busy(lock_.Take(path, FileLock::Wait::No))) return true;
  log.Write(QStringLiteral("Файлы прибора %1 № %2 пишет другое чтение, ожидание")
                .arg(OneLineText(model), OneLineText(factoryNumber)));
  return !FileLock::Busy(lock_.TakeWhenFree(path, stop));
}

}  // namespace orbik
