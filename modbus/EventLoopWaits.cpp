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
  // Events are handled round by round until the timer or the line ends the wait. A local event
  // loop would cost a wake-up of its own to leave, at every byte that comes.
  bool over = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  // A coarse timer may fire early, which would cut a wait for an answer short.
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, [&over] { over = true; });
  if (line) {
    // Ends with the timer, when the wait returns.
    QObject::connect(line, &Line::Activity, &deadline, [&over] { over = true; });
    line->Watch(true);
  }
  deadline.start(static_cast<int>(left));
  while (!over && !StopAsked()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (line) line->Watch(false);
}

void EventLoopWaits::Dispatch() {
  QCoreApplication::processEvents();
}

}  // namespace orbik
