// A serial port held by this program alone: 8 data bits, one stop bit, raw bytes, no flow
// control, reads that never wait. A thin layer over termios (and the Win32 communications API).
#pragma once

#include <QString>
#include <cstdint>

namespace orbik {

class SerialLine {
 public:
  SerialLine() = default;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine() { Close(); }

  enum class OpenResult { Ok, OpenFailed, ConfigureFailed };
  // `parity`: 0 none, 1 odd, 2 even. RTS is lowered; DTR is raised when `raiseDtr`. A device
  // without modem control lines (a pseudo-terminal) that refuses the requests is no failure.
  OpenResult Open(const QString& portName, std::int32_t baudRate, std::uint8_t parity,
                  bool raiseDtr);
  void Close();
  bool IsOpen() const;

  // 0, or the operating system's error number when the write fails.
  int Write(const std::uint8_t* bytes, int n);

  enum class ReadResult { Byte, Nothing, Failure };
  ReadResult ReadByte(std::uint8_t& byte);

  // The system's error number of the last failed call.
  int LastError() const { return lastError_; }

#ifdef _WIN32
  // Whether the driver holds input that a read would give.
  bool InputWaiting();
#else
  // The open device's descriptor, for a notifier that wakes a wait when input arrives.
  int Descriptor() const {
    return fd_;
  }
#endif

  // The device behind a port name: a name starting with the path separator is a device path as
  // typed; any other name is one the system lists (ttyUSB0, COM3).
  static QString DevicePath(const QString& portName);

 private:
  bool Configure(std::int32_t baudRate, std::uint8_t parity, bool raiseDtr);

#ifdef _WIN32
  void* handle_ = nullptr;  // the port's HANDLE; null while closed
#else
  int fd_ = -1;
#endif
  int lastError_ = 0;
};

}  // namespace orbik
