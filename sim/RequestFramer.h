// The slave's side of RTU framing: cuts the bytes from the line into request frames. Requests of
// functions 3, 4 and 16 end when their length is in; any other frame ends with a gap on the line
// (the owner calls TakePending when the line has been quiet).
#pragma once

#include <QByteArray>
#include <optional>

namespace orbik::sim {

class RequestFramer {
 public:
  void Feed(const QByteArray& bytes) { buffer_.append(bytes); }
  // The next complete frame (CRC included), if one is in.
  std::optional<QByteArray> Next();
  bool HasPending() const { return !buffer_.isEmpty(); }
  // The gap has ended an unfinished frame: whatever has come is taken as one.
  QByteArray TakePending();

 private:
  // The frame's full length once it is known from its first bytes, else 0.
  qsizetype KnownLength() const;

  QByteArray buffer_;
};

}  // namespace orbik::sim
