#include "sim/TcpLineServer.h"

#include <QTcpSocket>
#include <cstdio>

namespace orbik::sim {
namespace {

// One accepted connection: the line's end for its session. Lives until the connection ends.
class TcpLine : public QObject, public LineEnd {
 public:
  TcpLine(QTcpSocket* socket, MeterLine& meters, std::unique_ptr<LineFront> front,
          const LineTiming& timing)
      : QObject(socket), socket_(socket), session_(meters, std::move(front), *this, timing, this) {
    const QByteArray name = timing.traceName.toUtf8();
    // Paced answers go out byte by byte; none may wait for an acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this,
            [this] { session_.FromLine(socket_->readAll()); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (timing.verbose) {
      // Which connections came and went, and in what order.
      std::fprintf(stderr, "%sopened\n", name.constData());
      connect(socket, &QTcpSocket::disconnected,
              [name] { std::fprintf(stderr, "%sclosed\n", name.constData()); });
    }
  }

  void Write(const QByteArray& bytes) override {
    if (socket_->state() == QAbstractSocket::ConnectedState) socket_->write(bytes);
  }
  void HangUp() override { socket_->disconnectFromHost(); }

 private:
  QTcpSocket* socket_;
  LineSession session_;
};

}  // namespace

TcpLineServer::TcpLineServer(MeterLine& meters, FrontFactory makeFront, const LineTiming& timing,
                             QObject* parent)
    : QObject(parent), meters_(meters), makeFront_(std::move(makeFront)), timing_(timing) {
  connect(&server_, &QTcpServer::newConnection, this, &TcpLineServer::Accept);
}

bool TcpLineServer::Listen(quint16 port, QString* error) {
  if (server_.listen(QHostAddress::LocalHost, port)) return true;
  if (error) *error = server_.errorString();
  return false;
}

void TcpLineServer::Accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Each connection's traces begin with its number.
    LineTiming timing = timing_;
    timing.traceName = tracePrefix_ + QStringLiteral("connection %1 ").arg(++connections_);
    new TcpLine(socket, meters_, makeFront_(), timing);
  }
}

}  // namespace orbik::sim
