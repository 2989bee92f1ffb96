#include "modbus/ModBus_Drv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>

#include "modbus/SerialLine.h"

namespace orbik {
namespace {

constexpr int kFrameRoom = 301;  // the largest frame: 300 bytes and one that shows the overflow
constexpr int kMaxAnswer = 300;  // more bytes than this without the end of an answer: overflow
constexpr int kMaxText = 255;    // the text exchange's limit, each way
constexpr int kPauseBeforeSendMs = 100;
constexpr int kTextFirstByteMs = 500;
constexpr int kTextGapMs = 50;
// While it waits for text the exchange dispatches events at least this often, so that the
// window stays responsive during a modem's long silences.
constexpr int kTextDispatchMs = 20;
// An unreachable gateway gives up after this long instead of the system's minutes.
constexpr int kConnectBoundMs = 10000;
constexpr int kDisconnectBoundMs = 10000;
constexpr int kUnknownLength = 1000;  // the number of bytes expected before the third byte

constexpr std::int32_t kConnected = 0;
constexpr std::int32_t kDisconnected = -1;
constexpr std::int32_t kWaiting = -2;
constexpr std::int32_t kSocketError = ERR_TCP_SOCKET;

using Clock = std::chrono::steady_clock;

Clock::time_point After(int ms) {
  return Clock::now() + std::chrono::milliseconds(ms);
}

int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void DispatchEvents() {
  QCoreApplication::processEvents();
}

// Four decimal numbers 0 to 255 joined by points; a name is never looked up.
bool ParseDottedIPv4(const QString& text, QHostAddress& address) {
  const QStringList parts = text.split('.');
  if (parts.size() != 4) return false;
  quint32 value = 0;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3) return false;
    for (const QChar c : part)
      if (c < u'0' || c > u'9') return false;
    const int number = part.toInt();
    if (number > 255) return false;
    value = (value << 8) | static_cast<quint32>(number);
  }
  address = QHostAddress(value);
  return true;
}

QString FrameText(const char* prefix, const std::uint8_t* bytes, int n) {
  QString text = QString::fromLatin1(prefix);
  text.reserve(text.size() + 3 * n);
  for (int i = 0; i < n; ++i)
    text += QStringLiteral(" %1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
  return text;
}

}  // namespace

struct TModBusdrv::Private {
  explicit Private(ChannelLog& l) : log(l) {}

  ChannelLog& log;
  ChannelKind kind = ChannelKind::Closed;
  SerialLine serial;
  QTcpSocket* socket = nullptr;  // the transport object's child
  std::int32_t connectState = kConnected;

  std::array<std::uint8_t, kFrameRoom> txFrame{};
  int txLength = 0;
  std::array<std::uint8_t, kFrameRoom> rxFrame{};
  int rxLength = 0;
  QByteArray answerText;
};

TModBusdrv::TModBusdrv(ChannelLog& log, QObject* parent)
    : QObject(parent), d_(std::make_unique<Private>(log)) {
  d_->socket = new QTcpSocket(this);
  connect(d_->socket, &QTcpSocket::connected, this, [this] { d_->connectState = kConnected; });
  connect(d_->socket, &QTcpSocket::disconnected, this, [this] {
    d_->connectState = kDisconnected;
    if (d_->kind == ChannelKind::Tcp) d_->kind = ChannelKind::Closed;
  });
  connect(d_->socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    // A wait for input that ends without input is reported as an error too; it is none.
    if (error != QAbstractSocket::SocketTimeoutError) d_->connectState = kSocketError;
  });
}

TModBusdrv::~TModBusdrv() = default;

TModBusdrv::ChannelKind TModBusdrv::Kind() const {
  return d_->kind;
}

std::int32_t TModBusdrv::ConnectState() const {
  return d_->connectState;
}

// --- The channel -------------------------------------------------------------------------------

ResultCode TModBusdrv::OpenChannel() {
  return Settings.TcpHost.isEmpty() ? OpenSerialPort() : OpenTcpConnection();
}

ResultCode TModBusdrv::OpenSerialPort() {
  if (d_->serial.IsOpen()) return ERR_OK;
  const QString prefix = QStringLiteral("открытие порта ") + Settings.PortName + " --> ";
  switch (
      d_->serial.Open(Settings.PortName, Settings.BaudRate, Settings.Parity, Settings.RaiseDtr)) {
    case SerialLine::OpenResult::Ok:
      d_->kind = ChannelKind::Serial;
      d_->log.Write(prefix + QStringLiteral("успешно"));
      return ERR_OK;
    case SerialLine::OpenResult::OpenFailed:
      d_->log.Write(prefix + QStringLiteral("ошибка открытия"));
      return ERR_PORT_NOT_OPEN;
    case SerialLine::OpenResult::ConfigureFailed:
      break;
  }
  d_->log.Write(prefix + QStringLiteral("ошибка настройки"));
  return ERR_PORT_NOT_OPEN;
}

ResultCode TModBusdrv::OpenTcpConnection() {
  QTcpSocket& socket = *d_->socket;
  QHostAddress address;
  if (!ParseDottedIPv4(Settings.TcpHost, address) || Settings.TcpPort < 1 ||
      Settings.TcpPort > 65535) {
    d_->connectState = kSocketError;
    return kSocketError;
  }
  const auto port = static_cast<quint16>(Settings.TcpPort);
  if (socket.state() == QAbstractSocket::ConnectedState) {
    // A gateway's close that has arrived since the last exchange is only seen on a look at the
    // socket; this look keeps whatever input came with it for the drain.
    if (socket.bytesAvailable() == 0) socket.waitForReadyRead(0);
    if (socket.state() == QAbstractSocket::ConnectedState && socket.peerAddress() == address &&
        socket.peerPort() == port) {
      d_->kind = ChannelKind::Tcp;
      return ERR_OK;
    }
  }
  if (socket.state() != QAbstractSocket::UnconnectedState) socket.abort();
  d_->connectState = kWaiting;
  socket.connectToHost(address, port);
  if (socket.state() == QAbstractSocket::UnconnectedState) {
    if (d_->connectState == kWaiting) d_->connectState = kSocketError;
    return ERR_TCP_START;
  }
  if (!WaitForConnectEvent(kConnectBoundMs)) {
    socket.abort();
    d_->connectState = kSocketError;
  }
  if (d_->connectState == kConnected) d_->kind = ChannelKind::Tcp;
  return d_->connectState;
}

bool TModBusdrv::WaitForConnectEvent(int boundMs) {
  // The timer only wakes the event wait at the bound. It is precise and started again for the
  // time left, for a timer that fires early would leave the wait to the system's own connect
  // time-out of minutes.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  const QDeadlineTimer bound(boundMs, Qt::PreciseTimer);
  while (d_->connectState == kWaiting) {
    if (bound.hasExpired()) return false;
    if (!wake.isActive()) wake.start(static_cast<int>(bound.remainingTime()));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void TModBusdrv::CloseChannel() {
  if (!Settings.TcpHost.isEmpty()) {
    CloseTcpConnection();
    return;
  }
  // The port is closed even when its log line cannot be written.
  const auto closePort = qScopeGuard([this] {
    d_->serial.Close();
    d_->kind = ChannelKind::Closed;
  });
  d_->log.Write(QStringLiteral("закрытие порта"));
}

void TModBusdrv::CloseTcpConnection() {
  QTcpSocket& socket = *d_->socket;
  d_->connectState = kDisconnected;
  if (socket.state() != QAbstractSocket::ConnectedState) {
    // A connect given up on, or a close already under way, ends here as well.
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.abort();
    return;
  }
  d_->connectState = kWaiting;
  socket.disconnectFromHost();
  if (!WaitForConnectEvent(kDisconnectBoundMs)) {
    socket.abort();
    d_->connectState = kDisconnected;
  }
  d_->kind = ChannelKind::Closed;
}

void TModBusdrv::DrainInput() {
  std::uint8_t byte = 0;
  while (ReadByte(byte) == ReadStatus::Byte) {
  }
}

ResultCode TModBusdrv::SendBytes(const std::uint8_t* bytes, int n) {
  if (Settings.TcpHost.isEmpty()) return d_->serial.IsOpen() ? d_->serial.Write(bytes, n) : 0;
  QTcpSocket& socket = *d_->socket;
  // A send on a lost connection goes nowhere; the silence that follows tells the caller.
  if (socket.state() == QAbstractSocket::ConnectedState) {
    socket.write(reinterpret_cast<const char*>(bytes), n);
    socket.flush();
  }
  return ERR_OK;
}

TModBusdrv::ReadStatus TModBusdrv::ReadByte(std::uint8_t& byte) {
  if (Settings.TcpHost.isEmpty()) {
    if (!d_->serial.IsOpen()) return ReadStatus::Failure;
    switch (d_->serial.ReadByte(byte)) {
      case SerialLine::ReadResult::Byte:
        return ReadStatus::Byte;
      case SerialLine::ReadResult::Nothing:
        return ReadStatus::Nothing;
      case SerialLine::ReadResult::Failure:
        break;
    }
    return ReadStatus::Failure;
  }
  QTcpSocket& socket = *d_->socket;
  // The socket takes in what the system holds only when asked; a zero wait asks.
  if (socket.bytesAvailable() == 0 && socket.state() == QAbstractSocket::ConnectedState)
    socket.waitForReadyRead(0);
  char c = 0;
  if (socket.bytesAvailable() > 0 && socket.getChar(&c)) {
    byte = static_cast<std::uint8_t>(c);
    return ReadStatus::Byte;
  }
  return ReadStatus::Nothing;
}

void TModBusdrv::WaitForInput(int timeoutMs) {
  if (timeoutMs <= 0) return;
  if (Settings.TcpHost.isEmpty()) {
    if (d_->serial.IsOpen()) d_->serial.WaitReadable(timeoutMs);
    return;
  }
  QTcpSocket& socket = *d_->socket;
  const QDeadlineTimer deadline(timeoutMs);
  if (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(timeoutMs))
    return;
  // A lost connection stays silent until the deadline, as a line without an answer does.
  QThread::msleep(static_cast<unsigned long>(deadline.remainingTime()));
}

// --- Modbus transactions -----------------------------------------------------------------------

ResultCode TModBusdrv::Transact() {
  if (const ResultCode code = OpenChannel(); code != ERR_OK) return code;
  const std::uint16_t crc = Crc16(d_->txFrame.data(), d_->txLength);
  d_->txFrame[d_->txLength++] = static_cast<std::uint8_t>(crc & 0xFF);
  d_->txFrame[d_->txLength++] = static_cast<std::uint8_t>(crc >> 8);
  ResultCode result = ERR_NO_ANSWER;
  const int attempts = std::max(1, Settings.Retries);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    DrainInput();
    QThread::msleep(kPauseBeforeSendMs);
    if (Settings.ShowLog > 0) d_->log.Write(FrameText(">> ", d_->txFrame.data(), d_->txLength));
    if (const ResultCode code = SendBytes(d_->txFrame.data(), d_->txLength); code != ERR_OK)
      return code;
    result = ReceiveAnswer();
    if (result == ERR_OK) break;
  }
  return result;
}

ResultCode TModBusdrv::ReceiveAnswer() {
  auto& rx = d_->rxFrame;
  d_->rxLength = 0;
  int expected = kUnknownLength;
  int echoLeft = Settings.EchoMode ? d_->txLength : 0;
  auto deadline = After(Settings.GlobalTimeOut);
  while (Clock::now() < deadline) {
    std::uint8_t byte = 0;
    const ReadStatus status = ReadByte(byte);
    if (status == ReadStatus::Failure) return ERR_PORT_READ;
    if (status == ReadStatus::Nothing) {
      WaitForInput(RemainingMs(deadline));
      continue;
    }
    if (echoLeft > 0) {
      // The meter's answer time starts after the last byte of the request's echo.
      --echoLeft;
      deadline = After(echoLeft == 0 ? Settings.GlobalTimeOut : Settings.LocalTimeOut);
      continue;
    }
    if (d_->rxLength == 0 && byte == 0xFF) {
      deadline = After(Settings.LocalTimeOut);
      continue;
    }
    rx[d_->rxLength] = byte;
    --expected;
    if (d_->rxLength == 2) {
      const std::uint8_t function = rx[1];
      if (function == 3 || function == 4)
        expected = byte + 2;
      else if (function == 16)
        expected = 5;
      else if (function >= 0x83 && function <= 0x90)
        expected = 2;
    }
    ++d_->rxLength;
    if (expected == 0) {
      // Complete: no waiting for a final gap.
      DispatchEvents();
      break;
    }
    if (d_->rxLength > kMaxAnswer) return ERR_RX_OVERFLOW;
    DispatchEvents();
    deadline = After(Settings.LocalTimeOut);
  }
  const int n = d_->rxLength;
  if (Settings.ShowLog > 0)
    d_->log.Write(n == 0 ? QStringLiteral("<< нет ответа") : FrameText("<< ", rx.data(), n));
  if (n < 5) return ERR_NO_ANSWER;
  const std::uint16_t crc = Crc16(rx.data(), n - 2);
  if (rx[n - 1] != (crc >> 8) || rx[n - 2] != (crc & 0xFF)) return ERR_CRC;
  if (n == 5 && (rx[1] & 0x80) != 0) return ERR_ANS_UNKNOWN + rx[2];
  QThread::msleep(static_cast<unsigned long>(std::max(0, Settings.AnswerPause)));
  return ERR_OK;
}

ResultCode TModBusdrv::ReadRegisters(std::uint8_t function, std::uint8_t address,
                                     std::uint16_t firstRegister, std::uint16_t& count,
                                     QByteArray& data) {
  auto& tx = d_->txFrame;
  tx[0] = address;
  tx[1] = function;
  tx[2] = static_cast<std::uint8_t>(firstRegister >> 8);
  tx[3] = static_cast<std::uint8_t>(firstRegister & 0xFF);
  tx[4] = 0;
  tx[5] = static_cast<std::uint8_t>(count & 0xFF);
  d_->txLength = 6;
  if (const ResultCode code = Transact(); code != ERR_OK) return code;
  const auto& rx = d_->rxFrame;
  if (rx[0] != address || rx[1] != function) return ERR_BAD_ANSWER;
  const int n = rx[2];
  // Only an answer whose CRC happens to match after it was cut short can be shorter than its
  // byte count says; its data would be stale bytes of an earlier answer.
  if (d_->rxLength != n + 5) return ERR_BAD_ANSWER;
  count = static_cast<std::uint16_t>(n);
  data = QByteArray(reinterpret_cast<const char*>(rx.data() + 3), n);
  return ERR_OK;
}

ResultCode TModBusdrv::ReadHoldingRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                            std::uint16_t& count, QByteArray& data) {
  return ReadRegisters(3, address, firstRegister, count, data);
}

ResultCode TModBusdrv::ReadInputRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                          std::uint16_t& count, QByteArray& data) {
  return ReadRegisters(4, address, firstRegister, count, data);
}

ResultCode TModBusdrv::WriteMultipleRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                              std::uint16_t count, const QByteArray& data) {
  // The request frame holds at most 127 registers, and the data must be there to send.
  if (count < 1 || count > 127 || data.size() < 2 * count) return ERR_BAD_PARAM;
  auto& tx = d_->txFrame;
  tx[0] = address;
  tx[1] = 16;
  tx[2] = static_cast<std::uint8_t>(firstRegister >> 8);
  tx[3] = static_cast<std::uint8_t>(firstRegister & 0xFF);
  tx[4] = 0;
  tx[5] = static_cast<std::uint8_t>(count & 0xFF);
  tx[6] = static_cast<std::uint8_t>((2 * count) & 0xFF);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(data.constData()), 2 * count, tx.begin() + 7);
  d_->txLength = 7 + 2 * count;
  if (const ResultCode code = Transact(); code != ERR_OK) return code;
  if (d_->rxLength != 8 || !std::equal(tx.begin(), tx.begin() + 6, d_->rxFrame.begin()))
    return ERR_BAD_ANSWER;
  return ERR_OK;
}

// --- Plain text --------------------------------------------------------------------------------

ResultCode TModBusdrv::ExchangeText(const QByteArray& text) {
  // An exchange that fails before it receives must not leave the previous answer to be read as
  // this one's (a stale "OK" would pass for the modem's).
  d_->answerText.clear();
  if (const ResultCode code = OpenChannel(); code != ERR_OK) return code;
  const int n = std::min<int>(static_cast<int>(text.size()), kMaxText);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.constData()), n, d_->txFrame.begin());
  d_->txLength = n;
  DrainInput();
  if (const ResultCode code = SendBytes(d_->txFrame.data(), n); code != ERR_OK) return code;
  return ReceiveText();
}

ResultCode TModBusdrv::ReceiveText() {
  d_->answerText.clear();
  d_->rxLength = 0;
  auto deadline = After(kTextFirstByteMs);
  while (Clock::now() < deadline) {
    DispatchEvents();
    std::uint8_t byte = 0;
    const ReadStatus status = ReadByte(byte);
    if (status == ReadStatus::Failure) return ERR_PORT_READ;
    if (status == ReadStatus::Nothing) {
      WaitForInput(std::min(RemainingMs(deadline), kTextDispatchMs));
      continue;
    }
    d_->rxFrame[d_->rxLength] = byte;
    if (d_->answerText.size() < kMaxText) d_->answerText.append(static_cast<char>(byte));
    ++d_->rxLength;
    if (d_->rxLength > kMaxAnswer) return ERR_RX_OVERFLOW;
    DispatchEvents();
    deadline = After(kTextGapMs);
  }
  return d_->rxLength == 0 ? ERR_NO_ANSWER : ERR_OK;
}

const QByteArray& TModBusdrv::AnswerText() const {
  return d_->answerText;
}

QByteArray TModBusdrv::TrimLineBreaks(const QByteArray& text) {
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBreak(text[begin])) ++begin;
  while (end > begin && isBreak(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

std::uint16_t TModBusdrv::Crc16(const std::uint8_t* bytes, int n) {
  std::uint16_t crc = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

}  // namespace orbik
