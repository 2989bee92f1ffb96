// Numbers inside the ОРБИК meters' blocks: stored low byte first, the reverse of the Modbus order
// of register values. The callers check that the bytes are there.
#pragma once

#include <QByteArray>
#include <bit>
#include <cstdint>

namespace orbik {

inline std::uint8_t ByteAt(const QByteArray& bytes, int at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

inline std::uint16_t Le16At(const QByteArray& bytes, int at) {
  return static_cast<std::uint16_t>(ByteAt(bytes, at) | (ByteAt(bytes, at + 1) << 8));
}

inline std::uint32_t Le32At(const QByteArray& bytes, int at) {
  return static_cast<std::uint32_t>(Le16At(bytes, at)) |
         (static_cast<std::uint32_t>(Le16At(bytes, at + 2)) << 16);
}

// An IEEE 754 single-precision number, exactly as stored (widening to double adds no digits).
inline float SingleFromWord(std::uint32_t word) {
  return std::bit_cast<float>(word);
}

}  // namespace orbik
