// The transport: the one channel of the program (a serial port or a TCP connection to a
// serial-to-network gateway) and the Modbus RTU master that speaks on it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <memory>

#include "modbus/ChannelKind.h"
#include "modbus/ChannelLog.h"
#include "modbus/ChannelSettings.h"
#include "modbus/Common_Def.h"
#include "modbus/ModemText.h"

namespace orbik {

class GatewayConnection;
class SerialPort;
class Waits;

class TModBusdrv : public QObject {
  Q_OBJECT

 public:
  // The program's transport: the system's serial port and TCP client, and waits that run the
  // event loop.
  explicit TModBusdrv(ChannelLog& log, QObject* parent = nullptr);
  // A transport on the lines and the waits given.
  TModBusdrv(ChannelLog& log, std::unique_ptr<SerialPort> serial,
             std::unique_ptr<GatewayConnection> gateway, std::unique_ptr<Waits> waits,
             QObject* parent = nullptr);
  ~TModBusdrv() override;

  ChannelSettings Settings;

  // --- The channel. A non-empty TcpHost selects TCP, an empty one the serial port.
  using ChannelKind = orbik::ChannelKind;
  ChannelKind Kind() const;
  ResultCode OpenChannel();
  void CloseChannel();
  // While `flag` is watched (nullptr: none), every wait of the transport ends as soon as it is
  // true, and an exchange makes no further attempt.
  void WatchStop(const bool* flag);

  // --- Modbus transactions. `data` receives exactly the answer's N data bytes, in the order
  // received, and `count` becomes N; on failure both are left unchanged.
  ResultCode ReadHoldingRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                  std::uint16_t& count, QByteArray& data);
  ResultCode ReadInputRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                std::uint16_t& count, QByteArray& data);
  // `data` holds 2 × count bytes, sent in the order given.
  ResultCode WriteMultipleRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                    std::uint16_t count, const QByteArray& data);

  // --- Plain text exchange, for the modem's AT commands.
  ResultCode ExchangeText(const QByteArray& text);
  ResultCode ReceiveText();
  const QByteArray& AnswerText() const;
  static QByteArray TrimLineBreaks(const QByteArray& text) {
    return ModemText::TrimLineBreaks(text);
  }

  // The operator's text for a code this transport returned last: a connection that was refused
  // or lost, or a port that failed, is named with the system's reason; any other code gets its
  // ResultText.
  QString FailureText(ResultCode code) const;
  // The code of the last failure of the channel that FailureText explains.
  ResultCode LastFailure() const;

  // Grows each time the channel was lost while the meter still owed the answer to a request that
  // had gone out: that request may have been carried out without its answer arriving (a meter
  // that moves on to its next record on every read has then moved on).
  std::uint64_t InterruptedExchanges() const;
  // Grows each time a request was sent again after an attempt that the meter may have carried out
  // without its answer being taken: a meter that moves on with every read may have moved on.
  std::uint64_t RepeatedExchanges() const;

 private:
  ResultCode ReadRegisters(std::uint8_t function, std::uint8_t address, std::uint16_t firstRegister,
                           std::uint16_t& count, QByteArray& data);

  struct Parts;
  std::unique_ptr<Parts> d_;
};

}  // namespace orbik
