/*
 * Gives the transport its serial port as a line: bytes and failures of the port become the line's
 * results, and Activity wakes a wait when input has come or the line has failed. On Windows a
 * timer looks at the port every millisecond; elsewhere a notifier on the descriptor does it,
 * living from a successful open to the close. Activity comes only while a watch is on, so a wait
 * needs a watch switched on first.
 */
#include "modbus/SerialPortLine.h"

#include <QSocketNotifier>

#include "modbus/Common_Def.h"

namespace orbik {

SerialPortLine::SerialPortLine(QObject* parent) : SerialPort(parent) {
#ifdef _WIN32
  poll_.setInterval(1);
  connect(&poll_, &QTimer::timeout, this, [this] {
    if (port_.InputWaiting()) emit Activity();
  });
#endif
}

SerialPortLine::~SerialPortLine() = default;

SerialPort::OpenResult SerialPortLine::Open(const QString& portName, std::int32_t baudRate,
                                            std::uint8_t parity, bool raiseDtr) {
  // Closing first drops the old notifier and descriptor, which the next open would otherwise
  // overwrite and leave open.
  Close();
  switch (port_.Open(portName, baudRate, parity, raiseDtr)) {
    case SerialLine::OpenResult::Ok:
      break;
    case SerialLine::OpenResult::OpenFailed:
      return OpenResult::OpenFailed;
    case SerialLine::OpenResult::ConfigureFailed:
      return OpenResult::ConfigureFailed;
  }
#ifndef _WIN32
  // A descriptor that is readable (input, or a line that has hung up) wakes the wait.
  notifier_ = std::make_unique<QSocketNotifier>(port_.Descriptor(), QSocketNotifier::Read);
  // A watch asked for before the open takes effect here, since the flag outlives each notifier.
  notifier_->setEnabled(watched_);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    // Input stays readable until it is read: the notifier rests until the next watch.
    notifier_->setEnabled(false);
    emit Activity();
  });
#endif
  return OpenResult::Ok;
}

void SerialPortLine::Close() {
#ifndef _WIN32
  notifier_.reset();  // before the descriptor it watches is closed
#endif
  port_.Close();
}

bool SerialPortLine::IsOpen() const {
  return port_.IsOpen();
}

Line::ReadResult SerialPortLine::ReadByte(std::uint8_t& byte) {
  if (!port_.IsOpen()) return ReadResult::Lost;
  switch (port_.ReadByte(byte)) {
    case SerialLine::ReadResult::Byte:
      return ReadResult::Byte;
    case SerialLine::ReadResult::Nothing:
      return ReadResult::Nothing;
    case SerialLine::ReadResult::Failure:
      break;
  }
  return ReadResult::Lost;
}

int SerialPortLine::Write(const std::uint8_t* bytes, int n) {
  return port_.Write(bytes, n);
}

// One activation switches the notifier off, so each further wait needs a new call with true.
void SerialPortLine::Watch(bool on) {
  watched_ = on;
#ifdef _WIN32
  if (on && port_.IsOpen())
    poll_.start();
  else
    poll_.stop();
#else
  if (notifier_) notifier_->setEnabled(on);
#endif
}

QString SerialPortLine::Problem() const {
  const int error = port_.LastError();
  // A hang-up leaves error number 0, which has no system text.
  return error != 0 ? SystemErrorText(error) : QStringLiteral("линия разорвана");
}

}  // namespace orbik
