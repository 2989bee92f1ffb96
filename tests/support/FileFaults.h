// File-system faults made for real in the test process, whoever runs the tests: each undoes
// itself when it goes. A fault that this system or this user cannot make says why, and the test
// skips it.
#pragma once

#include <QString>
#include <QStringList>

namespace orbik {

// A folder that the test process may not write into: its permission bits taken away, and for
// root the capability to override them dropped from this thread while the fault lasts. Its
// subfolders keep their own bits, so one that exists stays writable.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& path);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // Empty when the folder is read-only now; otherwise why it is not.
  QString Failure() const { return failure_; }

 private:
  QString path_;
  QString failure_;
  unsigned previousMode_ = 0;
  bool dropped_ = false;
};

// A folder that no process started from this thread while the fault lasts may write into, root
// included: its permission bits taken away, and for root a read-only bind mount of it in a mount
// namespace of this thread's own, which the processes it starts inherit.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const QString& path);
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  QString Failure() const { return failure_; }

 private:
  QString path_;
  QString failure_;
  unsigned previousMode_ = 0;
  bool mounted_ = false;
};

// A disk of `bytes` (whole pages) mounted at the empty folder `path`: a tmpfs in a mount
// namespace of this thread's own, so that it goes with the test program whatever happens.
class SmallDisk {
 public:
  SmallDisk(const QString& path, int bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  QString Failure() const { return failure_; }

 private:
  QString path_;
  QString failure_;
};

// No file that this process writes may grow beyond `bytes`: a write across the limit stops short,
// the next one fails with "File too large" (the signal that would end the process is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(int bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  QString Failure() const { return failure_; }

 private:
  QString failure_;
  bool limited_ = false;
  unsigned long long previousSoft_ = 0;
  unsigned long long previousHard_ = 0;
  void (*previousHandler_)(int) = nullptr;
};

// The size of a page of memory: the unit of a tmpfs's size.
int PageSize();

}  // namespace orbik
