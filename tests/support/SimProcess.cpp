#include "tests/support/SimProcess.h"

#include <QDeadlineTimer>

namespace orbik {

SimProcess::~SimProcess() {
  Stop();
}

bool SimProcess::Start(const QStringList& arguments, int timeoutMs) {
  Stop();
  error_.clear();
  process_.setProcessChannelMode(errorFile_.isEmpty() ? QProcess::ForwardedErrorChannel
                                                      : QProcess::SeparateChannels);
  if (!errorFile_.isEmpty()) process_.setStandardErrorFile(errorFile_, QIODevice::Append);
  process_.start(QStringLiteral(ORBIK_METERSIM), arguments);
  if (!process_.waitForStarted(timeoutMs)) {
    error_ = QStringLiteral("the simulator did not start: %1").arg(process_.errorString());
    return false;
  }
  QDeadlineTimer deadline(timeoutMs);
  while (!process_.canReadLine()) {
    if (process_.state() != QProcess::Running || deadline.hasExpired() ||
        !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      error_ = QStringLiteral("the simulator said nothing: %1").arg(process_.errorString());
      Stop();
      return false;
    }
  }
  const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
  if (line.startsWith('/')) {
    ptyPath_ = line;
    return true;
  }
  bool ok = false;
  tcpPort_ = line.toInt(&ok);
  if (!ok || tcpPort_ <= 0 || tcpPort_ > 65535) {
    error_ = QStringLiteral("unexpected first line from the simulator: %1").arg(line);
    Stop();
    return false;
  }
  return true;
}

bool SimProcess::Stop() {
  bool clean = false;
  if (process_.state() != QProcess::NotRunning) {
    // Asked to end first, so that it closes its line cleanly; killed if it does not.
    process_.terminate();
    clean = process_.waitForFinished(5000) && process_.exitStatus() == QProcess::NormalExit &&
            process_.exitCode() == 0;
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  tcpPort_ = 0;
  ptyPath_.clear();
  return clean;
}

void SimProcess::Kill() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

void SimProcess::ApplyTo(ChannelSettings& settings) const {
  if (IsTcp()) {
    settings.TcpHost = QStringLiteral("127.0.0.1");
    settings.TcpPort = tcpPort_;
  } else {
    settings.TcpHost.clear();
    settings.PortName = ptyPath_;
  }
}

}  // namespace orbik
