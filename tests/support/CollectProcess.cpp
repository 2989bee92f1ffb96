/*
 * Starts one child process and polls it in 50 ms slices until it ends or its time runs out, then
 * keeps its exit code and decoded output.
 */
#include "tests/support/CollectProcess.h"

#include <QDeadlineTimer>

namespace orbik {

bool CollectProcess::Run(const QStringList& arguments, int timeoutMs,
                         const std::function<void(QProcess&)>& whileRunning,
                         const QString& program) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForStarted(15000)) return false;
  const QDeadlineTimer deadline(timeoutMs);
  while (!process.waitForFinished(50)) {
    // waitForFinished() also returns false for a process that has already ended, which must not be
    // taken for a timeout.
    if (process.state() == QProcess::NotRunning) break;
    if (deadline.hasExpired()) {
      process.kill();
      process.waitForFinished();
      return false;
    }
    if (whileRunning) whileRunning(process);
  }
  exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  output = QString::fromLocal8Bit(process.readAllStandardOutput());
  errors = QString::fromLocal8Bit(process.readAllStandardError());
  return true;
}

}  // namespace orbik
