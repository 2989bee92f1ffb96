// An advisory lock on a lock file, shared by every process (and every thread that takes it through
// an object of its own): a second taker waits for it or is told that it is held. The system
// releases it when its holder ends in whatever way, a kill or a crash included.
#pragma once

#include <QString>

namespace orbik {

// The folder of the lock files of a program folder (which ends in a path separator): beside Data,
// so that a run that makes no file makes no Data folder either.
inline QString LockFolder(const QString& programFolder) {
  return programFolder + QStringLiteral(".locks/");
}

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  enum class Wait { No, Yes };
  // Opens the lock file at `path` (created when missing) and takes its lock; with Wait::No it
  // returns at once when another holds it. 0, or the error number; Busy(error) tells the lock is
  // held by another.
  int Take(const QString& path, Wait wait);
  // Takes the lock once another lets it go: looks again every quarter of a second, the thread's
  // events dispatched meanwhile (a window stays alive, a stop is heard), until it is taken or
  // `stop` is set. 0, or the error number; Busy(error) when the stop came first.
  int TakeWhenFree(const QString& path, const bool& stop);
  void Release();
  bool Held() const;

  static bool Busy(int error);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace orbik
