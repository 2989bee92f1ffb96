/*
 * Carries the transport's bytes over a TCP socket to the gateway and turns the socket's signals
 * into one Activity signal, sent only while a watch is on. Connecting and disconnecting are merely
 * started here; the caller waits and asks for the state until it changes. The last error and its
 * text are kept from the socket's signals, so that the reason can still be told after the
 * connection has ended.
 */
#include "modbus/TcpGatewayLine.h"

#include <QTcpSocket>

namespace orbik {

TcpGatewayLine::TcpGatewayLine(QObject* parent)
    : GatewayConnection(parent), socket_(new QTcpSocket(this)) {
  connect(socket_, &QTcpSocket::connected, this, &TcpGatewayLine::Notify);
  connect(socket_, &QTcpSocket::readyRead, this, &TcpGatewayLine::Notify);
  connect(socket_, &QTcpSocket::disconnected, this, [this] {
    // UnknownSocketError stands for no error noted yet. An error reported earlier is the real
    // reason and must not be replaced by the plain close that follows it.
    if (error_ == QAbstractSocket::UnknownSocketError)
      error_ = QAbstractSocket::RemoteHostClosedError;
    Notify();
  });
  connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    // A look for input that finds none reports a time-out; it is no error of the connection.
    if (error == QAbstractSocket::SocketTimeoutError) return;
    error_ = error;
    // Copied now, because a later time-out can replace the socket's own text.
    errorString_ = socket_->errorString();
    Notify();
  });
}

void TcpGatewayLine::Notify() {
  if (watched_) emit Activity();
}

bool TcpGatewayLine::StartConnect(const QHostAddress& address, quint16 port) {
  if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
  // Cleared only after the abort: aborting a live connection emits disconnected, whose handler
  // would note a close by the gateway for the new attempt.
  error_ = QAbstractSocket::UnknownSocketError;
  errorString_.clear();
  socket_->connectToHost(address, port);
  // The connect goes on in the background; an unconnected state already here means it failed at
  // once.
  return socket_->state() != QAbstractSocket::UnconnectedState;
}

GatewayConnection::State TcpGatewayLine::ConnectionState() const {
  switch (socket_->state()) {
    case QAbstractSocket::ConnectedState:
      return State::Connected;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
      return State::Connecting;
    // A closing socket counts as unconnected too, so a wait for the end of a connection is over as
    // soon as the close is under way.
    default:
      return State::Unconnected;
  }
}

bool TcpGatewayLine::IsConnectedTo(const QHostAddress& address, quint16 port) const {
  return socket_->state() == QAbstractSocket::ConnectedState && socket_->peerAddress() == address &&
         socket_->peerPort() == port;
}

void TcpGatewayLine::StartDisconnect() {
  // Bytes still waiting to be sent go out before the socket closes, whereas Abort drops them.
  socket_->disconnectFromHost();
}

void TcpGatewayLine::Abort() {
  socket_->abort();
}

bool TcpGatewayLine::IsOpen() const {
  return socket_->state() == QAbstractSocket::ConnectedState;
}

void TcpGatewayLine::TakeInWaiting() {
  // The socket takes in what the system holds, and sees a close, from the event loop or when
  // asked; a zero wait asks.
  if (socket_->bytesAvailable() == 0 && socket_->state() == QAbstractSocket::ConnectedState)
    socket_->waitForReadyRead(0);
}

Line::ReadResult TcpGatewayLine::ReadByte(std::uint8_t& byte) {
  char c = 0;
  // Buffered bytes come before the state: if the gateway sends 3 bytes and closes, the reader gets
  // those 3 and only then Lost.
  if (socket_->bytesAvailable() > 0 && socket_->getChar(&c)) {
    byte = static_cast<std::uint8_t>(c);
    return ReadResult::Byte;
  }
  return socket_->state() == QAbstractSocket::ConnectedState ? ReadResult::Nothing
                                                             : ReadResult::Lost;
}

int TcpGatewayLine::Write(const std::uint8_t* bytes, int n) {
  // A send on a lost connection goes nowhere; the read that follows finds the line lost.
  if (socket_->state() == QAbstractSocket::ConnectedState) {
    socket_->write(reinterpret_cast<const char*>(bytes), n);
    // Hands the bytes to the system now instead of at the next turn of the event loop.
    socket_->flush();
  }
  return 0;
}

void TcpGatewayLine::Watch(bool on) {
  // Signals that came while the watch was off are not repeated, so input must be read before a
  // wait begins.
  watched_ = on;
}

QString TcpGatewayLine::Problem() const {
  return ErrorText(error_, errorString_);
}

QString TcpGatewayLine::ErrorText(QAbstractSocket::SocketError error, const QString& systemText) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return QStringLiteral("соединение отклонено");
    case QAbstractSocket::RemoteHostClosedError:
      return QStringLiteral("шлюз закрыл соединение");
    case QAbstractSocket::HostNotFoundError:
      return QStringLiteral("адрес не найден");
    case QAbstractSocket::SocketTimeoutError:
      return QStringLiteral("шлюз не отвечает");
    case QAbstractSocket::NetworkError:
      return QStringLiteral("сеть недоступна");
    default:
      break;
  }
  // Reached for errors without words of their own, and when no error was noted and the text is
  // empty.
  return systemText.isEmpty() ? QStringLiteral("ошибка сети") : systemText;
}

}  // namespace orbik
