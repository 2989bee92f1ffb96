#include "sim/PacedLine.h"

#include <algorithm>

namespace orbik::sim {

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

void PacedLine::HangUp() {
  Item item;
  item.startUs = NowUs();
  item.hangUp = true;
  queue_.push_back(item);
  Pump();
}

void PacedLine::Pump() {
  const qint64 now = NowUs();
  while (!queue_.empty()) {
    Item& item = queue_.front();
    if (!item.started) {
      item.startUs = std::max(item.startUs, lineFreeUs_);
      item.started = true;
    }
    if (item.hangUp) {
      if (item.startUs > now) break;
      queue_.pop_front();
      raw_.HangUp();
      continue;
    }
    // Byte i has left the wire at start + (i + 1) byte times.
    const qsizetype due =
        now < item.startUs ? 0
        : byteUs_ == 0     ? item.bytes.size()
                           : std::min<qsizetype>(item.bytes.size(), (now - item.startUs) / byteUs_);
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
  const qint64 waitUs = std::max<qint64>(0, dueUs - now);
  timer_.start(static_cast<int>((waitUs + 999) / 1000));
}

}  // namespace orbik::sim
