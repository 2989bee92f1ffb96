/*
 * Checks a master's request, takes its block from the caller's callback or sets the start
 * position, and frames the answer, with the number and clock encodings that the models share. The
 * request's form is checked before its register, so a malformed request gets exception 3 even at
 * an unknown register.
 */
#include "sim/OrbikAnswers.h"

#include "sim/MeterModel.h"

namespace orbik::sim {
namespace {

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;

std::uint16_t BigEndian16(const QByteArray& bytes, int at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                    static_cast<std::uint8_t>(bytes[at + 1]));
}

QByteArray ReadAnswer(const QByteArray& block) {
  QByteArray pdu;
  pdu.append('\x03');
  // The byte count is one byte, so a block must stay within 255 bytes.
  pdu.append(static_cast<char>(block.size()));
  return pdu + block;
}

}  // namespace

QByteArray OrbikAnswer(const QByteArray& pdu, std::uint16_t startRegister,
                       const OrbikBlockOf& blockOf, OrbikStoreWalk& walk) {
  const auto function = static_cast<std::uint8_t>(pdu[0]);
  if (function == 3) {
    if (pdu.size() != 5) return ExceptionPdu(function, kIllegalValue);
    const std::uint16_t count = BigEndian16(pdu, 3);
    // The count is checked against the Modbus limit of 125 and then left aside: the block alone
    // sets the length of the answer.
    if (count < 1 || count > 125) return ExceptionPdu(function, kIllegalValue);
    const std::optional<QByteArray> block = blockOf(BigEndian16(pdu, 1));
    return block ? ReadAnswer(*block) : ExceptionPdu(function, kIllegalAddress);
  }
  if (function == 16) {
    if (pdu.size() < 6) return ExceptionPdu(function, kIllegalValue);
    const std::uint16_t count = BigEndian16(pdu, 3);
    const auto bytes = static_cast<std::uint8_t>(pdu[5]);
    // Two registers mean 4 data bytes and a request of 10 bytes in total.
    if (count < 1 || count > 123 || bytes != 2 * count || pdu.size() != 6 + bytes)
      return ExceptionPdu(function, kIllegalValue);
    if (BigEndian16(pdu, 1) != startRegister || count != 2)
      return ExceptionPdu(function, kIllegalAddress);
    walk.SetStart(pdu.mid(6, 4));
    // The answer to a write repeats the function, register and count without the data.
    return pdu.left(5);
  }
  return ExceptionPdu(function, kIllegalFunction);
}

// 2024 is 07E8 hex and is stored as E8 07.
void PutLe16(QByteArray& bytes, int at, int value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

QByteArray ClockBlock(const MeterStamp& stamp) {
  // The byte the block does not use holds 2A hex, not zero.
  QByteArray block(8, '\x2A');
  block[0] = static_cast<char>(stamp.second);
  block[1] = static_cast<char>(stamp.minute);
  block[2] = static_cast<char>(stamp.hour);
  block[3] = static_cast<char>(stamp.day);
  block[5] = static_cast<char>(stamp.month);
  PutLe16(block, 6, stamp.year);
  return block;
}

MeterStamp StampOf(const QDateTime& moment) {
  const QDate date = moment.date();
  const QTime time = moment.time();
  return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

}  // namespace orbik::sim
