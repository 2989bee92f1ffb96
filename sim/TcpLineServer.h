// The gateway case: the simulated line behind a TCP port on 127.0.0.1. Each connection is a line
// of its own with the same meters behind it.
#pragma once

#include <QObject>
#include <QTcpServer>
#include <functional>
#include <memory>

#include "sim/LineSession.h"

namespace orbik::sim {

using FrontFactory = std::function<std::unique_ptr<LineFront>()>;

class TcpLineServer : public QObject {
  Q_OBJECT

 public:
  TcpLineServer(MeterLine& meters, FrontFactory makeFront, const LineTiming& timing,
                QObject* parent = nullptr);

  // `port` 0 picks a free one; false with `*error` set when it cannot listen.
  bool Listen(quint16 port, QString* error);
  quint16 Port() const { return server_.serverPort(); }
  // Begins the traces of every later connection, before the connection's number.
  void SetTracePrefix(const QString& prefix) { tracePrefix_ = prefix; }

 private:
  void Accept();

  MeterLine& meters_;
  FrontFactory makeFront_;
  LineTiming timing_;
  QTcpServer server_;
  QString tracePrefix_;
  int connections_ = 0;
};

}  // namespace orbik::sim
