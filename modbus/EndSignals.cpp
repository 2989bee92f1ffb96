/*
 * Turns end signals into Received, emitted from the event loop instead of from a signal handler.
 * On Linux the blocked signals are read from a signalfd; on Windows a console handler sets an
 * event that a notifier watches; elsewhere nothing is emitted. On Linux BlockForProcess has to
 * come first, because an unblocked signal still takes its default action.
 */
#include "modbus/EndSignals.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#ifdef __linux__
#include <sys/signalfd.h>
#include <unistd.h>
#endif
#endif

namespace orbik {

#if defined(__linux__)

namespace {
sigset_t EndSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}
}  // namespace

struct EndSignals::Private {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
};

void EndSignals::BlockForProcess() {
  const sigset_t set = EndSet();
  // Threads started later inherit this mask; one started earlier could still take the signal and
  // end the process.
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

EndSignals::EndSignals(QObject* parent) : QObject(parent), d_(std::make_unique<Private>()) {
  const sigset_t set = EndSet();
  d_->fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (d_->fd < 0) return;
  d_->notifier = new QSocketNotifier(d_->fd, QSocketNotifier::Read, this);
  connect(d_->notifier, &QSocketNotifier::activated, this, [this] {
    signalfd_siginfo info{};
    int last = 0;
    // Reads until the descriptor is empty; if both signals are pending, Received is emitted once,
    // with the one read last.
    while (::read(d_->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      last = static_cast<int>(info.ssi_signo);
    if (last != 0) emit Received(last);
  });
}

EndSignals::~EndSignals() {
  // The notifier goes before the descriptor it watches is closed.
  delete d_->notifier;
  if (d_->fd >= 0) ::close(d_->fd);
}

#elif defined(_WIN32)

namespace {
// The console's handler runs on a thread of its own and knows no object: it sets this event.
HANDLE g_interrupted = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  // FALSE passes the other events, such as closing the console, to the next handler.
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  SetEvent(g_interrupted);
  return TRUE;
}
}  // namespace

struct EndSignals::Private {
  QWinEventNotifier* notifier = nullptr;
};

void EndSignals::BlockForProcess() {}

EndSignals::EndSignals(QObject* parent) : QObject(parent), d_(std::make_unique<Private>()) {
  if (!g_interrupted) g_interrupted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!g_interrupted) return;
  d_->notifier = new QWinEventNotifier(g_interrupted, this);
  connect(d_->notifier, &QWinEventNotifier::activated, this, [this] { emit Received(SIGINT); });
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

EndSignals::~EndSignals() {
  SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
}

#else

// Elsewhere the signals keep their default action and end the process at once.
struct EndSignals::Private {};
void EndSignals::BlockForProcess() {}
EndSignals::EndSignals(QObject* parent) : QObject(parent), d_(std::make_unique<Private>()) {}
EndSignals::~EndSignals() = default;

#endif

}  // namespace orbik
