// Loaded into orbik-collect by a test (LD_PRELOAD). With ORBIK_SYNC_TRACE naming a trace file:
// writes down every fsync of a file with the file's size at that moment, and keeps a copy of every
// collection state as it is put in place, so that the test sees what the disk held when the state
// was committed. With ORBIK_STATE_DISK_FULL set: every write to a new collection state fails as on
// a full disk, while the other files are written.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex traceMutex;
int states = 0;

void Append(const std::string& line) {
  const char* trace = std::getenv("ORBIK_SYNC_TRACE");
  if (!trace) return;
  if (FILE* file = std::fopen(trace, "a")) {
    std::fputs(line.c_str(), file);
    std::fclose(file);
  }
}

bool EndsWith(const char* text, const char* end) {
  const std::size_t length = std::strlen(text);
  const std::size_t endLength = std::strlen(end);
  return length >= endLength && std::strcmp(text + length - endLength, end) == 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real =
      reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  if (std::getenv("ORBIK_STATE_DISK_FULL")) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length > 0) {
      path[length] = 0;
      if (EndsWith(path, "collected.json.new")) {
        errno = ENOSPC;
        return -1;
      }
    }
  }
  return real(fd, data, size);
}

extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  const int result = real(fd);
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  struct stat status = {};
  if (result == 0 && length > 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    path[length] = 0;
    const std::lock_guard lock(traceMutex);
    Append("fsync " + std::to_string(status.st_size) + " " + path + "\n");
  }
  return result;
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real =
      reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  const char* trace = std::getenv("ORBIK_SYNC_TRACE");
  if (trace && EndsWith(to, "collected.json")) {
    const std::lock_guard lock(traceMutex);
    const std::string copy = std::string(trace) + "." + std::to_string(++states);
    FILE* in = std::fopen(from, "rb");
    FILE* out = std::fopen(copy.c_str(), "wb");
    char buffer[4096];
    std::size_t n = 0;
    while (in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
      std::fwrite(buffer, 1, n, out);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    Append("state " + std::to_string(states) + "\n");
  }
  return real(from, to);
}
