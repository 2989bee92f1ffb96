// Output to a line at the line's speed: each byte takes 10 bit times on the wire (start bit,
// 8 data bits, stop bit), and an answer can be held back until a given moment.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>

#include "sim/LineEnd.h"

namespace orbik::sim {

class PacedLine : public QObject, public LineEnd {
  Q_OBJECT

 public:
  // `baud` 0: no pacing, bytes go out as soon as they are due.
  PacedLine(LineEnd& raw, int baud, QObject* parent = nullptr);

  // Microseconds since this line was made; the time base of WriteAt.
  qint64 NowUs() const { return clock_.nsecsElapsed() / 1000; }
  // The wire time of `n` bytes.
  qint64 WireUs(qsizetype n) const { return byteUs_ * n; }

  void Write(const QByteArray& bytes) override { WriteAt(bytes, NowUs()); }
  void HangUp() override { HangUpAfter(0); }
  // Ends the line `delayUs` after everything written so far is out.
  void HangUpAfter(qint64 delayUs);
  // `bytes` start on the wire at `startUs` or when the line is free, whichever is later.
  void WriteAt(const QByteArray& bytes, qint64 startUs);

 private:
  struct Item {
    QByteArray bytes;
    qint64 startUs = 0;
    bool hangUp = false;
    qint64 hangUpDelayUs = 0;
    bool started = false;
    qsizetype sent = 0;
  };

  void Pump();

  LineEnd& raw_;
  qint64 byteUs_;
  QElapsedTimer clock_;
  QTimer timer_;
  std::deque<Item> queue_;
  qint64 lineFreeUs_ = 0;
};

}  // namespace orbik::sim
