// The transport's clock and waits. The program's waits run the event loop, so that the window stays
// responsive while the line is silent and the line wakes the wait the moment it has input; tests
// and fuzz harnesses hand the transport waits that run on a clock of their own.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QtGlobal>

namespace orbik {

class Line;

class Waits {
 public:
  virtual ~Waits() = default;
  // Milliseconds of a clock that never goes back.
  virtual qint64 NowMs() = 0;
  // Handles events until `deadlineMs` has come, or until `line` (when given) shows activity.
  virtual void WaitUntil(qint64 deadlineMs, Line* line) = 0;
  // Handles the events that are already waiting.
  virtual void Dispatch() = 0;

  // Handles events for `ms`, or until a stop is asked; a line's input waits.
  virtual void Pause(int ms) {
    const qint64 deadline = NowMs() + ms;
    do WaitUntil(deadline, nullptr);
    while (NowMs() < deadline && !StopAsked());
  }

  // While a flag is watched, every wait ends as soon as it is true: the operator asked to stop.
  void WatchStop(const bool* flag) { stop_ = flag; }
  bool StopAsked() const { return stop_ != nullptr && *stop_; }

 private:
  const bool* stop_ = nullptr;
};

// Waits that handle events until a precise timer or the line ends them: they take no processor time
// while nothing happens, and every event of the program (the operator's clicks among them) is
// handled during them.
class EventLoopWaits : public Waits {
 public:
  EventLoopWaits();
  qint64 NowMs() override;
  void WaitUntil(qint64 deadlineMs, Line* line) override;
  void Dispatch() override;
  // Ends on time to a fraction of a millisecond, where the event loop's own waits count whole
  // milliseconds and end up to one late: every request has two pauses.
  void Pause(int ms) override;

 private:
  // Handles events for `ms`, or until `line` (when given) shows activity or a stop is asked.
  void HandleEventsFor(qint64 ms, Line* line);

  // One timer and one connection to the line serve every wait: a wait comes with every few bytes
  // of an answer, and making them anew each time cost more than the wait's own work.
  QTimer deadline_;
  QPointer<Line> heard_;  // the line whose activity ends a wait
  bool over_ = false;     // the wait under way has ended
};

}  // namespace orbik
