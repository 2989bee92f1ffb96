/*
 * Answers Modbus requests without keeping any state: a register reads as its own address, and a
 * write is checked and acknowledged but not stored. Malformed requests and other functions get an
 * exception PDU, an empty one an empty answer.
 */
#include "sim/GenericModel.h"

namespace orbik::sim {

namespace {

// High byte first: 0x01 0x2C gives 300. The caller must have checked that `at + 1` lies inside the
// PDU.
std::uint16_t Word(const QByteArray& pdu, int at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(pdu[at]) << 8) |
                                    static_cast<std::uint8_t>(pdu[at + 1]));
}

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalValue = 3;

}  // namespace

QByteArray GenericModel::Answer(std::uint8_t, const QByteArray& pdu) {
  if (pdu.isEmpty()) return {};
  const auto function = static_cast<std::uint8_t>(pdu[0]);
  if (function == 3 || function == 4) {
    if (pdu.size() != 5) return ExceptionPdu(function, kIllegalValue);
    const std::uint16_t first = Word(pdu, 1);
    const std::uint16_t count = Word(pdu, 3);
    // 125 registers make 250 bytes, which fits the one-byte length in the answer.
    if (count < 1 || count > 125) return ExceptionPdu(function, kIllegalValue);
    QByteArray answer;
    answer.append(static_cast<char>(function));
    answer.append(static_cast<char>(2 * count));
    for (int i = 0; i < count; ++i) {
      // Wraps past the top address: two registers from 65535 read 65535 and 0.
      const auto value = static_cast<std::uint16_t>(first + i);
      answer.append(static_cast<char>(value >> 8));
      answer.append(static_cast<char>(value & 0xFF));
    }
    return answer;
  }
  if (function == 16) {
    if (pdu.size() < 6) return ExceptionPdu(function, kIllegalValue);
    const std::uint16_t count = Word(pdu, 3);
    const auto bytes = static_cast<std::uint8_t>(pdu[5]);
    // Up to 127 registers, as many as the program's request frame carries.
    if (count < 1 || count > 127 || bytes != 2 * count || pdu.size() != 6 + bytes)
      return ExceptionPdu(function, kIllegalValue);
    // The acknowledgement repeats function, first register and count, without the data.
    return pdu.left(5);
  }
  return ExceptionPdu(function, kIllegalFunction);
}

}  // namespace orbik::sim
