// In-memory lines under the transport, and a clock of their own: the transport can be driven
// through every branch in process, with no device, no network and no real waiting. Time moves only
// when the transport waits, straight to the next thing that happens on the line or to the wait's
// deadline, so a test can say to the millisecond when each byte arrives and see when each request
// went out.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "modbus/Line.h"
#include "modbus/Waits.h"

namespace orbik {

struct VirtualClock {
  qint64 now = 0;
};

class VirtualWaits : public Waits {
 public:
  explicit VirtualWaits(VirtualClock& clock) : clock_(clock) {}
  qint64 NowMs() override { return clock_.now; }
  void WaitUntil(qint64 deadlineMs, Line* line) override;
  void Dispatch() override {}

  // The next wait ends at this moment, whatever its deadline, as a wait held up by a dialog the
  // operator opened does.
  std::optional<qint64> heldUpUntilMs;

 private:
  VirtualClock& clock_;
};

// What the far end of a line does, on a timeline: bytes that arrive at a moment, and the moment
// the far end goes away. Everything the transport writes is kept with the moment it went out.
class Timeline {
 public:
  explicit Timeline(VirtualClock& clock) : clock_(clock) {}

  struct Write {
    qint64 atMs;
    QByteArray bytes;
  };

  // Called for every write: the far end's reaction (answers delivered later, a close...).
  std::function<void(const QByteArray& bytes)> onWrite;

  void Deliver(qint64 atMs, const QByteArray& bytes);
  void CloseAt(qint64 atMs);

  Line::ReadResult ReadByte(std::uint8_t& byte);
  // True once a close is due and every byte before it has been read.
  bool Closed() const;
  // The moment of the next thing still to happen, if any.
  std::optional<qint64> NextEventMs() const;
  void Written(const QByteArray& bytes);
  // Drops what has not yet been read, and a close to come.
  void Reset();

  const std::vector<Write>& Writes() const { return writes_; }
  // Every byte the transport has read from the line, in order.
  const QByteArray& Read() const { return read_; }
  qint64 Now() const { return clock_.now; }

 private:
  struct Pending {
    QByteArray bytes;     // empty: the far end goes away
    qsizetype taken = 0;  // how many of the bytes have been read
  };
  VirtualClock& clock_;
  // By moment; the events of one moment in the order they were made.
  std::multimap<qint64, Pending> events_;
  std::vector<Write> writes_;
  QByteArray read_;
  bool closed_ = false;
};

// Lines that a VirtualWaits can look ahead on.
class MemoryLine {
 public:
  virtual ~MemoryLine() = default;
  virtual std::optional<qint64> NextEventMs() const = 0;
};

class MemorySerialPort : public SerialPort, public MemoryLine {
  Q_OBJECT

 public:
  explicit MemorySerialPort(VirtualClock& clock) : timeline(clock) {}

  Timeline timeline;
  OpenResult openResult = OpenResult::Ok;  // what the next openings give
  int writeError = 0;                      // what every write gives
  int openings = 0;

  OpenResult Open(const QString& portName, std::int32_t baudRate, std::uint8_t parity,
                  bool raiseDtr) override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  ReadResult ReadByte(std::uint8_t& byte) override;
  int Write(const std::uint8_t* bytes, int n) override;
  void Watch(bool) override {}
  QString Problem() const override { return QStringLiteral("линия разорвана"); }
  std::optional<qint64> NextEventMs() const override { return timeline.NextEventMs(); }

 private:
  bool open_ = false;
};

class MemoryGateway : public GatewayConnection, public MemoryLine {
  Q_OBJECT

 public:
  explicit MemoryGateway(VirtualClock& clock) : timeline(clock), clock_(clock) {}

  Timeline timeline;
  // How a connect request ends and after how long; by default it is taken at once.
  struct Outcome {
    bool accepted = true;
    qint64 afterMs = 0;
    bool never = false;        // no answer at all, as from an unreachable gateway
    bool failsAtOnce = false;  // the request itself fails, as one with no network does
  };
  std::function<Outcome()> onConnect = [] { return Outcome{}; };
  int connects = 0;
  // How long a graceful close takes, the connection still up meanwhile; none: it never ends.
  std::optional<qint64> disconnectMs = 0;

  bool StartConnect(const QHostAddress& address, quint16 port) override;
  State ConnectionState() const override;
  bool IsConnectedTo(const QHostAddress& address, quint16 port) const override;
  void StartDisconnect() override;
  void Abort() override;
  bool IsOpen() const override { return ConnectionState() == State::Connected; }
  ReadResult ReadByte(std::uint8_t& byte) override;
  int Write(const std::uint8_t* bytes, int n) override;
  void Watch(bool) override {}
  QString Problem() const override;
  std::optional<qint64> NextEventMs() const override;

 private:
  VirtualClock& clock_;
  bool attempt_ = false;  // a connection was asked for and neither closed nor given up since
  Outcome outcome_;
  std::optional<qint64> closingSinceMs_;  // a graceful close under way since then
  qint64 requestedMs_ = 0;
  QHostAddress address_;
  quint16 port_ = 0;
};

}  // namespace orbik
