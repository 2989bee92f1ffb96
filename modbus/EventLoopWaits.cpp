#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

#include "modbus/Line.h"
#include "modbus/Waits.h"

namespace orbik {

qint64 EventLoopWaits::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void EventLoopWaits::WaitUntil(qint64 deadlineMs, Line* line) {
  const qint64 left = deadlineMs - NowMs();
  if (left <= 0) {
    Dispatch();
    return;
  }
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  // A coarse timer may fire early, which would cut a wait for an answer short.
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (line) {
    QObject::connect(line, &Line::Activity, &loop, &QEventLoop::quit);
    line->Watch(true);
  }
  deadline.start(static_cast<int>(left));
  loop.exec();
  if (line) {
    line->Watch(false);
    QObject::disconnect(line, &Line::Activity, &loop, &QEventLoop::quit);
  }
}

void EventLoopWaits::Dispatch() {
  QCoreApplication::processEvents();
}

}  // namespace orbik
