// The serial line on a pseudo-terminal, the one kind of port a test machine has. Opening asks
// for RTS to go down and, when wanted, DTR up; a pseudo-terminal has no modem control lines and
// refuses both requests, and the line must open and carry bytes all the same. (Whether RTS really
// goes down shows only on a port with modem control lines.)
#include <QtTest>

#include "modbus/SerialLine.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#endif

using namespace orbik;

#ifndef _WIN32
namespace {

// The controlling side of a new pseudo-terminal; the line opens its other side.
class PseudoTerminal {
 public:
  PseudoTerminal() : fd_(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (fd_ >= 0 && (grantpt(fd_) != 0 || unlockpt(fd_) != 0)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~PseudoTerminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool IsOpen() const { return fd_ >= 0; }
  QString LinePath() const { return QString::fromLocal8Bit(ptsname(fd_)); }
  bool Send(char byte) const { return ::write(fd_, &byte, 1) == 1; }
  // The next byte the line wrote, or -1 after a second.
  int Receive() const {
    pollfd wait{fd_, POLLIN, 0};
    unsigned char byte = 0;
    if (::poll(&wait, 1, 1000) != 1 || ::read(fd_, &byte, 1) != 1) return -1;
    return byte;
  }

 private:
  int fd_;
};

}  // namespace
#endif

class TestSerialLine : public QObject {
  Q_OBJECT

 private slots:
  void opensAPseudoTerminal_data() {
    QTest::addColumn<bool>("raiseDtr");
    QTest::newRow("DTR raised") << true;
    QTest::newRow("DTR left") << false;
  }
  void opensAPseudoTerminal() {
    QFETCH(bool, raiseDtr);
#ifdef _WIN32
    Q_UNUSED(raiseDtr);
    QSKIP("pseudo-terminals are a POSIX device");
#else
    const PseudoTerminal pty;
    QVERIFY(pty.IsOpen());
    SerialLine line;
    QCOMPARE(line.Open(pty.LinePath(), 19200, 0, raiseDtr), SerialLine::OpenResult::Ok);
    QVERIFY(line.IsOpen());

    const std::uint8_t request = 0x5A;
    QCOMPARE(line.Write(&request, 1), 0);
    QCOMPARE(pty.Receive(), 0x5A);
    QVERIFY(pty.Send('\xA5'));
    pollfd readable{line.Descriptor(), POLLIN, 0};
    QCOMPARE(::poll(&readable, 1, 1000), 1);
    std::uint8_t answer = 0;
    QCOMPARE(line.ReadByte(answer), SerialLine::ReadResult::Byte);
    QCOMPARE(answer, std::uint8_t{0xA5});
#endif
  }
};

QTEST_GUILESS_MAIN(TestSerialLine)
#include "tst_serial_line.moc"
