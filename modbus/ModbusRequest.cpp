/*
 * Lays out a request's bytes once and then judges answers against those same bytes. Read and Write
 * put the high byte of each register number first and hand the frame to the constructor, which
 * closes it with the CRC. Fits relies on a whole answer, since for a read it uses the third byte
 * without checking the length.
 */
#include "modbus/ModbusRequest.h"

#include <algorithm>
#include <utility>

namespace orbik {

// Bits are taken lowest first, hence the right shifts; n = 0 gives the start value 0xFFFF.
std::uint16_t Crc16(const std::uint8_t* bytes, int n) {
  std::uint16_t crc = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

QString FrameText(const char* prefix, const std::uint8_t* bytes, int n) {
  QString text = QString::fromLatin1(prefix);
  text.reserve(text.size() + 3 * n);
  for (int i = 0; i < n; ++i)
    text += QStringLiteral(" %1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
  return text;
}

ModbusRequest::ModbusRequest(QByteArray withoutCrc) : frame_(std::move(withoutCrc)) {
  const std::uint16_t crc = Crc16(Bytes(), Size());
  // Unlike the register number, the CRC goes out low byte first: 0x1234 is sent as 34 12.
  frame_.append(static_cast<char>(crc & 0xFF));
  frame_.append(static_cast<char>(crc >> 8));
}

ModbusRequest ModbusRequest::Read(std::uint8_t function, std::uint8_t address,
                                  std::uint16_t firstRegister, std::uint16_t count) {
  QByteArray frame(6, '\0');
  frame[0] = static_cast<char>(address);
  frame[1] = static_cast<char>(function);
  frame[2] = static_cast<char>(firstRegister >> 8);
  frame[3] = static_cast<char>(firstRegister & 0xFF);
  // Byte 4, the high half, stays zero: a count of 300 (0x12C) goes out as 0x2C, 44.
  frame[5] = static_cast<char>(count & 0xFF);
  return ModbusRequest(frame);
}

ModbusRequest ModbusRequest::Write(std::uint8_t address, std::uint16_t firstRegister,
                                   std::uint16_t count, const QByteArray& data) {
  QByteArray frame(7, '\0');
  frame[0] = static_cast<char>(address);
  frame[1] = 16;
  frame[2] = static_cast<char>(firstRegister >> 8);
  frame[3] = static_cast<char>(firstRegister & 0xFF);
  frame[5] = static_cast<char>(count & 0xFF);
  // One byte holds the length: 127 registers give 254, but 128 would wrap to 0.
  frame[6] = static_cast<char>((2 * count) & 0xFF);
  frame.append(data.left(2 * count));
  return ModbusRequest(frame);
}

bool ModbusRequest::FromMeterAsked(const std::uint8_t* answer, int n) const {
  // A refusal sets the function's top bit, so 0x83 still answers function 3.
  return n >= 2 && answer[0] == Bytes()[0] && (answer[1] & 0x7F) == Bytes()[1];
}

bool ModbusRequest::Fits(const std::uint8_t* answer, int n) const {
  const std::uint8_t* request = Bytes();
  if (request[1] == 16) return n == 8 && std::equal(request, request + 6, answer);
  // The meter decides how many bytes a read gives (a whole block, whatever count was asked); the
  // answer holds as many as it says.
  return n == answer[2] + 5;
}

}  // namespace orbik
