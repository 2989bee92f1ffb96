// The two seams of a simulated line: the line's end (a TCP connection or a pseudo-terminal) that
// bytes are written to, and the front that every byte passes before the meters' framing (a modem
// in command mode answers the line itself; after CONNECT it lets everything through).
#pragma once

#include <QByteArray>

namespace orbik::sim {

class LineEnd {
 public:
  virtual ~LineEnd() = default;
  virtual void Write(const QByteArray& bytes) = 0;
  // Ends the line once everything written so far is out: a closed connection, a hung-up
  // terminal.
  virtual void HangUp() = 0;
};

class LineFront {
 public:
  virtual ~LineFront() = default;
  // Bytes from the line: returns those that go on to the meters. The front may answer the line
  // itself through `line`, which paces its bytes like the meters' answers.
  virtual QByteArray FromLine(const QByteArray& bytes, LineEnd& line) = 0;
  // The meters' bytes on their way to the line: returns those that reach it.
  virtual QByteArray ToLine(const QByteArray& bytes) = 0;
};

// A front that is not there: a meter wired straight to the line or the gateway.
class TransparentFront : public LineFront {
 public:
  QByteArray FromLine(const QByteArray& bytes, LineEnd&) override { return bytes; }
  QByteArray ToLine(const QByteArray& bytes) override { return bytes; }
};

}  // namespace orbik::sim
