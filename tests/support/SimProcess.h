// The meter simulator as a separate process for end-to-end tests: started with the given
// arguments, its first output lines (the TCP ports or the pseudo-terminal's path) read, killed on
// destruction.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

#include "modbus/ChannelSettings.h"

namespace orbik {

class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess();

  // The simulator's standard error goes to this file instead of the test's own.
  void SetErrorFile(const QString& path) { errorFile_ = path; }
  // Starts the simulator and waits up to `timeoutMs` for the line of each port it serves (or of its
  // pseudo-terminal); false with Error() set when it does not start or ends before saying where
  // it listens.
  bool Start(const QStringList& arguments, int timeoutMs = 15000);
  // Asks the simulator to end (SIGTERM), and kills it if it does not; true when it ended by
  // itself with exit code 0.
  bool Stop();
  // Ends the simulator at once (SIGKILL), as a gateway that loses its power.
  void Kill();

  QString Error() const { return error_; }
  bool IsTcp() const { return !tcpPorts_.empty(); }
  int TcpPort() const { return tcpPorts_.empty() ? 0 : tcpPorts_.front(); }
  // Every gateway's port, in the order of the simulator's arguments.
  const std::vector<int>& TcpPorts() const { return tcpPorts_; }
  QString PtyPath() const { return ptyPath_; }

  // Points the channel settings at this simulator: 127.0.0.1 and the (first) port, or the
  // pseudo-terminal's path with an empty host.
  void ApplyTo(ChannelSettings& settings) const;

 private:
  QProcess process_;
  QString error_;
  QString errorFile_;
  std::vector<int> tcpPorts_;
  QString ptyPath_;
};

}  // namespace orbik
