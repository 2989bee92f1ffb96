/*
 * On Linux, SIGTERM and SIGINT are blocked, made readable through a signalfd and passed on by a
 * socket notifier as Received() from the event loop. Blocking must come first, or the default
 * action ends the process.
 */
#include "sim/EndSignals.h"

#include <QSocketNotifier>

#ifdef __linux__
#include <sys/signalfd.h>
#include <unistd.h>
#include <csignal>
#endif

namespace orbik::sim {

#ifdef __linux__

namespace {
sigset_t EndSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}
}  // namespace

void EndSignals::BlockForProcess() {
  const sigset_t set = EndSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
  const sigset_t set = EndSet();
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    signalfd_siginfo info{};
    // Reads until the non-blocking descriptor is empty, so signals already waiting together give
    // one Received().
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    emit Received();
  });
}

EndSignals::~EndSignals() {
  // Goes before the close, so the notifier never watches a closed descriptor.
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

#else

// Elsewhere the signals keep their default action and end the process at once.
void EndSignals::BlockForProcess() {}
EndSignals::EndSignals(QObject* parent) : QObject(parent) {}
EndSignals::~EndSignals() = default;

#endif

}  // namespace orbik::sim
