#include "modbus/ModBus_Drv.h"

namespace orbik {

struct TModBusdrv::Private {
  explicit Private(ChannelLog& l) : log(l) {}
  ChannelLog& log;
  QByteArray answerText;
};

TModBusdrv::TModBusdrv(ChannelLog& log, QObject* parent)
    : QObject(parent), d_(std::make_unique<Private>(log)) {}

TModBusdrv::~TModBusdrv() = default;

TModBusdrv::ChannelKind TModBusdrv::Kind() const {
  return ChannelKind::Closed;
}
ResultCode TModBusdrv::OpenChannel() {
  return ERR_PORT_NOT_OPEN;
}
void TModBusdrv::CloseChannel() {}
void TModBusdrv::DrainInput() {}
ResultCode TModBusdrv::SendBytes(const std::uint8_t*, int) {
  return ERR_PORT_NOT_OPEN;
}
TModBusdrv::ReadStatus TModBusdrv::ReadByte(std::uint8_t&) {
  return ReadStatus::Failure;
}

ResultCode TModBusdrv::ReadHoldingRegisters(std::uint8_t, std::uint16_t, std::uint16_t&,
                                            QByteArray&) {
  return ERR_PORT_NOT_OPEN;
}
ResultCode TModBusdrv::ReadInputRegisters(std::uint8_t, std::uint16_t, std::uint16_t&,
                                          QByteArray&) {
  return ERR_PORT_NOT_OPEN;
}
ResultCode TModBusdrv::WriteMultipleRegisters(std::uint8_t, std::uint16_t, std::uint16_t,
                                              const QByteArray&) {
  return ERR_PORT_NOT_OPEN;
}
ResultCode TModBusdrv::ExchangeText(const QByteArray&) {
  return ERR_PORT_NOT_OPEN;
}
ResultCode TModBusdrv::ReceiveText() {
  return ERR_PORT_NOT_OPEN;
}
const QByteArray& TModBusdrv::AnswerText() const {
  return d_->answerText;
}
QByteArray TModBusdrv::TrimLineBreaks(const QByteArray& text) {
  return text;
}

std::uint16_t TModBusdrv::Crc16(const std::uint8_t* bytes, int n) {
  std::uint16_t crc = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

}  // namespace orbik
