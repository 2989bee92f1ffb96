/*
 * Collects bytes from the line and cuts requests off the front by computed length, leaving surplus
 * bytes for the next call.
 */
#include "sim/RequestFramer.h"

namespace orbik::sim {

qsizetype RequestFramer::KnownLength() const {
  if (buffer_.size() < 2) return 0;
  const auto function = static_cast<std::uint8_t>(buffer_[1]);
  if (function == 3 || function == 4) return 8;
  // Seven header bytes, the data whose count is byte 6, and two CRC bytes: a count of 4 gives 13.
  if (function == 16 && buffer_.size() >= 7) return 9 + static_cast<std::uint8_t>(buffer_[6]);
  return 0;
}

std::optional<QByteArray> RequestFramer::Next() {
  const qsizetype length = KnownLength();
  if (length == 0 || buffer_.size() < length) return std::nullopt;
  QByteArray frame = buffer_.left(length);
  buffer_.remove(0, length);
  return frame;
}

QByteArray RequestFramer::TakePending() {
  QByteArray frame;
  frame.swap(buffer_);
  return frame;
}

}  // namespace orbik::sim
