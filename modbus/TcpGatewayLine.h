// The program's TCP client to a serial-to-network gateway as a line of the transport.
#pragma once

#include <QAbstractSocket>

#include "modbus/Line.h"

class QTcpSocket;

namespace orbik {

class TcpGatewayLine : public GatewayConnection {
  Q_OBJECT

 public:
  explicit TcpGatewayLine(QObject* parent = nullptr);

  bool StartConnect(const QHostAddress& address, quint16 port) override;
  State ConnectionState() const override;
  bool IsConnectedTo(const QHostAddress& address, quint16 port) const override;
  void StartDisconnect() override;
  void Abort() override;

  bool IsOpen() const override;
  ReadResult ReadByte(std::uint8_t& byte) override;
  void TakeInWaiting() override;
  int Write(const std::uint8_t* bytes, int n) override;
  void Watch(bool on) override;
  QString Problem() const override;

  // The operator's words for a socket error.
  static QString ErrorText(QAbstractSocket::SocketError error, const QString& systemText);

 private:
  void Notify();

  QTcpSocket* socket_;  // a child
  bool watched_ = false;
  // The last error that ended or refused a connection.
  QAbstractSocket::SocketError error_ = QAbstractSocket::UnknownSocketError;
  QString errorString_;
};

}  // namespace orbik
