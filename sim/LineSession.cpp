/*
 * Turns the bytes arriving on a simulated line into timed replies. What the front lets through
 * feeds the framer; a frame that it completes, or that a quiet gap ends, goes to the meters, and
 * their reply is queued on the paced output. The start time of the frame being received ties both
 * halves together, since it decides how early an answer may begin.
 */
#include "sim/LineSession.h"

#include <algorithm>
#include <cstdio>

namespace orbik::sim {
namespace {

// The quiet time that ends a frame of unknown length: at least this long, and at least 3.5
// characters on the wire.
constexpr int kMinGapMs = 20;

void Trace(const QString& line, const char* what, const QByteArray& bytes) {
  std::fprintf(stderr, "%s%s %s\n", qPrintable(line), what, bytes.toHex(' ').toUpper().constData());
}

}  // namespace

LineSession::LineSession(MeterLine& meters, std::unique_ptr<LineFront> front, LineEnd& line,
                         const LineTiming& timing, QObject* parent)
    : QObject(parent),
      meters_(meters),
      front_(std::move(front)),
      timing_(timing),
      out_(line, timing.baud, this) {
  gap_.setSingleShot(true);
  gap_.setInterval(std::max<int>(kMinGapMs, static_cast<int>(out_.WireUs(4) / 1000)));
  connect(&gap_, &QTimer::timeout, this, &LineSession::EndPendingFrame);
}

void LineSession::FromLine(const QByteArray& bytes) {
  const QByteArray passed = front_->FromLine(bytes, out_);
  if (passed.isEmpty()) return;
  // Must come before Feed: afterwards nothing would tell whether these bytes open a frame or
  // continue one.
  if (!framer_.HasPending()) frameStartUs_ = out_.NowUs();
  framer_.Feed(passed);
  while (const auto frame = framer_.Next()) {
    HandleFrame(*frame);
    // What is left of the chunk belongs to the next frame, whose wire time must not count from the
    // first one's start.
    if (framer_.HasPending()) frameStartUs_ = out_.NowUs();
  }
  // Each chunk that leaves a frame unfinished restarts the gap, so only silence ends that frame.
  if (framer_.HasPending())
    gap_.start();
  else
    gap_.stop();
}

void LineSession::EndPendingFrame() {
  if (framer_.HasPending()) HandleFrame(framer_.TakePending());
}

void LineSession::HandleFrame(const QByteArray& frame) {
  if (timing_.verbose) Trace(timing_.traceName, "rx", frame);
  const Reply reply = meters_.Answer(frame);
  if (!reply.echo.isEmpty()) out_.Write(front_->ToLine(reply.echo));
  if (!reply.answer.isEmpty()) {
    if (timing_.verbose) Trace(timing_.traceName, "tx", reply.answer);
    // The last request byte reaches the meter one wire time after the first one did.
    const qint64 heardUs = std::max(out_.NowUs(), frameStartUs_ + out_.WireUs(frame.size()));
    // With 8000 µs of wire time, a reaction of 50 ms and a rule's delay of 200 ms, a request that
    // came in one piece is answered 258000 µs after its start.
    const qint64 startUs = heardUs + 1000LL * (timing_.reactionMs + reply.delayMs);
    out_.WriteAt(front_->ToLine(reply.answer), startUs);
  }
  if (reply.drop) {
    if (timing_.verbose) std::fprintf(stderr, "%sdrop\n", qPrintable(timing_.traceName));
    out_.HangUpAfter(1000LL * reply.dropDelayMs);
  }
}

}  // namespace orbik::sim
