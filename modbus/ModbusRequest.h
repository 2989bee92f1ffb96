// One Modbus RTU request as it goes out on the line, and what an answer must be to be its answer.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace orbik {

// CRC-16/MODBUS, computed bit by bit.
std::uint16_t Crc16(const std::uint8_t* bytes, int n);
// A frame as the channel log shows it: the prefix, then every byte as " XX".
QString FrameText(const char* prefix, const std::uint8_t* bytes, int n);

class ModbusRequest {
 public:
  // A read of `count` registers from `firstRegister` on (function 3 or 4); the low 8 bits of
  // `count` are sent.
  static ModbusRequest Read(std::uint8_t function, std::uint8_t address,
                            std::uint16_t firstRegister, std::uint16_t count);
  // A write (function 16) of `count` registers, 1 to 127, from the first 2 × count bytes of `data`.
  static ModbusRequest Write(std::uint8_t address, std::uint16_t firstRegister, std::uint16_t count,
                             const QByteArray& data);

  // The frame with its CRC.
  const QByteArray& Frame() const { return frame_; }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(frame_.data()); }
  int Size() const { return static_cast<int>(frame_.size()); }

  // Whether a whole answer with a correct CRC came from the meter asked, to the function asked (a
  // refusal included).
  bool FromMeterAsked(const std::uint8_t* answer, int n) const;
  // Whether such an answer, not a refusal, is what the request calls for: a read answer that
  // holds the bytes it counts, a write answer that echoes the register and count.
  bool Fits(const std::uint8_t* answer, int n) const;

 private:
  explicit ModbusRequest(QByteArray withoutCrc);

  QByteArray frame_;
};

}  // namespace orbik
