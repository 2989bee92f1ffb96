// The one channel of the transport, a serial port or a TCP connection to a serial-to-network
// gateway: opened when needed, opened again when it was lost, closed, and the operator's words for
// each way it failed.
#pragma once

#include <QHostAddress>
#include <QString>
#include <functional>
#include <memory>

#include "modbus/ChannelKind.h"
#include "modbus/ChannelLog.h"
#include "modbus/ChannelSettings.h"
#include "modbus/Common_Def.h"
#include "modbus/Line.h"

namespace orbik {

class Waits;

class TransportChannel {
 public:
  using Kind = ChannelKind;
  // What happened to the line: the exchanges on it learn what they can still expect of it.
  enum class Event { Opened, Closed, Lost };

  // A non-empty TcpHost of `settings` selects TCP, an empty one the serial port.
  TransportChannel(ChannelLog& log, const ChannelSettings& settings,
                   std::unique_ptr<SerialPort> serial, std::unique_ptr<GatewayConnection> gateway,
                   Waits& waits);
  ~TransportChannel();

  // An unreachable gateway is given up after this long instead of the system's minutes.
  static constexpr int kConnectBoundMs = 10000;

  std::function<void(Event)> onEvent;

  Kind CurrentKind() const { return kind_; }
  bool IsOpen() const { return kind_ != Kind::Closed && line().IsOpen(); }
  Line& line() const;

  // A connect to the gateway is given up after `connectBoundMs`.
  ResultCode Open(int connectBoundMs = kConnectBoundMs);
  void Close();
  // Opens the channel when it is not, pauses and drains it before a request is sent; a channel
  // lost in the pause is opened once more.
  ResultCode ReadyToSend(int connectBoundMs, int pauseMs);
  // Throws away what the line holds; a line found lost meanwhile is closed.
  void DrainInput();
  // 0, or the SystemErrorCode of a failed serial write, whose text FailureText then gives.
  ResultCode Send(const std::uint8_t* bytes, int n);
  // The channel was lost while in use: it is closed, and the code and text say why.
  ResultCode Lost();
  // Closes a line found lost, without a text of why.
  void LineLost();
  // False when TcpHost selects a gateway but is no address, or the port does not fit: no attempt
  // can change that.
  bool Addressable() const;

  QString FailureText(ResultCode code) const;
  ResultCode LastFailure() const { return failureCode_; }

 private:
  ResultCode OpenSerialPort();
  ResultCode OpenTcpConnection(int boundMs);
  void CloseTcpConnection();
  // Dispatches events until the connection is no longer in `state` or the bound has passed; false
  // when it has passed or a stop was asked.
  bool WaitWhileGateway(GatewayConnection::State state, int boundMs);
  bool GatewayAddress(QHostAddress& address, quint16& port) const;
  // A connection to the gateway that failed: the code, with the gateway and `why` as its text.
  ResultCode GatewayFailure(ResultCode code, const QString& why);
  void SetFailure(ResultCode code, const QString& text);
  void Notify(Event event);

  ChannelLog& log_;
  const ChannelSettings& settings_;
  std::unique_ptr<SerialPort> serial_;
  std::unique_ptr<GatewayConnection> gateway_;
  Waits& waits_;
  Kind kind_ = Kind::Closed;
  ResultCode failureCode_ = ERR_OK;
  QString failureText_;
};

}  // namespace orbik
