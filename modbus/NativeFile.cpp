#include "modbus/NativeFile.h"

#include <QDir>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#endif

namespace orbik {

#ifdef _WIN32

namespace {
std::wstring WidePath(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}
}  // namespace

int MakeDirectory(const QString& path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : static_cast<int>(GetLastError());
}

int NativeFile::Create(const QString& path) {
  Close();
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  handle_ = handle;
  return 0;
}

int NativeFile::Write(const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(handle_, data, static_cast<DWORD>(left), &written, nullptr))
      return static_cast<int>(GetLastError());
    if (written == 0) return ERROR_DISK_FULL;
    data += written;
    left -= written;
  }
  return 0;
}

void NativeFile::Close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

bool NativeFile::IsOpen() const {
  return handle_ != nullptr;
}

#else

int MakeDirectory(const QString& path) {
  return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 ? 0 : errno;
}

int NativeFile::Create(const QString& path) {
  Close();
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

int NativeFile::Write(const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    data += written;
    left -= written;
  }
  return 0;
}

void NativeFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool NativeFile::IsOpen() const {
  return fd_ >= 0;
}

#endif

}  // namespace orbik
