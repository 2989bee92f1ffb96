#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>

#include "modbus/Line.h"
#include "modbus/Waits.h"

namespace orbik {

EventLoopWaits::EventLoopWaits() {
  deadline_.setSingleShot(true);
  // A coarse timer may fire early, which would cut a wait for an answer short.
  deadline_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline_, &QTimer::timeout, [this] { over_ = true; });
}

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
  if (line && line != heard_) {
    // The connection goes with either end; the line emits only while a wait watches it.
    if (heard_) QObject::disconnect(heard_, &Line::Activity, &deadline_, nullptr);
    heard_ = line;
    QObject::connect(line, &Line::Activity, &deadline_, [this] { over_ = true; });
  }
  // Events are handled round by round until the timer or the line ends the wait. A local event
  // loop would cost a wake-up of its own to leave, at every byte that comes. A wait begun by an
  // event handled here ends this one too; its callers look at the time and wait again.
  over_ = false;
  if (line) line->Watch(true);
  deadline_.start(static_cast<int>(left));
  while (!over_ && !StopAsked()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  deadline_.stop();
  over_ = true;
  if (line) line->Watch(false);
}

void EventLoopWaits::Dispatch() {
  QCoreApplication::processEvents();
}

}  // namespace orbik
