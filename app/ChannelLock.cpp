/*
 * Keeps two users off one channel by taking a lock file whose name is derived from the connection
 * choice. Take tries once without waiting and, if the file is held, either reports that or waits
 * until it is free or `stop` is set. The lock then stays in lock_ until Release.
 */
#include "app/ChannelLock.h"

#include <QDir>
#include <QFileInfo>

#include "app/Messages.h"
#include "modbus/ChannelLog.h"

namespace orbik {
namespace {

// The lock file of a channel: its name with everything but letters, digits, dots and dashes made
// "_", the case of a host name or a Windows port name ignored.
QString LockPath(const QString& programFolder, const ConnectionChoice& choice) {
  // The port is part of a TCP key, so two ports of one host lock separately. A serial
  // "/dev/ttyUSB0" ends up as "channel-serial-_dev_ttyusb0.lock".
  QString key = choice.Tcp ? QStringLiteral("tcp-%1-%2").arg(choice.TcpHost).arg(choice.TcpPort)
                           : QStringLiteral("serial-") + choice.PortName;
  key = key.toLower();
  for (QChar& c : key)
    if (!(c.isLetterOrNumber() || c == u'.' || c == u'-')) c = u'_';
  return LockFolder(programFolder) + QStringLiteral("channel-") + key + QStringLiteral(".lock");
}

}  // namespace

QString ChannelName(const ConnectionChoice& choice) {
  return choice.Tcp ? QStringLiteral("TCP %1:%2").arg(choice.TcpHost).arg(choice.TcpPort)
                    : QStringLiteral("порт %1").arg(choice.PortName);
}

ChannelLock::Outcome ChannelLock::Take(const QString& programFolder, ChannelLog& log,
                                       Messages& messages, const ConnectionChoice& choice,
                                       bool wait, const bool& stop) {
  const QString path = LockPath(programFolder, choice);
  QDir().mkpath(QFileInfo(path).path());
  if (!FileLock::Busy(lock_.Take(path, FileLock::Wait::No))) return Outcome::Taken;
  const QString busy = QStringLiteral("Канал занят: ") + ChannelName(choice);
  if (!wait) {
    messages.ShowError(busy);
    log.Write(busy);
    return Outcome::Busy;
  }
  log.Write(busy + QStringLiteral(", ожидание"));
  // Still busy after this wait means that `stop` ended it.
  if (FileLock::Busy(lock_.TakeWhenFree(path, stop))) {
    log.Write(QStringLiteral("Операция прервана"));
    return Outcome::Stopped;
  }
  return Outcome::Taken;
}

}  // namespace orbik
