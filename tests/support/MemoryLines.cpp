/*
 * Plays the far end of a serial port or TCP gateway on a virtual clock. Tests schedule bytes and
 * closes on a Timeline; reads take what is due at the clock's moment, and writes are recorded and
 * handed to onWrite, which can schedule the answer. VirtualWaits moves the clock on to the next
 * event or the deadline. The lines and the waits must therefore share one VirtualClock, or the
 * waits do not bring scheduled events due.
 */
#include "tests/support/MemoryLines.h"

#include <algorithm>

#include "modbus/TcpGatewayLine.h"

namespace orbik {

void VirtualWaits::WaitUntil(qint64 deadlineMs, Line* line) {
  // Used for one wait and then cleared. The clock goes to this moment even past the deadline, but
  // never back.
  if (heldUpUntilMs) {
    clock_.now = std::max(clock_.now, *heldUpUntilMs);
    heldUpUntilMs.reset();
    return;
  }
  // With the clock at 100 and a deadline of 150, an event at 120 ends the wait at 120, while one
  // at 90 is passed over and the wait lasts to 150.
  qint64 wake = deadlineMs;
  // Only what is still to come wakes the wait: input that is already there has shown itself when
  // it came, as the line's activity does once (a wait while nobody reads it runs to its deadline).
  if (const auto* memory = dynamic_cast<const MemoryLine*>(line))
    if (const std::optional<qint64> next = memory->NextEventMs(); next && *next > clock_.now)
      wake = std::min(wake, *next);
  clock_.now = std::max(clock_.now, wake);
}

// --- Timeline ----------------------------------------------------------------------------------

void Timeline::Deliver(qint64 atMs, const QByteArray& bytes) {
  // An event goes after every other of the same moment.
  if (!bytes.isEmpty()) events_.emplace(atMs, Pending{bytes});
}

// An event without bytes stands for the close. Bytes scheduled earlier for the same moment are
// still read before it.
void Timeline::CloseAt(qint64 atMs) {
  events_.emplace(atMs, Pending{});
}

Line::ReadResult Timeline::ReadByte(std::uint8_t& byte) {
  if (closed_) return Line::ReadResult::Lost;
  if (events_.empty() || events_.begin()->first > clock_.now) return Line::ReadResult::Nothing;
  Pending& first = events_.begin()->second;
  if (first.bytes.isEmpty()) {
    closed_ = true;
    events_.clear();
    return Line::ReadResult::Lost;
  }
  const char next = first.bytes.at(first.taken++);
  byte = static_cast<std::uint8_t>(next);
  read_.append(next);
  if (first.taken == first.bytes.size()) events_.erase(events_.begin());
  return Line::ReadResult::Byte;
}

bool Timeline::Closed() const {
  return closed_ || (!events_.empty() && events_.begin()->second.bytes.isEmpty() &&
                     events_.begin()->first <= clock_.now);
}

std::optional<qint64> Timeline::NextEventMs() const {
  if (closed_ || events_.empty()) return std::nullopt;
  return events_.begin()->first;
}

void Timeline::Written(const QByteArray& bytes) {
  // Recorded before onWrite runs, so the callback already finds this write in Writes().
  writes_.push_back(Write{clock_.now, bytes});
  if (onWrite) onWrite(bytes);
}

void Timeline::Reset() {
  events_.clear();
  closed_ = false;
}

// --- Serial port -------------------------------------------------------------------------------

SerialPort::OpenResult MemorySerialPort::Open(const QString&, std::int32_t, std::uint8_t, bool) {
  ++openings;
  open_ = openResult == OpenResult::Ok;
  // Events scheduled before a successful opening are dropped here, so a test has to schedule them
  // after it.
  if (open_) timeline.Reset();
  return openResult;
}

Line::ReadResult MemorySerialPort::ReadByte(std::uint8_t& byte) {
  return open_ ? timeline.ReadByte(byte) : ReadResult::Lost;
}

int MemorySerialPort::Write(const std::uint8_t* bytes, int n) {
  if (writeError != 0) return writeError;
  timeline.Written(QByteArray(reinterpret_cast<const char*>(bytes), n));
  return 0;
}

// --- Gateway -----------------------------------------------------------------------------------

bool MemoryGateway::StartConnect(const QHostAddress& address, quint16 port) {
  ++connects;
  // Cleared before onConnect runs, so that whatever the callback schedules for the new connection
  // stays.
  timeline.Reset();
  closingSinceMs_.reset();
  outcome_ = onConnect();
  attempt_ = !outcome_.failsAtOnce;
  requestedMs_ = clock_.now;
  address_ = address;
  port_ = port;
  return attempt_;
}

// The state is worked out from the clock at each call, not stored. Asked for at 100 with afterMs
// 50, a connection is Connecting up to 149 and, if accepted, Connected from 150. A far-end close
// that is due ends it only once the bytes before it have been read.
GatewayConnection::State MemoryGateway::ConnectionState() const {
  if (!attempt_) return State::Unconnected;
  if (closingSinceMs_ && disconnectMs && clock_.now >= *closingSinceMs_ + *disconnectMs)
    return State::Unconnected;
  if (outcome_.never || clock_.now < requestedMs_ + outcome_.afterMs) return State::Connecting;
  if (!outcome_.accepted || timeline.Closed()) return State::Unconnected;
  return State::Connected;
}

bool MemoryGateway::IsConnectedTo(const QHostAddress& address, quint16 port) const {
  return ConnectionState() == State::Connected && address == address_ && port == port_;
}

// Without a disconnectMs the closing mark stays until Abort() or a new StartConnect() clears it.
void MemoryGateway::StartDisconnect() {
  if (disconnectMs == qint64{0})
    attempt_ = false;
  else
    closingSinceMs_ = clock_.now;
}

void MemoryGateway::Abort() {
  attempt_ = false;
  closingSinceMs_.reset();
  timeline.Reset();
}

Line::ReadResult MemoryGateway::ReadByte(std::uint8_t& byte) {
  if (!attempt_ || !outcome_.accepted || ConnectionState() == State::Connecting)
    return ReadResult::Lost;
  return timeline.ReadByte(byte);
}

int MemoryGateway::Write(const std::uint8_t* bytes, int n) {
  if (ConnectionState() == State::Connected)
    timeline.Written(QByteArray(reinterpret_cast<const char*>(bytes), n));
  return 0;
}

QString MemoryGateway::Problem() const {
  QAbstractSocket::SocketError error = QAbstractSocket::RemoteHostClosedError;
  // Tested first because a request that fails at once leaves attempt_ false.
  if (outcome_.failsAtOnce)
    error = QAbstractSocket::NetworkError;
  else if (attempt_ && !outcome_.accepted)
    error = QAbstractSocket::ConnectionRefusedError;
  return TcpGatewayLine::ErrorText(error, QString());
}

std::optional<qint64> MemoryGateway::NextEventMs() const {
  // The end of a connect request counts as an event, so that a wait wakes when the state changes.
  if (attempt_ && !outcome_.never && clock_.now < requestedMs_ + outcome_.afterMs)
    return requestedMs_ + outcome_.afterMs;
  if (attempt_ && closingSinceMs_ && disconnectMs && clock_.now < *closingSinceMs_ + *disconnectMs)
    return *closingSinceMs_ + *disconnectMs;
  return timeline.NextEventMs();
}

}  // namespace orbik
