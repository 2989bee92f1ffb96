// orbik-collect as a separate process for end-to-end tests: run over a program folder of its own,
// its output and exit code kept.
#pragma once

#include <QProcess>
#include <QStringList>
#include <functional>

namespace orbik {

class CollectProcess {
 public:
  // Runs orbik-collect (or `program`, a shell that starts it) with `arguments` and waits for it to
  // end; `whileRunning` is called every 50 ms until then. False when it did not start or did not
  // end within `timeoutMs`.
  bool Run(const QStringList& arguments, int timeoutMs = 120000,
           const std::function<void(QProcess&)>& whileRunning = {},
           const QString& program = QStringLiteral(ORBIK_COLLECT));

  // The environment it runs in.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  int exitCode = -1;
  QString output;  // standard output
  QString errors;  // standard error
};

}  // namespace orbik
