// The transport: the one channel of the program (a serial port or a TCP connection to a
// serial-to-network gateway) and the Modbus RTU master that speaks on it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <cstdint>
#include <memory>

#include "modbus/ChannelLog.h"
#include "modbus/ChannelSettings.h"
#include "modbus/Common_Def.h"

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
  enum class ChannelKind { Closed, Serial, Tcp };
  ChannelKind Kind() const;
  ResultCode OpenChannel();
  void CloseChannel();
  // What the TCP client last said: 0 connected, -1 disconnected, -2 waiting, -88 error.
  std::int32_t ConnectState() const;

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
  static QByteArray TrimLineBreaks(const QByteArray& text);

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

  // CRC-16/MODBUS, computed bit by bit.
  static std::uint16_t Crc16(const std::uint8_t* bytes, int n);

 private:
  struct Collected;

  ResultCode OpenChannel(int connectBoundMs);
  ResultCode OpenSerialPort();
  ResultCode OpenTcpConnection(int boundMs);
  void CloseTcpConnection();
  // Dispatches events until the TCP client's connection is no longer in `state` or the bound has
  // passed; false when it has passed.
  bool WaitWhileGateway(int state, int boundMs);
  // Closes the channel that was found lost; an answer still owed is gone with it.
  void LineLost();
  void DrainInput();
  // Handles events for `ms`; the channel's input waits.
  void Pause(int ms);
  // Opens the channel when it is not, drains it and pauses before a request is sent.
  ResultCode ReadyToSend();
  // 0, or the SystemErrorCode of a failed serial write, whose text FailureText then gives.
  ResultCode SendBytes(const std::uint8_t* bytes, int n);
  ResultCode ReadRegisters(std::uint8_t function, std::uint8_t address, std::uint16_t firstRegister,
                           std::uint16_t& count, QByteArray& data);
  // Sends the request frame with its CRC and collects the answer, retrying failed attempts.
  ResultCode Transact();
  // Collects one answer into RxFrame: the first byte by `firstByteDeadlineMs`, then each next
  // within the gap time-out, after skipping `echoLeft` echoed bytes.
  Collected Collect(qint64 firstByteDeadlineMs, int echoLeft, bool logSilence);
  // Answers that the meter still owes to the last request: the next is taken as the answer to the
  // same request; before another request they are waited for and thrown away.
  bool TakeOwedAnswer();
  void SettleOwedAnswers();
  void AnswerArrived();
  void SetFailure(ResultCode code, const QString& text);
  // The gateway's address and port when TcpHost is a dotted IPv4 address and the port fits.
  bool GatewayAddress(QHostAddress& address, quint16& port) const;
  // A connection to the gateway that failed: the code, with the gateway and `why` as its text.
  ResultCode GatewayFailure(ResultCode code, const QString& why);
  // The channel was lost while in use: it is closed, and the code and text say why.
  ResultCode ChannelLost();

  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace orbik
