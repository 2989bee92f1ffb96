/*
 * Joins the transport channel, the Modbus exchange and the modem text exchange behind one object.
 * A register call builds a ModbusRequest and gives it to Exchange, which sends it over the
 * channel, retries it and leaves the answer in the shared reader; a read then copies its data from
 * there. Text calls bypass Exchange although they share its channel, so ExchangeText first clears
 * what Exchange still expects.
 */
#include "modbus/ModBus_Drv.h"

#include "modbus/AnswerReader.h"
#include "modbus/Exchange.h"
#include "modbus/ModbusRequest.h"
#include "modbus/SerialPortLine.h"
#include "modbus/TcpGatewayLine.h"
#include "modbus/TransportChannel.h"
#include "modbus/Waits.h"

namespace orbik {

// Members are built in the order of their declaration, and each takes references to earlier ones.
// waits has to stay first, because *waits is dereferenced while the others are built; destruction
// runs in reverse, so no part outlives what it refers to.
struct TModBusdrv::Parts {
  Parts(ChannelLog& log, const ChannelSettings& settings, std::unique_ptr<SerialPort> serial,
        std::unique_ptr<GatewayConnection> gateway, std::unique_ptr<Waits> w)
      : waits(std::move(w)),
        channel(log, settings, std::move(serial), std::move(gateway), *waits),
        reader(*waits, log, settings),
        exchange(channel, reader, *waits, log, settings),
        text(channel, *waits) {}

  std::unique_ptr<Waits> waits;
  TransportChannel channel;
  AnswerReader reader;
  Exchange exchange;
  ModemText text;
};

TModBusdrv::TModBusdrv(ChannelLog& log, QObject* parent)
    : TModBusdrv(log, std::make_unique<SerialPortLine>(), std::make_unique<TcpGatewayLine>(),
                 std::make_unique<EventLoopWaits>(), parent) {}

// Exchange keeps a reference to Settings, so a changed time-out or retry count applies from the
// next request without rebuilding the parts.
TModBusdrv::TModBusdrv(ChannelLog& log, std::unique_ptr<SerialPort> serial,
                       std::unique_ptr<GatewayConnection> gateway, std::unique_ptr<Waits> waits,
                       QObject* parent)
    : QObject(parent),
      d_(std::make_unique<Parts>(log, Settings, std::move(serial), std::move(gateway),
                                 std::move(waits))) {}

TModBusdrv::~TModBusdrv() = default;

TModBusdrv::ChannelKind TModBusdrv::Kind() const {
  return d_->channel.CurrentKind();
}

ResultCode TModBusdrv::OpenChannel() {
  return d_->channel.Open();
}

void TModBusdrv::CloseChannel() {
  d_->channel.Close();
}

void TModBusdrv::WatchStop(const bool* flag) {
  d_->waits->WatchStop(flag);
}

// The count is not reset between requests: compare it before and after a request to learn whether
// that one was interrupted.
std::uint64_t TModBusdrv::InterruptedExchanges() const {
  return d_->exchange.Interrupted();
}

std::uint64_t TModBusdrv::RepeatedExchanges() const {
  return d_->exchange.Repeated();
}

ResultCode TModBusdrv::LastFailure() const {
  return d_->channel.LastFailure();
}

QString TModBusdrv::FailureText(ResultCode code) const {
  return d_->channel.FailureText(code);
}

ResultCode TModBusdrv::ReadRegisters(std::uint8_t function, std::uint8_t address,
                                     std::uint16_t firstRegister, std::uint16_t& count,
                                     QByteArray& data) {
  const ModbusRequest request = ModbusRequest::Read(function, address, firstRegister, count);
  if (const ResultCode code = d_->exchange.Run(request); code != ERR_OK) return code;
  // The answer is the addressed meter's, with every byte it counts (the reader made sure).
  const std::uint8_t* rx = d_->reader.Frame();
  const int n = rx[2];
  // count goes in as registers and comes back as bytes: 2 registers asked give 4. A caller that
  // reuses the variable must set it again; after a failure it is unchanged.
  count = static_cast<std::uint16_t>(n);
  // The data follows the address, function and byte count, hence rx + 3. QByteArray copies it, so
  // it does not depend on the reader's buffer.
  data = QByteArray(reinterpret_cast<const char*>(rx + 3), n);
  return ERR_OK;
}

ResultCode TModBusdrv::ReadHoldingRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                            std::uint16_t& count, QByteArray& data) {
  return ReadRegisters(3, address, firstRegister, count, data);
}

ResultCode TModBusdrv::ReadInputRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                          std::uint16_t& count, QByteArray& data) {
  return ReadRegisters(4, address, firstRegister, count, data);
}

ResultCode TModBusdrv::WriteMultipleRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                              std::uint16_t count, const QByteArray& data) {
  // The request frame holds at most 127 registers, and the data must be there to send.
  if (count < 1 || count > 127 || data.size() < 2 * count) return ERR_BAD_PARAM;
  // The answer echoes the register and count (the reader made sure).
  return d_->exchange.Run(ModbusRequest::Write(address, firstRegister, count, data));
}

ResultCode TModBusdrv::ExchangeText(const QByteArray& text) {
  // Otherwise the next register request could wait for, or take, an answer owed from before the
  // text.
  d_->exchange.Forget();
  return d_->text.Exchange(text);
}

ResultCode TModBusdrv::ReceiveText() {
  return d_->text.Receive();
}

const QByteArray& TModBusdrv::AnswerText() const {
  return d_->text.Answer();
}

}  // namespace orbik
