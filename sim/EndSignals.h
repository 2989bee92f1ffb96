// SIGTERM and SIGINT as an ordinary event, so that the simulator ends through its event loop and
// closes its line cleanly.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace orbik::sim {

class EndSignals : public QObject {
  Q_OBJECT

 public:
  // Blocks the two signals for the process; call before any thread starts.
  static void BlockForProcess();
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;

 signals:
  void Received();

 private:
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orbik::sim
