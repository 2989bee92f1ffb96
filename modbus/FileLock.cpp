#include "modbus/FileLock.h"

#include <QEventLoop>
#include <QTimer>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "modbus/NativeFile.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#endif

namespace orbik {
namespace {

// How often a waiting taker looks whether the lock is free.
constexpr int kLookMs = 250;

}  // namespace

int FileLock::TakeWhenFree(const QString& path, const bool& stop) {
  int error = Take(path, Wait::No);
  while (Busy(error) && !stop) {
    QEventLoop pause;
    QTimer::singleShot(kLookMs, &pause, &QEventLoop::quit);
    pause.exec();
    if (!stop) error = Take(path, Wait::No);
  }
  return error;
}

#ifdef _WIN32

int FileLock::Take(const QString& path, Wait wait) {
  Release();
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  OVERLAPPED whole = {};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait == Wait::No ? LOCKFILE_FAIL_IMMEDIATELY : 0);
  if (!LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
    const int error = static_cast<int>(GetLastError());
    CloseHandle(handle);
    return error;
  }
  handle_ = handle;
  return 0;
}

void FileLock::Release() {
  if (!handle_) return;
  CloseHandle(handle_);  // the lock goes with the handle
  handle_ = nullptr;
}

bool FileLock::Held() const {
  return handle_ != nullptr;
}

bool FileLock::Busy(int error) {
  return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION;
}

#else

int FileLock::Take(const QString& path, Wait wait) {
  Release();
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  // flock, not fcntl: its locks belong to the open file, so that two threads of one process
  // exclude each other as two processes do.
  int result;
  do {
    result = ::flock(fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // the lock goes with the open file
  fd_ = -1;
}

bool FileLock::Held() const {
  return fd_ >= 0;
}

bool FileLock::Busy(int error) {
  return error == EWOULDBLOCK;
}

#endif

}  // namespace orbik
