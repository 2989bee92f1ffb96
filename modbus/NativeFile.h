// Folders and files through the operating system's own calls, so that a failure gives the
// system's error number (errno, or GetLastError on Windows) for the messages that name it.
#pragma once

#include <QByteArray>
#include <QString>

namespace orbik {

// Creates one folder; 0, or the error number.
int MakeDirectory(const QString& path);

// A file opened for writing; every Write goes to the system at once, unbuffered.
class NativeFile {
 public:
  NativeFile() = default;
  ~NativeFile() { Close(); }
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // Creates the file empty, replacing one of that name; 0, or the error number.
  int Create(const QString& path);
  // Writes all the bytes; 0, or the error number (that of an invalid handle when not open).
  int Write(const QByteArray& bytes);
  void Close();
  bool IsOpen() const;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace orbik
