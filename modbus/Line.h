// The byte pipes under the Modbus master: a serial port, or a TCP connection to a
// serial-to-network gateway. The transport is handed them (the real ones in the program, in-memory
// ones in tests), so that every branch of it can be driven without a device or a network.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstdint>

namespace orbik {

class Line : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  enum class ReadResult { Byte, Nothing, Lost };

  virtual bool IsOpen() const = 0;
  // One byte if one has arrived; never waits. Lost: the line has failed or its far end has gone;
  // bytes that came before the end are still given first.
  virtual ReadResult ReadByte(std::uint8_t& byte) = 0;
  // A line that takes in its input only while the event loop runs looks at what the system holds
  // now. A reader calls it before it gives up; between waits the event loop has done it.
  virtual void TakeInWaiting() {}
  // Sends all the bytes; 0, or the system's error number.
  virtual int Write(const std::uint8_t* bytes, int n) = 0;
  // While watched, Activity is emitted from the event loop when input arrives or the line ends.
  virtual void Watch(bool on) = 0;
  // Why the line was last lost or could not be opened, in the operator's words.
  virtual QString Problem() const = 0;

 signals:
  void Activity();
};

class SerialPort : public Line {
  Q_OBJECT

 public:
  using Line::Line;

  enum class OpenResult { Ok, OpenFailed, ConfigureFailed };
  // `parity`: 0 none, 1 odd, 2 even.
  virtual OpenResult Open(const QString& portName, std::int32_t baudRate, std::uint8_t parity,
                          bool raiseDtr) = 0;
  virtual void Close() = 0;
};

class GatewayConnection : public Line {
  Q_OBJECT

 public:
  using Line::Line;

  enum class State { Unconnected, Connecting, Connected };

  // Starts connecting; false when the request fails at once. The outcome shows as activity.
  virtual bool StartConnect(const QHostAddress& address, quint16 port) = 0;
  virtual State ConnectionState() const = 0;
  virtual bool IsConnectedTo(const QHostAddress& address, quint16 port) const = 0;
  // A graceful close; the state becomes Unconnected when it is done, which shows as activity.
  virtual void StartDisconnect() = 0;
  // Drops the connection, or a connect under way, at once.
  virtual void Abort() = 0;
};

}  // namespace orbik
