/*
 * Carries out the same folder and file operations twice, over Win32 and over POSIX calls, and the
 * platform decides which half is built. Create or Continue opens the file and sets size_, the
 * length up to which it holds whole writes. Write advances size_ only once all its bytes are out;
 * on a failure CutBackToLastWrite shortens the file to size_ again. A new file is opened into a
 * local handle first, so a failed open leaves the object closed.
 */
#include "modbus/NativeFile.h"

#include <QDir>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#endif

namespace orbik {

#ifdef _WIN32

std::wstring WidePath(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}

int MakeDirectory(const QString& path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : static_cast<int>(GetLastError());
}

int RenameFile(const QString& from, const QString& to) {
  // MoveFileW fails when the new name exists, which is what keeps the other file from being
  // replaced.
  return MoveFileW(WidePath(from).c_str(), WidePath(to).c_str()) ? 0
                                                                 : static_cast<int>(GetLastError());
}

void LetFileSizeLimitFailWrites() {
  // Windows has no signal for it.
}

int ReplaceFile(const QString& from, const QString& to) {
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : static_cast<int>(GetLastError());
}

bool NameTaken(int error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

QString FileIdentity(const QString& path) {
  // Access 0 is enough to query the file, also while others have it open;
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
  const HANDLE handle =
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!known) return {};
  // Two 32-bit halves form one index: high 1 and low 5 give 4294967301.
  const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return QStringLiteral("%1:%2").arg(info.dwVolumeSerialNumber).arg(index);
}

int SyncFolder(const QString&) {
  return 0;
}

int NativeFile::Sync() {
  if (!handle_) return ERROR_INVALID_HANDLE;
  return FlushFileBuffers(handle_) ? 0 : static_cast<int>(GetLastError());
}

int NativeFile::Create(const QString& path) {
  Close();
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null; stored in handle_, it would
  // make IsOpen true.
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  handle_ = handle;
  size_ = 0;
  return 0;
}

int NativeFile::Continue(const QString& path, qint64 size) {
  Close();
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  LARGE_INTEGER end;
  end.QuadPart = size;
  // SetEndOfFile cuts at the file pointer, so the pointer moves first; it then stands where the
  // next Write begins.
  if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    const int error = static_cast<int>(GetLastError());
    CloseHandle(handle);
    return error;
  }
  handle_ = handle;
  size_ = size;
  return 0;
}

int NativeFile::Write(const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    const bool ok = WriteFile(handle_, data, static_cast<DWORD>(left), &written, nullptr);
    if (!ok || written == 0) {
      // A success that wrote nothing counts as a full disk, since going on could loop without end.
      // The error is read before the cut, whose own calls may change it.
      const int error = ok ? ERROR_DISK_FULL : static_cast<int>(GetLastError());
      CutBackToLastWrite();
      return error;
    }
    data += written;
    left -= written;
  }
  size_ += bytes.size();
  return 0;
}

// With size_ at 100 and 20 bytes of a failed write out, the file goes from 120 back to 100 bytes.
void NativeFile::CutBackToLastWrite() {
  LARGE_INTEGER end;
  end.QuadPart = size_;
  if (SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN)) SetEndOfFile(handle_);
}

int NativeFile::Close() {
  // A closed file gives 0, so Create, Continue and the destructor can call this without asking
  // first.
  if (!handle_) return 0;
  const int error = CloseHandle(handle_) ? 0 : static_cast<int>(GetLastError());
  handle_ = nullptr;
  return error;
}

bool NativeFile::IsOpen() const {
  return handle_ != nullptr;
}

#else

int MakeDirectory(const QString& path) {
  return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 ? 0 : errno;
}

int RenameFile(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  // RENAME_NOREPLACE makes the check and the rename one step, so a name taken in between is not
  // overwritten.
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
      0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the refusing rename: a second name that cannot replace, then the first
  // one removed. Only for files; folders are not renamed so.
  if (::link(source.constData(), target.constData()) != 0) return errno;
  // If the unlink fails, the file stays under both names and the caller gets the error.
  return ::unlink(source.constData()) == 0 ? 0 : errno;
}

void LetFileSizeLimitFailWrites() {
  // The signal's default action ends the process; with it ignored, the write call returns an error
  // that Write can handle.
  std::signal(SIGXFSZ, SIG_IGN);
}

int ReplaceFile(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
             ? 0
             : errno;
}

bool NameTaken(int error) {
  return error == EEXIST;
}

QString FileIdentity(const QString& path) {
  struct stat info;
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  // Inode numbers repeat across devices, so both are needed; hard links to one file give the same
  // text.
  return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

int SyncFolder(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Syncing the folder's own descriptor flushes its entries; errno is saved before close can
  // change it.
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

int NativeFile::Sync() {
  if (fd_ < 0) return EBADF;
  while (::fsync(fd_) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

int NativeFile::Create(const QString& path) {
  Close();
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  fd_ = fd;
  size_ = 0;
  return 0;
}

int NativeFile::Continue(const QString& path, qint64 size) {
  Close();
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // ftruncate leaves the offset alone, so lseek puts it at the new end. A file shorter than `size`
  // is lengthened with zero bytes.
  if (::ftruncate(fd, size) != 0 || ::lseek(fd, size, SEEK_SET) < 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  size_ = size;
  return 0;
}

int NativeFile::Write(const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
    // Interrupted before any byte went out, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      CutBackToLastWrite();
      return error;
    }
    // A write that stops short goes on with the rest: the call after it gives the system's reason
    // (a full disk, a file-size limit), or writes the rest after an interruption.
    data += written;
    left -= written;
  }
  size_ += bytes.size();
  return 0;
}

void NativeFile::CutBackToLastWrite() {
  // Without the lseek the offset would stay beyond the cut, and the next write would leave a gap
  // of zero bytes.
  if (::ftruncate(fd_, size_) == 0) ::lseek(fd_, size_, SEEK_SET);
}

int NativeFile::Close() {
  if (fd_ < 0) return 0;
  // The descriptor is gone after a failed close too: it is never closed twice.
  const int error = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return error;
}

bool NativeFile::IsOpen() const {
  return fd_ >= 0;
}

#endif

}  // namespace orbik
