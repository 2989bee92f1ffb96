#include "sim/PacedLine.h"

#include <algorithm>

namespace orbik::sim {
namespace {

// Timers count whole milliseconds: a byte goes out when it is due within half of one, so that
// it is on average on time instead of always up to a millisecond late.
constexpr qint64 kToleranceUs = 500;

}  // namespace

PacedLine::PacedLine(LineEnd& raw, int baud, QObject* parent)
    : QObject(parent), raw_(raw), byteUs_(baud > 0 ? 10'000'000LL / baud : 0) {
  clock_.start();
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &PacedLine::Pump);
}

void PacedLine::WriteAt(const QByteArray& bytes, qint64 startUs) {
  if (bytes.isEmpty()) return;
  queue_.push_back(Item{bytes, startUs});
  Pump();
}

void PacedLine::HangUpAfter(qint64 delayUs) {
  Item item;
  item.startUs = NowUs();
  item.hangUp = true;
  item.hangUpDelayUs = delayUs;
  queue_.push_back(item);
  Pump();
}

void PacedLine::Pump() {
  const qint64 horizon = NowUs() + kToleranceUs;  // what is due by then goes out now
  while (!queue_.empty()) {
    Item& item = queue_.front();
    if (!item.started) {
      item.startUs = std::max(item.startUs, lineFreeUs_) + item.hangUpDelayUs;
      item.started = true;
    }
    if (item.hangUp) {
      if (item.startUs > horizon) break;
      queue_.pop_front();
      raw_.HangUp();
      continue;
    }
    // Byte i has left the wire at start + (i + 1) byte times.
    const qsizetype due =
        horizon < item.startUs ? 0
        : byteUs_ == 0         ? item.bytes.size()
                       : std::min<qsizetype>(item.bytes.size(), (horizon - item.startUs) / byteUs_);
    if (due > item.sent) {
      raw_.Write(item.bytes.mid(item.sent, due - item.sent));
      item.sent = due;
    }
    if (item.sent < item.bytes.size()) break;
    lineFreeUs_ = item.startUs + WireUs(item.bytes.size());
    queue_.pop_front();
  }
  if (queue_.empty()) return;
  const Item& next = queue_.front();
  const qint64 dueUs = next.startUs + (next.hangUp ? 0 : WireUs(next.sent + 1));
  const qint64 waitUs = std::max<qint64>(0, dueUs - horizon);
  timer_.start(static_cast<int>((waitUs + 999) / 1000));
}

}  // namespace orbik::sim
