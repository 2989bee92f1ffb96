// The transport: the one channel of the program (a serial port or a TCP connection to a
// serial-to-network gateway) and the Modbus RTU master that speaks on it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <memory>

#include "modbus/ChannelLog.h"
#include "modbus/ChannelSettings.h"
#include "modbus/Common_Def.h"

namespace orbik {

class TModBusdrv : public QObject {
  Q_OBJECT

 public:
  explicit TModBusdrv(ChannelLog& log, QObject* parent = nullptr);
  ~TModBusdrv() override;

  ChannelSettings Settings;

  // --- The channel. A non-empty TcpHost selects TCP, an empty one the serial port.
  enum class ChannelKind { Closed, Serial, Tcp };
  ChannelKind Kind() const;
  ResultCode OpenChannel();
  void CloseChannel();
  // What the TCP client's events last said: 0 connected, -1 disconnected, -2 waiting, -88 error.
  std::int32_t ConnectState() const;
  void DrainInput();
  // 0, or the operating system's error number when the serial write fails.
  ResultCode SendBytes(const std::uint8_t* bytes, int n);
  enum class ReadStatus { Byte, Nothing, Failure };
  ReadStatus ReadByte(std::uint8_t& byte);  // never waits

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

  // CRC-16/MODBUS, computed bit by bit.
  static std::uint16_t Crc16(const std::uint8_t* bytes, int n);

 private:
  ResultCode OpenSerialPort();
  ResultCode OpenTcpConnection();
  void CloseTcpConnection();
  // Dispatches events until the TCP client's connect, disconnect or error event has come, or
  // the bound has passed; false when it has passed.
  bool WaitForConnectEvent(int boundMs);
  // Blocks until the channel has input or `timeoutMs` has passed.
  void WaitForInput(int timeoutMs);
  ResultCode ReadRegisters(std::uint8_t function, std::uint8_t address, std::uint16_t firstRegister,
                           std::uint16_t& count, QByteArray& data);
  // Sends the request frame with its CRC and collects the answer, retrying failed attempts.
  ResultCode Transact();
  ResultCode ReceiveAnswer();

  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace orbik
