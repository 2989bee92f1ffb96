#include "modbus/SerialLine.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace orbik {
namespace {

// A write may take 250 ms per byte plus 100 ms before it is given up; what was not written by
// then is lost, as on a line that does not take the bytes.
constexpr int kWritePerByteMs = 250;
constexpr int kWriteExtraMs = 100;

#ifndef _WIN32
struct Speed {
  std::int32_t baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

bool SpeedCode(std::int32_t baud, speed_t& code) {
  for (const Speed& speed : kSpeeds)
    if (speed.baud == baud) {
      code = speed.code;
      return true;
    }
  return false;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
#endif

}  // namespace

#ifdef _WIN32

QString SerialLine::DevicePath(const QString& portName) {
  return portName.startsWith(QLatin1String("\\\\")) ? portName
                                                    : QStringLiteral("\\\\.\\") + portName;
}

SerialLine::OpenResult SerialLine::Open(const QString& portName, std::int32_t baudRate,
                                        std::uint8_t parity, bool raiseDtr) {
  const std::wstring path = DevicePath(portName).toStdWString();
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    lastError_ = static_cast<int>(GetLastError());
    return OpenResult::OpenFailed;
  }
  handle_ = handle;
  if (!SetupComm(handle, 2000, 2000)) {
    lastError_ = static_cast<int>(GetLastError());
    Close();
    return OpenResult::OpenFailed;
  }
  if (!Configure(baudRate, parity, raiseDtr)) {
    lastError_ = static_cast<int>(GetLastError());
    Close();
    return OpenResult::ConfigureFailed;
  }
  return OpenResult::Ok;
}

bool SerialLine::Configure(std::int32_t baudRate, std::uint8_t parity, bool raiseDtr) {
  HANDLE handle = static_cast<HANDLE>(handle_);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) return false;
  dcb.BaudRate = static_cast<DWORD>(baudRate);
  dcb.ByteSize = 8;
  dcb.Parity = parity;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(handle, &dcb)) return false;
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(handle, &timeouts)) return false;
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = kWritePerByteMs;
  timeouts.WriteTotalTimeoutConstant = kWriteExtraMs;
  if (!SetCommTimeouts(handle, &timeouts)) return false;
  return !raiseDtr || EscapeCommFunction(handle, SETDTR);
}

void SerialLine::Close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool SerialLine::IsOpen() const {
  return handle_ != nullptr;
}

int SerialLine::Write(const std::uint8_t* bytes, int n) {
  DWORD written = 0;
  if (!WriteFile(static_cast<HANDLE>(handle_), bytes, static_cast<DWORD>(n), &written, nullptr))
    return lastError_ = static_cast<int>(GetLastError());
  return 0;
}

SerialLine::ReadResult SerialLine::ReadByte(std::uint8_t& byte) {
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(handle_), &byte, 1, &got, nullptr)) {
    lastError_ = static_cast<int>(GetLastError());
    return ReadResult::Failure;
  }
  return got == 1 ? ReadResult::Byte : ReadResult::Nothing;
}

bool SerialLine::InputWaiting() {
  // A failing port counts as input: the read that follows reports the failure.
  DWORD errors = 0;
  COMSTAT status{};
  return !ClearCommError(static_cast<HANDLE>(handle_), &errors, &status) || status.cbInQue > 0;
}

#else

QString SerialLine::DevicePath(const QString& portName) {
  return portName.startsWith('/') ? portName : QStringLiteral("/dev/") + portName;
}

SerialLine::OpenResult SerialLine::Open(const QString& portName, std::int32_t baudRate,
                                        std::uint8_t parity, bool raiseDtr) {
  const QByteArray path = DevicePath(portName).toLocal8Bit();
  const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
    return OpenResult::OpenFailed;
  }
  fd_ = fd;
  // Held for this program alone: no further opens of the device (TIOCEXCL), and no other
  // program that takes the customary lock on it.
  if (!isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    lastError_ = errno;
    Close();
    return OpenResult::OpenFailed;
  }
  if (!Configure(baudRate, parity, raiseDtr)) {
    lastError_ = errno;
    Close();
    return OpenResult::ConfigureFailed;
  }
  return OpenResult::Ok;
}

bool SerialLine::Configure(std::int32_t baudRate, std::uint8_t parity, bool raiseDtr) {
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) return false;
  speed_t speed = 0;
  if (!SpeedCode(baudRate, speed) || parity > 2) {
    errno = EINVAL;
    return false;
  }
  cfmakeraw(&settings);
  settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  if (parity != 0) {
    settings.c_cflag |= PARENB | (parity == 1 ? PARODD : 0);
    settings.c_iflag |= INPCK;
  }
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With O_NONBLOCK, VMIN 1 makes an empty read report EAGAIN; VMIN 0 would report 0, which
  // is kept to mean a line that has hung up.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
      ::tcsetattr(fd_, TCSANOW, &settings) != 0)
    return false;
  // A pseudo-terminal has no modem control lines: a request to set one is refused with ENOTTY
  // or EINVAL, which leaves a working line.
  const auto setLine = [this](unsigned long request, int line) {
    return ::ioctl(fd_, request, &line) == 0 || errno == ENOTTY || errno == EINVAL;
  };
  // Opening raised RTS and DTR. RTS goes down again, since many RS-485 converters transmit while
  // it is raised; DTR stays raised when asked for.
  return setLine(TIOCMBIC, TIOCM_RTS) && (!raiseDtr || setLine(TIOCMBIS, TIOCM_DTR));
}

void SerialLine::Close() {
  if (fd_ < 0) return;
  // The exclusive mark outlives this descriptor while others hold the device open.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

bool SerialLine::IsOpen() const {
  return fd_ >= 0;
}

int SerialLine::Write(const std::uint8_t* bytes, int n) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(kWriteExtraMs + kWritePerByteMs * n);
  int done = 0;
  while (done < n) {
    const ssize_t written = ::write(fd_, bytes + done, static_cast<size_t>(n - done));
    if (written >= 0) {
      done += static_cast<int>(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return lastError_ = errno;
    pollfd wait{fd_, POLLOUT, 0};
    const int left = RemainingMs(deadline);
    if (left == 0 || ::poll(&wait, 1, left) == 0) break;
  }
  return 0;
}

SerialLine::ReadResult SerialLine::ReadByte(std::uint8_t& byte) {
  for (;;) {
    const ssize_t got = ::read(fd_, &byte, 1);
    if (got == 1) return ReadResult::Byte;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return ReadResult::Nothing;
    // An error, or the end of input (no error number): the device has gone or the other side
    // hung up.
    lastError_ = got < 0 ? errno : 0;
    return ReadResult::Failure;
  }
}

#endif

}  // namespace orbik
