/*
 * Puts a line session behind a pseudo-terminal: what the program writes arrives at the master
 * side, where the notifier hands it to the session, and the session's answers go back through
 * Write on the same descriptor. Open has to succeed before bytes can flow. A hang-up closes both
 * ends first and then tells the owner. On Windows Open just fails.
 */
#include "sim/PtyLine.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#endif

namespace orbik::sim {

PtyLine::PtyLine(MeterLine& meters, std::unique_ptr<LineFront> front, const LineTiming& timing,
                 QObject* parent)
    : QObject(parent), session_(meters, std::move(front), *this, timing, this) {}

PtyLine::~PtyLine() {
  Close();
}

#ifdef _WIN32

bool PtyLine::Open(QString* error) {
  if (error) *error = QStringLiteral("pseudo-terminals are not available on this system");
  return false;
}
void PtyLine::Write(const QByteArray&) {}
void PtyLine::HangUp() {
  emit HungUp();
}
void PtyLine::ReadFromProgram() {}
void PtyLine::Close() {}

#else

bool PtyLine::Open(QString* error) {
  // The text is made before Close, whose own system calls could change errno. Close also undoes a
  // half-finished Open.
  auto fail = [&](const char* step) {
    if (error) *error = QStringLiteral("%1: %2").arg(QLatin1String(step), qt_error_string(errno));
    Close();
    return false;
  };
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail("grantpt/unlockpt");
  const char* name = ::ptsname(master_);
  if (!name) return fail("ptsname");
  path_ = QString::fromLocal8Bit(name);
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return fail("open");
  termios raw{};
  if (::tcgetattr(slave_, &raw) != 0) return fail("tcgetattr");
  ::cfmakeraw(&raw);
  if (::tcsetattr(slave_, TCSANOW, &raw) != 0) return fail("tcsetattr");
  // ReadFromProgram reads until nothing is left, so a blocking master would stall the event loop
  // there, and in Write once the terminal's buffer is full.
  if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) return fail("fcntl");
  notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &PtyLine::ReadFromProgram);
  return true;
}

void PtyLine::ReadFromProgram() {
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) {
      // The session may hang up in here; master_ is then -1 and the next read fails, which ends
      // the loop.
      session_.FromLine(QByteArray(buffer, got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return;
  }
}

void PtyLine::Write(const QByteArray& bytes) {
  qsizetype done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    const ssize_t written =
        ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (written > 0)
      done += written;
    else if (written < 0 && errno == EINTR)
      continue;
    else
      return;  // the program has not read what is there: the rest is lost, as on a wire
  }
}

void PtyLine::HangUp() {
  Close();
  emit HungUp();
}

void PtyLine::Close() {
  // A hang-up can come from within the notifier's own signal.
  if (notifier_) {
    // deleteLater acts only later, so the notifier is disabled before its descriptor is closed.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
  }
  notifier_ = nullptr;
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

#endif

}  // namespace orbik::sim
