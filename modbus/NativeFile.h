// Folders and files through the operating system's own calls, so that a failure gives the
// system's error number (errno, or GetLastError on Windows) for the messages that name it.
#pragma once

#include <QByteArray>
#include <QString>

#ifdef _WIN32
#include <string>
#endif

namespace orbik {

#ifdef _WIN32
// A path as the system's wide-character calls take it, with Windows separators.
std::wstring WidePath(const QString& path);
#endif

// Creates one folder; 0, or the error number.
int MakeDirectory(const QString& path);

// Gives a file or folder a new name in the same folder, never replacing what has that name: 0, or
// the error number (EEXIST, or ERROR_ALREADY_EXISTS on Windows, when the name is taken).
int RenameFile(const QString& from, const QString& to);

// Puts the file `from` in the place of `to`, replacing it in one step; 0, or the error number.
int ReplaceFile(const QString& from, const QString& to);

// The identity of a file on its volume, which stays with it under a new name (a rename, a
// renamed folder): empty when the file cannot be looked at.
QString FileIdentity(const QString& path);

// Whether the error number says that a name is taken.
bool NameTaken(int error);

// Makes the names in a folder (a file created or renamed in it) survive a power cut; 0, or the
// error number. Nothing to do on Windows, whose file system keeps them with the file.
int SyncFolder(const QString& path);

// A file-size limit makes the write that crosses it fail (EFBIG), as a full disk does, instead of
// ending the process with a half-written row. Called once at the program's start.
void LetFileSizeLimitFailWrites();

// A file opened for writing; every Write goes to the system at once, unbuffered.
class NativeFile {
 public:
  NativeFile() = default;
  ~NativeFile() { Close(); }
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // Creates the file empty, replacing one of that name; 0, or the error number.
  int Create(const QString& path);
  // Opens a file that exists to write on after its first `size` bytes, cutting off the rest;
  // 0, or the error number.
  int Continue(const QString& path, qint64 size);
  // Writes all the bytes; 0, or the error number (that of an invalid handle when not open). When
  // the system takes only part of them, the rest follows; a write that fails, also after a part
  // went out, is cut off again, so that the file ends with the last whole Write before it.
  int Write(const QByteArray& bytes);
  // Makes what was written survive a power cut: 0, or the error number.
  int Sync();
  // 0, or the error number of the close: a write that the system deferred may fail only there.
  // The file is closed either way.
  int Close();
  bool IsOpen() const;

 private:
  void CutBackToLastWrite();

#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  qint64 size_ = 0;  // the bytes of the whole writes since the creation
};

}  // namespace orbik
