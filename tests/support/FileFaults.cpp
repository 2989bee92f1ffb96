/*
 * Makes folders unwritable, mounts a small tmpfs and caps file sizes through Linux system calls,
 * each fault set up in a constructor and undone in its destructor. A constructor that cannot
 * finish leaves the reason in failure_, and saved modes and flags tell the destructors what to
 * take back. The mount faults first move the calling thread into a private mount namespace; their
 * destructors unmount but leave the thread in it. On other systems the constructors change nothing
 * and only give a reason.
 */
#include "tests/support/FileFaults.h"

#include <QFile>

#ifdef __linux__
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace orbik {

#ifdef __linux__

namespace {

// Reads errno, so it has to be called straight after the failing call, before another call can
// change it.
QString SystemFailure(const char* call) {
  return QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(strerror(errno)));
}

// Root writes wherever it likes unless the thread's effective capabilities to override and to
// pass by permission bits are dropped; they stay permitted, so they can be raised again.
bool OverridePermissions(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so the mask is 6 and both bits lie in
  // data[0], which holds capabilities 0 to 31. Raising takes only bits still permitted, because
  // capset refuses an effective bit that is not.
  const __u32 override = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective =
      on ? data[0].effective | (override & data[0].permitted) : data[0].effective & ~override;
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : path_(path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path_).constData(), &status) != 0) {
    failure_ = SystemFailure("stat");
    return;
  }
  previousMode_ = status.st_mode & 07777;
  if (::chmod(QFile::encodeName(path_).constData(), 0555) != 0) {
    failure_ = SystemFailure("chmod");
    return;
  }
  if (::geteuid() == 0) {
    dropped_ = OverridePermissions(false);
    if (!dropped_) failure_ = SystemFailure("capset");
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (dropped_) OverridePermissions(true);
  if (previousMode_) ::chmod(QFile::encodeName(path_).constData(), previousMode_);
}

// A mount namespace of this thread's own whose mounts do not reach the system's: all of them
// private. Empty, or why it could not be had.
QString PrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) return SystemFailure("unshare");
  // The new namespace starts as a copy whose shared mounts still pass changes on, so they are made
  // private before anything is mounted.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return SystemFailure("mount --make-rprivate /");
  return {};
}

ReadOnlyMount::ReadOnlyMount(const QString& path) : path_(path) {
  const QByteArray name = QFile::encodeName(path_);
  struct stat status {};
  if (::stat(name.constData(), &status) != 0) {
    failure_ = SystemFailure("stat");
    return;
  }
  if (::chmod(name.constData(), 0555) != 0) {
    failure_ = SystemFailure("chmod");
    return;
  }
  // Set only once chmod has worked, so that the destructor leaves alone a folder whose mode was
  // not changed.
  previousMode_ = status.st_mode & 07777;
  if (::geteuid() != 0) return;
  failure_ = PrivateMounts();
  if (!failure_.isEmpty()) return;
  if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0) {
    failure_ = SystemFailure("mount --bind");
    return;
  }
  mounted_ = true;
  // A bind mount does not become read-only when it is made; the remount applies the flag. mounted_
  // is already set, so the bind is detached even when this fails.
  if (::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    failure_ = SystemFailure("mount -o remount,bind,ro");
}

ReadOnlyMount::~ReadOnlyMount() {
  // The mount goes first: while it covers the path, chmod would reach the read-only mount and
  // fail.
  if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
  if (previousMode_) ::chmod(QFile::encodeName(path_).constData(), previousMode_);
}

SmallDisk::SmallDisk(const QString& path, int bytes) : path_(path) {
  failure_ = PrivateMounts();
  if (!failure_.isEmpty()) return;
  const QByteArray options = "size=" + QByteArray::number(bytes);
  if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0, options.constData()) != 0)
    failure_ = SystemFailure("mount -t tmpfs");
}

SmallDisk::~SmallDisk() {
  if (failure_.isEmpty()) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

FileSizeLimit::FileSizeLimit(int bytes) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
    failure_ = SystemFailure("getrlimit");
    return;
  }
  previousSoft_ = limit.rlim_cur;
  previousHard_ = limit.rlim_max;
  // Only the soft limit is lowered; the hard one stays, so that the destructor can raise the soft
  // one again without privilege.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) failure_ = SystemFailure("setrlimit");
  // Set even when setrlimit failed, since the signal handler has been replaced by then and has to
  // be put back.
  limited_ = true;
}

FileSizeLimit::~FileSizeLimit() {
  if (!limited_) return;
  const rlimit limit{static_cast<rlim_t>(previousSoft_), static_cast<rlim_t>(previousHard_)};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler_);
}

int PageSize() {
  return static_cast<int>(::sysconf(_SC_PAGESIZE));
}

#else

namespace {
const QString kNotHere = QStringLiteral("not made on this system");
}

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : path_(path), failure_(kNotHere) {}
ReadOnlyFolder::~ReadOnlyFolder() = default;
ReadOnlyMount::ReadOnlyMount(const QString& path) : path_(path), failure_(kNotHere) {}
ReadOnlyMount::~ReadOnlyMount() = default;
SmallDisk::SmallDisk(const QString& path, int) : path_(path), failure_(kNotHere) {}
SmallDisk::~SmallDisk() = default;
FileSizeLimit::FileSizeLimit(int) : failure_(kNotHere) {}
FileSizeLimit::~FileSizeLimit() = default;
int PageSize() {
  return 4096;
}

#endif

}  // namespace orbik
