/*
 * Runs the simulator as a child process and turns its first output lines into either a list of TCP
 * ports or one pseudo-terminal path. Start first calls Stop, so an object can be started again
 * without keeping the ports or path of an earlier run. A first line that begins with a slash is
 * taken as the path; otherwise each line must be a port number. ApplyTo then chooses between the
 * two by whether the port list is empty, so call it after a successful Start.
 */
#include "tests/support/SimProcess.h"

#include <QDeadlineTimer>
#include <algorithm>

#include "sim/SimOptions.h"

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
  // A simulator of several gateways prints one port a line.
  const auto options = sim::ParseSimOptions(arguments, nullptr);
  // Two ports in the arguments give two lines to wait for; a pseudo-terminal, no listed port or
  // arguments that do not parse give one.
  const size_t lines = options && !options->pty ? std::max<size_t>(options->tcpPorts.size(), 1) : 1;
  QDeadlineTimer deadline(timeoutMs);
  QStringList said;
  while (static_cast<size_t>(said.size()) < lines) {
    // Buffered lines are taken before the state is looked at, so output of a process that has
    // already ended still counts.
    if (process_.canReadLine()) {
      said << QString::fromLocal8Bit(process_.readLine()).trimmed();
      continue;
    }
    if (process_.state() != QProcess::Running || deadline.hasExpired() ||
        !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      error_ = QStringLiteral("the simulator said nothing: %1").arg(process_.errorString());
      Stop();
      return false;
    }
  }
  if (said.front().startsWith('/')) {
    ptyPath_ = said.front();
    return true;
  }
  for (const QString& line : said) {
    bool ok = false;
    const int port = line.toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
      error_ = QStringLiteral("unexpected line from the simulator: %1").arg(line);
      Stop();
      return false;
    }
    tcpPorts_.push_back(port);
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
  tcpPorts_.clear();
  ptyPath_.clear();
  return clean;
}

// Unlike Stop, this keeps the ports and path, so a caller can still ask where the simulator
// listened.
void SimProcess::Kill() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

void SimProcess::ApplyTo(ChannelSettings& settings) const {
  if (IsTcp()) {
    settings.TcpHost = QStringLiteral("127.0.0.1");
    settings.TcpPort = tcpPorts_.front();
  } else {
    settings.TcpHost.clear();
    settings.PortName = ptyPath_;
  }
}

}  // namespace orbik
