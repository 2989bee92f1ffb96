#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <thread>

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
  HandleEventsFor(left, line);
}

void EventLoopWaits::Pause(int ms) {
  using namespace std::chrono;
  const steady_clock::time_point end = steady_clock::now() + milliseconds(ms);
  // Events are handled until the last whole millisecond or two; the rest, too short to matter to
  // the window, is slept.
  for (;;) {
    if (StopAsked()) return;
    const qint64 left = duration_cast<milliseconds>(end - steady_clock::now()).count();
    if (left < 2) break;
    HandleEventsFor(left - 1, nullptr);
  }
  std::this_thread::sleep_until(end);
}

void EventLoopWaits::HandleEventsFor(qint64 ms, Line* line) {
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
  deadline_.start(static_cast<int>(ms));
  while (!over_ && !StopAsked()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  deadline_.stop();
  over_ = true;
  if (line) line->Watch(false);
}

void EventLoopWaits::Dispatch() {
  QCoreApplication::processEvents();
}

}  // namespace orbik
