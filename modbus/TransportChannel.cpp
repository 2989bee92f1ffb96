/*
 * Keeps one channel ready for requests, over the serial port or the gateway as the settings say at
 * each call. A request goes through ReadyToSend, which opens, pauses and drains, and then through
 * Send; a line found lost on the way is closed and opened anew. The kind tells what was opened and
 * is Closed once the channel is given up, while the last failure's code and text are kept for the
 * operator. Listeners hear of each opening, close and loss through onEvent.
 */
#include "modbus/TransportChannel.h"

#include <QScopeGuard>

#include "modbus/DottedIPv4.h"
#include "modbus/Waits.h"

namespace orbik {
namespace {

// A gateway that has not let go of the connection by then is cut off.
constexpr int kDisconnectBoundMs = 10000;

}  // namespace

TransportChannel::TransportChannel(ChannelLog& log, const ChannelSettings& settings,
                                   std::unique_ptr<SerialPort> serial,
                                   std::unique_ptr<GatewayConnection> gateway, Waits& waits)
    : log_(log),
      settings_(settings),
      serial_(std::move(serial)),
      gateway_(std::move(gateway)),
      waits_(waits) {}

TransportChannel::~TransportChannel() = default;

Line& TransportChannel::line() const {
  // Chosen anew at each call, since the settings are held by reference and may change while a
  // channel is open.
  return settings_.TcpHost.isEmpty() ? static_cast<Line&>(*serial_) : *gateway_;
}

void TransportChannel::Notify(Event event) {
  if (onEvent) onEvent(event);
}

void TransportChannel::SetFailure(ResultCode code, const QString& text) {
  failureCode_ = code;
  failureText_ = text;
}

QString TransportChannel::FailureText(ResultCode code) const {
  // The detailed text belongs to the latest failure alone; a different code gets its general text.
  return code == failureCode_ && !failureText_.isEmpty() ? failureText_ : ResultText(code);
}

ResultCode TransportChannel::Open(int connectBoundMs) {
  return settings_.TcpHost.isEmpty() ? OpenSerialPort() : OpenTcpConnection(connectBoundMs);
}

ResultCode TransportChannel::OpenSerialPort() {
  // An open port is kept as it is, so a changed name, speed or parity takes hold only after a
  // close.
  if (serial_->IsOpen()) return ERR_OK;
  const QString prefix = QStringLiteral("открытие порта ") + settings_.PortName + " --> ";
  const SerialPort::OpenResult result =
      serial_->Open(settings_.PortName, settings_.BaudRate, settings_.Parity, settings_.RaiseDtr);
  if (result == SerialPort::OpenResult::Ok) {
    // The state is set and told before the log is written, so a log that cannot be written does
    // not leave an open port marked closed.
    kind_ = Kind::Serial;
    Notify(Event::Opened);
    log_.Write(prefix + QStringLiteral("успешно"));
    return ERR_OK;
  }
  SetFailure(ERR_PORT_NOT_OPEN,
             QStringLiteral("%1: %2: %3")
                 .arg(ResultText(ERR_PORT_NOT_OPEN), settings_.PortName, serial_->Problem()));
  log_.Write(prefix + (result == SerialPort::OpenResult::OpenFailed
                           ? QStringLiteral("ошибка открытия")
                           : QStringLiteral("ошибка настройки")));
  return ERR_PORT_NOT_OPEN;
}

ResultCode TransportChannel::OpenTcpConnection(int boundMs) {
  QHostAddress address;
  quint16 port = 0;
  if (!GatewayAddress(address, port))
    return GatewayFailure(ERR_TCP_SOCKET, QStringLiteral("неверный адрес или порт"));
  // A close of the gateway that has come since the last exchange shows when the input is drained.
  if (kind_ == Kind::Tcp) DrainInput();
  // Only a connection to the address and port now set is reused.
  if (gateway_->IsConnectedTo(address, port)) {
    kind_ = Kind::Tcp;
    return ERR_OK;
  }
  // Still marked as TCP here means connected to another gateway than the settings now name, or no
  // longer connected. A loss found by the drain has already set the kind to Closed, so it is not
  // reported twice.
  if (kind_ == Kind::Tcp) Lost();
  if (!gateway_->StartConnect(address, port))
    return GatewayFailure(ERR_TCP_START, gateway_->Problem());
  // False also when the operator asked to stop; both cases abort the attempt, which would
  // otherwise go on in the background.
  if (!WaitWhileGateway(GatewayConnection::State::Connecting, boundMs)) {
    gateway_->Abort();
    return GatewayFailure(ERR_TCP_SOCKET, QStringLiteral("шлюз не отвечает"));
  }
  // The connecting state also ends by a refusal, so its end alone does not mean success.
  if (gateway_->ConnectionState() != GatewayConnection::State::Connected)
    return GatewayFailure(ERR_TCP_SOCKET, gateway_->Problem());
  kind_ = Kind::Tcp;
  Notify(Event::Opened);
  return ERR_OK;
}

bool TransportChannel::Addressable() const {
  QHostAddress address;
  quint16 port = 0;
  return settings_.TcpHost.isEmpty() || GatewayAddress(address, port);
}

bool TransportChannel::GatewayAddress(QHostAddress& address, quint16& port) const {
  // The range check keeps the cast below exact: 70000 would otherwise turn into port 4464.
  if (!ParseDottedIPv4(settings_.TcpHost, address) || settings_.TcpPort < 1 ||
      settings_.TcpPort > 65535)
    return false;
  port = static_cast<quint16>(settings_.TcpPort);
  return true;
}

ResultCode TransportChannel::GatewayFailure(ResultCode code, const QString& why) {
  SetFailure(code, QStringLiteral("нет соединения с %1:%2: %3")
                       .arg(settings_.TcpHost)
                       .arg(settings_.TcpPort)
                       .arg(why));
  return code;
}

ResultCode TransportChannel::Lost() {
  // Read before the line is closed, because aborting the socket can itself note a new error.
  const QString why = line().Problem();
  // A channel already closed is not closed or reported again; only the code and text are made.
  if (kind_ != Kind::Closed) LineLost();
  if (!settings_.TcpHost.isEmpty()) return GatewayFailure(ERR_TCP_SOCKET, why);
  SetFailure(ERR_PORT_READ,
             QStringLiteral("%1: %2: %3").arg(ResultText(ERR_PORT_READ), settings_.PortName, why));
  return ERR_PORT_READ;
}

bool TransportChannel::WaitWhileGateway(GatewayConnection::State state, int boundMs) {
  // A fixed end time, so that activity which wakes the wait without changing the state does not
  // prolong it. The state is looked at before the clock, so a change that comes right at the bound
  // still counts.
  const qint64 bound = waits_.NowMs() + boundMs;
  while (gateway_->ConnectionState() == state) {
    if (waits_.NowMs() >= bound || waits_.StopAsked()) return false;
    waits_.WaitUntil(bound, gateway_.get());
  }
  return true;
}

void TransportChannel::Close() {
  if (!settings_.TcpHost.isEmpty()) {
    CloseTcpConnection();
    return;
  }
  // The port is closed even when its log line cannot be written.
  const auto closePort = qScopeGuard([this] {
    serial_->Close();
    kind_ = Kind::Closed;
    Notify(Event::Closed);
  });
  log_.Write(QStringLiteral("закрытие порта"));
}

void TransportChannel::CloseTcpConnection() {
  // Told first, since the wait below handles other events of the program while the connection is
  // closing.
  Notify(Event::Closed);
  if (gateway_->ConnectionState() != GatewayConnection::State::Connected) {
    // A connect given up on, or a close already under way, ends here as well.
    gateway_->Abort();
    kind_ = Kind::Closed;
    return;
  }
  gateway_->StartDisconnect();
  if (!WaitWhileGateway(GatewayConnection::State::Connected, kDisconnectBoundMs)) gateway_->Abort();
  kind_ = Kind::Closed;
}

void TransportChannel::LineLost() {
  // Listeners are called while the kind still names the lost line; it becomes Closed only
  // afterwards.
  Notify(Event::Lost);
  if (settings_.TcpHost.isEmpty())
    serial_->Close();
  else
    gateway_->Abort();
  kind_ = Kind::Closed;
}

void TransportChannel::DrainInput() {
  Line& input = line();
  input.TakeInWaiting();
  std::uint8_t byte = 0;
  for (;;) {
    const Line::ReadResult result = input.ReadByte(byte);
    if (result == Line::ReadResult::Byte) continue;
    // This closes the channel, so callers must check that it is still open after a drain.
    if (result == Line::ReadResult::Lost) Lost();
    return;
  }
}

ResultCode TransportChannel::Send(const std::uint8_t* bytes, int n) {
  const int error = line().Write(bytes, n);
  if (error == 0) return ERR_OK;
  const ResultCode code = SystemErrorCode(error);
  // The text names the serial port because the gateway's write reports 0 even on a lost
  // connection. The channel stays open after a failed write.
  SetFailure(code, QStringLiteral("Ошибка записи в порт %1: %2")
                       .arg(settings_.PortName, SystemErrorText(error)));
  return code;
}

ResultCode TransportChannel::ReadyToSend(int connectBoundMs, int pauseMs) {
  // If the line drops during the first pause, the drain closes it, and the second round opens it,
  // pauses and drains again. A second loss ends the attempts with the code from Lost. On an open
  // channel the first round only pauses and drains.
  for (int round = 0; round < 2; ++round) {
    if (const ResultCode code = Open(connectBoundMs); code != ERR_OK) return code;
    // What comes before the request goes out is nobody's answer, the pause included.
    waits_.Pause(pauseMs);
    DrainInput();
    if (IsOpen()) return ERR_OK;
  }
  return Lost();
}

}  // namespace orbik
