#include "modbus/ModBus_Drv.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <utility>

#include "modbus/Line.h"
#include "modbus/SerialPortLine.h"
#include "modbus/TcpGatewayLine.h"
#include "modbus/Waits.h"

namespace orbik {
namespace {

constexpr int kFrameRoom = 301;  // the largest frame: 300 bytes and one that shows the overflow
constexpr int kMaxAnswer = 300;  // more bytes than this without the end of an answer: overflow
constexpr int kMaxText = 255;    // the text exchange's limit, each way
constexpr int kPauseBeforeSendMs = 100;
constexpr int kTextFirstByteMs = 500;
constexpr int kTextGapMs = 50;
// An unreachable gateway gives up after this long instead of the system's minutes.
constexpr int kConnectBoundMs = 10000;
constexpr int kDisconnectBoundMs = 10000;
constexpr int kUnknownLength = 1000;  // the number of bytes expected before the third byte
// An answer that has not come within the answer time-out may still come late, up to this many
// times the time-out after its request; until then it is the answer to that request.
constexpr int kLateAnswerFactor = 2;

constexpr std::int32_t kConnected = 0;
constexpr std::int32_t kDisconnected = -1;
constexpr std::int32_t kWaiting = -2;

// Four decimal numbers 0 to 255 joined by points; a name is never looked up.
bool ParseDottedIPv4(const QString& text, QHostAddress& address) {
  quint32 value = 0;
  int parts = 0;
  int digits = 0;
  int number = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'.') {
      if (digits == 0 || number > 255 || ++parts > 4) return false;
      value = (value << 8) | static_cast<quint32>(number);
      digits = number = 0;
    } else if (text[i] >= u'0' && text[i] <= u'9' && digits < 3) {
      number = 10 * number + (text[i].unicode() - u'0');
      ++digits;
    } else {
      return false;
    }
  }
  if (parts != 4) return false;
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

// What a reader does when the line has nothing for it: before the deadline it waits for input;
// after it, the line takes in what the system holds, once, before the reader gives up.
class InputWait {
 public:
  enum class Outcome { Waited, LookedAgain, GiveUp };

  InputWait(Line& line, Waits& waits) : line_(line), waits_(waits) {}

  Outcome OnNothing(qint64 now, qint64 deadline) {
    if (now < deadline) {
      waits_.WaitUntil(deadline, &line_);
      return Outcome::Waited;
    }
    if (std::exchange(lookedAgain_, true)) return Outcome::GiveUp;
    line_.TakeInWaiting();
    return Outcome::LookedAgain;
  }
  void OnByte() { lookedAgain_ = false; }

 private:
  Line& line_;
  Waits& waits_;
  bool lookedAgain_ = false;  // since the deadline passed
};

}  // namespace

struct TModBusdrv::Collected {
  ResultCode code = ERR_NO_ANSWER;
  int stored = 0;     // bytes of the answer, echo and leading FF not counted
  bool lost = false;  // the channel was lost while the answer was awaited
};

struct TModBusdrv::Private {
  Private(ChannelLog& l, std::unique_ptr<SerialPort> s, std::unique_ptr<GatewayConnection> g,
          std::unique_ptr<Waits> w)
      : log(l), serial(std::move(s)), gateway(std::move(g)), waits(std::move(w)) {}

  ChannelLog& log;
  std::unique_ptr<SerialPort> serial;
  std::unique_ptr<GatewayConnection> gateway;
  std::unique_ptr<Waits> waits;
  ChannelKind kind = ChannelKind::Closed;
  std::int32_t connectState = kConnected;

  std::array<std::uint8_t, kFrameRoom> txFrame{};
  int txLength = 0;
  std::array<std::uint8_t, kFrameRoom> rxFrame{};
  int rxLength = 0;
  QByteArray answerText;

  // The request last sent, how many of its attempts the meter has not answered yet, and until
  // when a late answer to the last of them may still come.
  struct Owed {
    QByteArray request;
    int count = 0;
    qint64 untilMs = 0;
  } owed;
  std::uint64_t interrupted = 0;

  ResultCode failureCode = ERR_OK;
  QString failureText;

  Line& CurrentLine(const ChannelSettings& settings) {
    return settings.TcpHost.isEmpty() ? static_cast<Line&>(*serial) : *gateway;
  }
  qint64 Now() { return waits->NowMs(); }
};

TModBusdrv::TModBusdrv(ChannelLog& log, QObject* parent)
    : TModBusdrv(log, std::make_unique<SerialPortLine>(), std::make_unique<TcpGatewayLine>(),
                 std::make_unique<EventLoopWaits>(), parent) {}

TModBusdrv::TModBusdrv(ChannelLog& log, std::unique_ptr<SerialPort> serial,
                       std::unique_ptr<GatewayConnection> gateway, std::unique_ptr<Waits> waits,
                       QObject* parent)
    : QObject(parent),
      d_(std::make_unique<Private>(log, std::move(serial), std::move(gateway), std::move(waits))) {}

TModBusdrv::~TModBusdrv() = default;

TModBusdrv::ChannelKind TModBusdrv::Kind() const {
  return d_->kind;
}

std::int32_t TModBusdrv::ConnectState() const {
  return d_->connectState;
}

std::uint64_t TModBusdrv::InterruptedExchanges() const {
  return d_->interrupted;
}

void TModBusdrv::SetFailure(ResultCode code, const QString& text) {
  d_->failureCode = code;
  d_->failureText = text;
}

ResultCode TModBusdrv::LastFailure() const {
  return d_->failureCode;
}

QString TModBusdrv::FailureText(ResultCode code) const {
  return code == d_->failureCode && !d_->failureText.isEmpty() ? d_->failureText : ResultText(code);
}

// --- The channel -------------------------------------------------------------------------------

ResultCode TModBusdrv::OpenChannel() {
  return OpenChannel(kConnectBoundMs);
}

ResultCode TModBusdrv::OpenChannel(int connectBoundMs) {
  return Settings.TcpHost.isEmpty() ? OpenSerialPort() : OpenTcpConnection(connectBoundMs);
}

ResultCode TModBusdrv::OpenSerialPort() {
  SerialPort& serial = *d_->serial;
  if (serial.IsOpen()) return ERR_OK;
  const QString prefix = QStringLiteral("открытие порта ") + Settings.PortName + " --> ";
  const SerialPort::OpenResult result =
      serial.Open(Settings.PortName, Settings.BaudRate, Settings.Parity, Settings.RaiseDtr);
  if (result == SerialPort::OpenResult::Ok) {
    d_->kind = ChannelKind::Serial;
    d_->owed = {};
    d_->log.Write(prefix + QStringLiteral("успешно"));
    return ERR_OK;
  }
  SetFailure(ERR_PORT_NOT_OPEN,
             QStringLiteral("%1: %2: %3")
                 .arg(ResultText(ERR_PORT_NOT_OPEN), Settings.PortName, serial.Problem()));
  d_->log.Write(prefix + (result == SerialPort::OpenResult::OpenFailed
                              ? QStringLiteral("ошибка открытия")
                              : QStringLiteral("ошибка настройки")));
  return ERR_PORT_NOT_OPEN;
}

ResultCode TModBusdrv::OpenTcpConnection(int boundMs) {
  GatewayConnection& gateway = *d_->gateway;
  QHostAddress address;
  quint16 port = 0;
  if (!GatewayAddress(address, port))
    return GatewayFailure(ERR_TCP_SOCKET, QStringLiteral("неверный адрес или порт"));
  // A close of the gateway that has come since the last exchange shows when the input is drained.
  if (d_->kind == ChannelKind::Tcp) DrainInput();
  if (gateway.IsConnectedTo(address, port)) {
    d_->kind = ChannelKind::Tcp;
    return ERR_OK;
  }
  if (d_->kind == ChannelKind::Tcp) ChannelLost();
  d_->connectState = kWaiting;
  if (!gateway.StartConnect(address, port)) return GatewayFailure(ERR_TCP_START, gateway.Problem());
  if (!WaitWhileGateway(static_cast<int>(GatewayConnection::State::Connecting), boundMs)) {
    gateway.Abort();
    return GatewayFailure(ERR_TCP_SOCKET, QStringLiteral("шлюз не отвечает"));
  }
  if (gateway.ConnectionState() != GatewayConnection::State::Connected)
    return GatewayFailure(ERR_TCP_SOCKET, gateway.Problem());
  d_->connectState = kConnected;
  d_->kind = ChannelKind::Tcp;
  d_->owed = {};
  return ERR_OK;
}

bool TModBusdrv::GatewayAddress(QHostAddress& address, quint16& port) const {
  if (!ParseDottedIPv4(Settings.TcpHost, address) || Settings.TcpPort < 1 ||
      Settings.TcpPort > 65535)
    return false;
  port = static_cast<quint16>(Settings.TcpPort);
  return true;
}

ResultCode TModBusdrv::GatewayFailure(ResultCode code, const QString& why) {
  d_->connectState = ERR_TCP_SOCKET;
  SetFailure(code, QStringLiteral("нет соединения с %1:%2: %3")
                       .arg(Settings.TcpHost)
                       .arg(Settings.TcpPort)
                       .arg(why));
  return code;
}

ResultCode TModBusdrv::ChannelLost() {
  const QString why = d_->CurrentLine(Settings).Problem();
  if (d_->kind != ChannelKind::Closed) LineLost();
  if (!Settings.TcpHost.isEmpty()) return GatewayFailure(ERR_TCP_SOCKET, why);
  SetFailure(ERR_PORT_READ,
             QStringLiteral("%1: %2: %3").arg(ResultText(ERR_PORT_READ), Settings.PortName, why));
  return ERR_PORT_READ;
}

bool TModBusdrv::WaitWhileGateway(int state, int boundMs) {
  GatewayConnection& gateway = *d_->gateway;
  const qint64 bound = d_->Now() + boundMs;
  while (static_cast<int>(gateway.ConnectionState()) == state) {
    if (d_->Now() >= bound) return false;
    d_->waits->WaitUntil(bound, &gateway);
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
    d_->serial->Close();
    d_->kind = ChannelKind::Closed;
    d_->owed = {};
  });
  d_->log.Write(QStringLiteral("закрытие порта"));
}

void TModBusdrv::CloseTcpConnection() {
  GatewayConnection& gateway = *d_->gateway;
  d_->connectState = kDisconnected;
  d_->owed = {};
  if (gateway.ConnectionState() != GatewayConnection::State::Connected) {
    // A connect given up on, or a close already under way, ends here as well.
    gateway.Abort();
    d_->kind = ChannelKind::Closed;
    return;
  }
  d_->connectState = kWaiting;
  gateway.StartDisconnect();
  if (!WaitWhileGateway(static_cast<int>(GatewayConnection::State::Connected), kDisconnectBoundMs))
    gateway.Abort();
  d_->connectState = kDisconnected;
  d_->kind = ChannelKind::Closed;
}

void TModBusdrv::LineLost() {
  if (d_->owed.count > 0) ++d_->interrupted;
  d_->owed = {};
  if (Settings.TcpHost.isEmpty()) {
    d_->serial->Close();
  } else {
    d_->gateway->Abort();
    d_->connectState = kDisconnected;
  }
  d_->kind = ChannelKind::Closed;
}

void TModBusdrv::DrainInput() {
  Line& line = d_->CurrentLine(Settings);
  line.TakeInWaiting();
  std::uint8_t byte = 0;
  for (;;) {
    const Line::ReadResult result = line.ReadByte(byte);
    if (result == Line::ReadResult::Byte) continue;
    if (result == Line::ReadResult::Lost) ChannelLost();
    return;
  }
}

void TModBusdrv::Pause(int ms) {
  const qint64 deadline = d_->Now() + ms;
  do d_->waits->WaitUntil(deadline, nullptr);
  while (d_->Now() < deadline);
}

ResultCode TModBusdrv::SendBytes(const std::uint8_t* bytes, int n) {
  const int error = d_->CurrentLine(Settings).Write(bytes, n);
  if (error == 0) return ERR_OK;
  const ResultCode code = SystemErrorCode(error);
  SetFailure(
      code,
      QStringLiteral("Ошибка записи в порт %1: %2").arg(Settings.PortName, SystemErrorText(error)));
  return code;
}

ResultCode TModBusdrv::ReadyToSend() {
  // A channel that is lost in the pause before the send is opened once more.
  for (int round = 0; round < 2; ++round) {
    if (const ResultCode code = OpenChannel(Settings.GlobalTimeOut); code != ERR_OK) return code;
    DrainInput();
    if (d_->kind != ChannelKind::Closed) Pause(kPauseBeforeSendMs);
    if (d_->kind != ChannelKind::Closed && d_->CurrentLine(Settings).IsOpen()) return ERR_OK;
  }
  return ChannelLost();
}

// --- Modbus transactions -----------------------------------------------------------------------

ResultCode TModBusdrv::Transact() {
  // A gateway address that is no address fails at once: no attempt can change it.
  QHostAddress address;
  quint16 port = 0;
  if (!Settings.TcpHost.isEmpty() && !GatewayAddress(address, port)) return OpenChannel();
  const std::uint16_t crc = Crc16(d_->txFrame.data(), d_->txLength);
  d_->txFrame[d_->txLength++] = static_cast<std::uint8_t>(crc & 0xFF);
  d_->txFrame[d_->txLength++] = static_cast<std::uint8_t>(crc >> 8);
  const QByteArray request(reinterpret_cast<const char*>(d_->txFrame.data()), d_->txLength);
  if (d_->owed.count > 0) {
    if (request == d_->owed.request && TakeOwedAnswer()) return ERR_OK;
    SettleOwedAnswers();
  }
  d_->owed = {request, 0, 0};

  ResultCode result = ERR_NO_ANSWER;
  bool heard = false;  // any byte of an answer in any attempt
  const int attempts = std::max(1, Settings.Retries);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const qint64 attemptEnd = d_->Now() + kPauseBeforeSendMs + Settings.GlobalTimeOut;
    bool listened = false;
    if (attempt > 0 && d_->owed.count > 0 && d_->kind != ChannelKind::Closed) {
      // An answer to an earlier attempt that comes in the pause before the next one is that
      // attempt's: it is taken, and the request is not sent again. Bytes that come after the
      // pause are not drained: they are the start of that answer, and the next attempt takes it.
      const Collected late = Collect(d_->Now() + kPauseBeforeSendMs, 0, false);
      if (late.stored > 0) {
        heard = true;
        AnswerArrived();
        result = late.code;
        if (result == ERR_OK) break;
      }
      listened = late.stored == 0 && !late.lost;
    }
    if (const ResultCode code = listened ? ERR_OK : ReadyToSend(); code != ERR_OK) {
      // A gateway that is back within the attempts loses nothing: the attempt waits its time.
      result = code;
      while (d_->Now() < attemptEnd) d_->waits->WaitUntil(attemptEnd, nullptr);
      continue;
    }
    if (Settings.ShowLog > 0) d_->log.Write(FrameText(">> ", d_->txFrame.data(), d_->txLength));
    if (const ResultCode code = SendBytes(d_->txFrame.data(), d_->txLength); code != ERR_OK) {
      LineLost();
      result = code;
      continue;
    }
    ++d_->owed.count;
    const qint64 sentMs = d_->Now();
    d_->owed.untilMs = sentMs + kLateAnswerFactor * Settings.GlobalTimeOut;
    const Collected answer =
        Collect(sentMs + Settings.GlobalTimeOut, Settings.EchoMode ? d_->txLength : 0, true);
    if (answer.stored > 0) {
      heard = true;
      AnswerArrived();
    }
    result = answer.code;
    if (result == ERR_OK) break;
  }
  // A meter that said nothing to any attempt is taken for absent, not slow: no answer of it is
  // waited for before the next request.
  if (!heard) d_->owed = {};
  return result;
}

void TModBusdrv::AnswerArrived() {
  if (d_->owed.count > 0) --d_->owed.count;
}

bool TModBusdrv::TakeOwedAnswer() {
  const Collected answer = Collect(d_->owed.untilMs, 0, false);
  if (answer.stored == 0) {
    d_->owed = {};
    return false;
  }
  AnswerArrived();
  return answer.code == ERR_OK;
}

void TModBusdrv::SettleOwedAnswers() {
  while (d_->owed.count > 0 && d_->kind != ChannelKind::Closed) {
    if (Collect(d_->owed.untilMs, 0, false).stored == 0) break;
    AnswerArrived();
  }
  d_->owed = {};
}

TModBusdrv::Collected TModBusdrv::Collect(qint64 firstByteDeadlineMs, int echoLeft,
                                          bool logSilence) {
  Line& line = d_->CurrentLine(Settings);
  Waits& waits = *d_->waits;
  auto& rx = d_->rxFrame;
  Collected result;
  d_->rxLength = 0;
  int expected = kUnknownLength;
  qint64 deadline = firstByteDeadlineMs;
  InputWait input(line, waits);
  // Events are handled in every wait, and when the answer is complete unless a wait has just
  // handled them. Bytes that came together are stored without a dispatch between them: each
  // dispatch looks at every event source again, and the longest answer is stored in microseconds.
  bool afterWait = false;
  // The deadline is looked at only when nothing is waiting: a wait that ran late (a dialog the
  // operator opened meanwhile) still takes the bytes that came during it.
  for (;;) {
    std::uint8_t byte = 0;
    const Line::ReadResult status = line.ReadByte(byte);
    if (status == Line::ReadResult::Lost) {
      result.lost = true;
      break;
    }
    if (status == Line::ReadResult::Nothing) {
      const InputWait::Outcome outcome = input.OnNothing(d_->Now(), deadline);
      if (outcome == InputWait::Outcome::GiveUp) break;
      if (outcome == InputWait::Outcome::Waited) afterWait = true;
      continue;
    }
    input.OnByte();
    const bool rightAfterWait = std::exchange(afterWait, false);
    if (echoLeft > 0) {
      // The meter's answer time starts after the last byte of the request's echo.
      --echoLeft;
      deadline = d_->Now() + (echoLeft == 0 ? Settings.GlobalTimeOut : Settings.LocalTimeOut);
      continue;
    }
    if (d_->rxLength == 0 && byte == 0xFF) {
      deadline = d_->Now() + Settings.LocalTimeOut;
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
    result.stored = d_->rxLength;
    if (expected == 0) {
      // Complete: no waiting for a final gap.
      if (!rightAfterWait) waits.Dispatch();
      break;
    }
    if (d_->rxLength > kMaxAnswer) {
      result.code = ERR_RX_OVERFLOW;
      return result;
    }
    deadline = d_->Now() + Settings.LocalTimeOut;
  }
  const int n = d_->rxLength;
  if (result.lost) {
    // The channel failed before the answer was complete; the next attempt opens it again.
    if (Settings.ShowLog > 0 && n > 0) d_->log.Write(FrameText("<< ", rx.data(), n));
    result.code = ChannelLost();
    return result;
  }
  if (Settings.ShowLog > 0 && (n > 0 || logSilence))
    d_->log.Write(n == 0 ? QStringLiteral("<< нет ответа") : FrameText("<< ", rx.data(), n));
  if (n < 5) return result;
  const std::uint16_t crc = Crc16(rx.data(), n - 2);
  if (rx[n - 1] != (crc >> 8) || rx[n - 2] != (crc & 0xFF)) {
    result.code = ERR_CRC;
    return result;
  }
  // An answer of another meter, or to another function, is not this request's, a refusal no
  // more than a value: the meter asked may still answer the next attempt.
  const auto& tx = d_->txFrame;
  if (rx[0] != tx[0] || (rx[1] & 0x7F) != tx[1]) {
    result.code = ERR_BAD_ANSWER;
    return result;
  }
  if (n == 5 && (rx[1] & 0x80) != 0) {
    result.code = RefusalCode(rx[2]);
    return result;
  }
  Pause(std::max(0, Settings.AnswerPause));
  result.code = ERR_OK;
  return result;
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
  // The answer is the addressed meter's, to this function (Collect made sure).
  const auto& rx = d_->rxFrame;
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
  d_->owed = {};
  DrainInput();
  if (d_->kind == ChannelKind::Closed) return ChannelLost();
  if (const ResultCode code = SendBytes(d_->txFrame.data(), n); code != ERR_OK) return code;
  return ReceiveText();
}

ResultCode TModBusdrv::ReceiveText() {
  Line& line = d_->CurrentLine(Settings);
  d_->answerText.clear();
  d_->rxLength = 0;
  qint64 deadline = d_->Now() + kTextFirstByteMs;
  InputWait input(line, *d_->waits);
  for (;;) {
    d_->waits->Dispatch();
    std::uint8_t byte = 0;
    const Line::ReadResult status = line.ReadByte(byte);
    if (status == Line::ReadResult::Lost) return ChannelLost();
    if (status == Line::ReadResult::Nothing) {
      if (input.OnNothing(d_->Now(), deadline) == InputWait::Outcome::GiveUp) break;
      continue;
    }
    input.OnByte();
    d_->rxFrame[d_->rxLength] = byte;
    if (d_->answerText.size() < kMaxText) d_->answerText.append(static_cast<char>(byte));
    ++d_->rxLength;
    if (d_->rxLength > kMaxAnswer) return ERR_RX_OVERFLOW;
    d_->waits->Dispatch();
    deadline = d_->Now() + kTextGapMs;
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
