// SIGTERM and SIGINT (Ctrl+C on a Windows console) as an ordinary event, so that a program ends
// through its event loop: the simulator closes its line cleanly, orbik-collect stops its runs.
#pragma once

#include <QObject>
#include <memory>

namespace orbik {

class EndSignals : public QObject {
  Q_OBJECT

 public:
  // Blocks the two signals for the process, so that they reach only the event; call before any
  // thread starts.
  static void BlockForProcess();
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;

 signals:
  // `signal`: SIGINT or SIGTERM.
  void Received(int signal);

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace orbik
