// The program's serial port as a line of the transport: the port itself (SerialLine) and a
// notifier that wakes a wait when input arrives or the line fails.
#pragma once

#include <QTimer>
#include <memory>

#include "modbus/Line.h"
#include "modbus/SerialLine.h"

class QSocketNotifier;

namespace orbik {

class SerialPortLine : public SerialPort {
  Q_OBJECT

 public:
  explicit SerialPortLine(QObject* parent = nullptr);
  ~SerialPortLine() override;

  OpenResult Open(const QString& portName, std::int32_t baudRate, std::uint8_t parity,
                  bool raiseDtr) override;
  void Close() override;
  bool IsOpen() const override;
  ReadResult ReadByte(std::uint8_t& byte) override;
  int Write(const std::uint8_t* bytes, int n) override;
  void Watch(bool on) override;
  QString Problem() const override;

 private:
  SerialLine port_;
  bool watched_ = false;
#ifdef _WIN32
  // The port is opened for plain blocking calls: a watch looks at its input queue every tick.
  QTimer poll_;
#else
  std::unique_ptr<QSocketNotifier> notifier_;
#endif
};

}  // namespace orbik
