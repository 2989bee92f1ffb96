// The transport's answer path on in-memory lines, serial and TCP: reads of functions 3 and 4, the
// write of 16, ExchangeText and ReceiveText, with echo, leading FF bytes, retries, late answers,
// lines that are lost and gateways that refuse. The input sets the channel up and then scripts
// what the far end does after every request: answers of the meter asked or of another, refusals,
// noise, echoes, FF bytes, floods and closes, each at a moment of the virtual clock.
//
// Properties: a read or write succeeds only when a frame from the addressed meter, to the function
// asked, with a good CRC, was read from the line, and gives its data; a refusal is reported only
// when the addressed meter's exception answer to that function came; a failure leaves the caller's
// count and data untouched; every code is one the transport may give; a text answer is at most
// 255 characters of what came.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <memory>

#include "fuzz/FuzzChecks.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/MemoryLines.h"

using namespace orbik;
using orbik::fuzz::Require;
using orbik::fuzz::WithCrc;

namespace {

// A byte as an array that needs no allocation of its own: answers go out byte by byte often.
QByteArray OneByte(char byte) {
  static const std::array<char, 256> kEveryByte = [] {
    std::array<char, 256> bytes{};
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    return bytes;
  }();
  return QByteArray::fromRawData(&kEveryByte[static_cast<std::uint8_t>(byte)], 1);
}

// What the far end of the line does after each write, taken from the input.
class FarEnd {
 public:
  FarEnd(FuzzedDataProvider& input, VirtualClock& clock, Timeline& line)
      : input_(input), clock_(clock), line_(line) {
    line_.onWrite = [this](const QByteArray& bytes) { React(bytes); };
  }

  bool textRequests = false;  // the requests are modem commands, not frames

  // Every byte the transport has read.
  const QByteArray& Stream() const { return line_.Read(); }

 private:
  void Deliver(qint64 at, const QByteArray& bytes) { line_.Deliver(at, bytes); }

  // The answer the addressed meter would give: read answers carry 2 × count data bytes.
  QByteArray GoodAnswer(const QByteArray& request) {
    if (textRequests || request.size() < 8)
      return QByteArray::fromStdString(
          input_.ConsumeBytesAsString(input_.ConsumeIntegralInRange(1, 12)));
    const auto function = static_cast<std::uint8_t>(request[1]);
    if (function == 16) return WithCrc(request.left(6));
    const int n = 2 * static_cast<std::uint8_t>(request[5]);
    QByteArray data = QByteArray::fromStdString(input_.ConsumeBytesAsString(n));
    data.resize(n, '\0');
    return WithCrc(request.left(2) + QByteArray(1, static_cast<char>(n)) + data);
  }

  void React(const QByteArray& request) {
    qint64 at = clock_.now;
    const int events = input_.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < events; ++i) {
      // Up to past the TCP gap time-out and twice the answer time-out.
      at += input_.ConsumeIntegralInRange(0, 3200);
      switch (input_.ConsumeIntegralInRange(0, 8)) {
        case 0:
          Deliver(at, GoodAnswer(request));
          break;
        case 1: {  // the good answer, possibly of another meter or to another function
          QByteArray answer = GoodAnswer(request).chopped(2);
          if (answer.size() >= 2) {
            answer[0] = static_cast<char>(input_.ConsumeIntegral<std::uint8_t>());
            answer[1] = static_cast<char>(input_.ConsumeIntegral<std::uint8_t>());
          }
          Deliver(at, WithCrc(answer));
          break;
        }
        case 2: {  // a refusal, of the meter asked or of another, to this function or another
          QByteArray refusal(3, '\0');
          refusal[0] = input_.ConsumeBool() && !request.isEmpty()
                           ? request[0]
                           : static_cast<char>(input_.ConsumeIntegral<std::uint8_t>());
          refusal[1] = input_.ConsumeBool() && request.size() > 1
                           ? static_cast<char>(request[1] | 0x80)
                           : static_cast<char>(input_.ConsumeIntegral<std::uint8_t>());
          refusal[2] = static_cast<char>(input_.ConsumeIntegral<std::uint8_t>());
          Deliver(at, WithCrc(refusal));
          break;
        }
        case 3:  // any bytes with a good CRC
          Deliver(at, WithCrc(QByteArray::fromStdString(
                          input_.ConsumeBytesAsString(input_.ConsumeIntegralInRange(0, 40)))));
          break;
        case 4:  // noise
          Deliver(at, QByteArray::fromStdString(
                          input_.ConsumeBytesAsString(input_.ConsumeIntegralInRange(1, 40))));
          break;
        case 5:  // the line echoes the request
          Deliver(at, request);
          break;
        case 6:
          Deliver(at, QByteArray(input_.ConsumeIntegralInRange(1, 4), '\xFF'));
          break;
        case 7: {  // the good answer byte by byte, with gaps
          const QByteArray answer = GoodAnswer(request);
          const int gap = input_.ConsumeIntegralInRange(0, 200);
          for (const char byte : answer) Deliver(at += gap, OneByte(byte));
          break;
        }
        case 8:
          if (input_.ConsumeBool()) {
            line_.CloseAt(at);
          } else {  // more than an answer may hold
            Deliver(at, QByteArray(input_.ConsumeIntegralInRange(250, 320),
                                   static_cast<char>(input_.ConsumeIntegral<std::uint8_t>())));
          }
          break;
      }
    }
  }

  FuzzedDataProvider& input_;
  VirtualClock& clock_;
  Timeline& line_;
};

bool MayBeGiven(ResultCode code) {
  switch (code) {
    case ERR_OK:
    case ERR_NO_ANSWER:
    case ERR_CRC:
    case ERR_BAD_ANSWER:
    case ERR_PORT_NOT_OPEN:
    case ERR_PORT_READ:
    case ERR_RX_OVERFLOW:
    case ERR_TCP_START:
    case ERR_TCP_SOCKET:
      return true;
    default:
      return IsRefusal(code) || IsSystemError(code);
  }
}

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (const int value : values) bytes.append(static_cast<char>(value));
  return bytes;
}

void CheckRegisterExchange(ResultCode code, const QByteArray& stream, std::uint8_t address,
                           std::uint8_t function) {
  Require(MayBeGiven(code), "a code the transport never gives", QString::number(code));
  if (IsRefusal(code))
    Require(stream.contains(WithCrc(Bytes({address, function | 0x80, code - ERR_ANS_UNKNOWN}))),
            "a refusal that the addressed meter did not send for this function");
}

void Read(TModBusdrv& bus, FarEnd& far, FuzzedDataProvider& input) {
  const std::uint8_t function = input.ConsumeBool() ? 3 : 4;
  const auto address = input.ConsumeIntegral<std::uint8_t>();
  const auto first = input.ConsumeIntegral<std::uint16_t>();
  const auto asked = static_cast<std::uint16_t>(input.ConsumeIntegralInRange(1, 125));
  std::uint16_t count = asked;
  const qsizetype before = far.Stream().size();
  const QByteArray untouched("untouched");
  QByteArray data = untouched;
  const ResultCode code = function == 3 ? bus.ReadHoldingRegisters(address, first, count, data)
                                        : bus.ReadInputRegisters(address, first, count, data);
  const QByteArray stream = far.Stream().mid(before);
  CheckRegisterExchange(code, stream, address, function);
  if (code != ERR_OK) {
    Require(count == asked && data == untouched, "a failed read changed the caller's data");
    return;
  }
  Require(count == data.size(), "the count is not the number of data bytes");
  const QByteArray frame = WithCrc(Bytes({address, function, count}) + data);
  Require(stream.contains(frame), "a read that succeeded without the addressed meter's answer",
          QString::fromLatin1(frame.toHex(' ')));
}

void Write(TModBusdrv& bus, FarEnd& far, FuzzedDataProvider& input) {
  const auto address = input.ConsumeIntegral<std::uint8_t>();
  const auto first = input.ConsumeIntegral<std::uint16_t>();
  const auto count = static_cast<std::uint16_t>(input.ConsumeIntegralInRange(1, 127));
  QByteArray data = QByteArray::fromStdString(input.ConsumeBytesAsString(2 * count));
  data.resize(2 * count, '\0');
  const qsizetype before = far.Stream().size();
  const ResultCode code = bus.WriteMultipleRegisters(address, first, count, data);
  const QByteArray stream = far.Stream().mid(before);
  CheckRegisterExchange(code, stream, address, 16);
  if (code == ERR_OK)
    Require(stream.contains(WithCrc(Bytes({address, 16, first >> 8, first & 0xFF, 0, count}))),
            "a write that succeeded without the addressed meter's answer");
}

void Text(TModBusdrv& bus, FarEnd& far, FuzzedDataProvider& input) {
  far.textRequests = true;
  const qsizetype before = far.Stream().size();
  const ResultCode code =
      input.ConsumeBool() ? bus.ExchangeText(QByteArray::fromStdString(
                                input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 300))))
                          : bus.ReceiveText();
  far.textRequests = false;
  Require(MayBeGiven(code) && code != ERR_CRC && code != ERR_BAD_ANSWER && !IsRefusal(code),
          "a code the text exchange never gives", QString::number(code));
  const QByteArray& answer = bus.AnswerText();
  Require(answer.size() <= 255, "a text answer longer than 255 characters");
  Require(far.Stream().mid(before).contains(answer), "a text answer that did not come");
  if (code == ERR_OK) Require(!answer.isEmpty(), "an empty text answer taken");
  const QByteArray trimmed = TModBusdrv::TrimLineBreaks(answer);
  Require(answer.contains(trimmed), "trimming added to the text");
  Require(trimmed.isEmpty() || (!QByteArray("\r\n").contains(trimmed.front()) &&
                                !QByteArray("\r\n").contains(trimmed.back())),
          "a line break left at an end of the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  VirtualClock clock;
  auto serialPort = std::make_unique<MemorySerialPort>(clock);
  auto gatewayLine = std::make_unique<MemoryGateway>(clock);
  MemorySerialPort& serial = *serialPort;
  MemoryGateway& gateway = *gatewayLine;
  ChannelLog log(orbik::fuzz::ScratchFolder());
  TModBusdrv bus(log, std::move(serialPort), std::move(gatewayLine),
                 std::make_unique<VirtualWaits>(clock));

  const bool tcp = input.ConsumeBool();
  ChannelSettings& settings = bus.Settings;
  if (tcp) {
    settings.TcpHost = input.ConsumeIntegralInRange(0, 15) == 0 ? "127.0.0.256" : "127.0.0.1";
    settings.TcpPort = 4001;
    gateway.onConnect = [&input] {
      MemoryGateway::Outcome outcome;
      switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0:
          outcome.accepted = false;
          break;
        case 1:
          outcome.never = true;
          break;
        case 2:
          outcome.failsAtOnce = true;
          break;
        default:
          break;
      }
      outcome.afterMs = input.ConsumeIntegralInRange(0, 2000);
      return outcome;
    };
    if (input.ConsumeIntegralInRange(0, 7) == 0)
      gateway.disconnectMs.reset();
    else
      gateway.disconnectMs = input.ConsumeIntegralInRange(0, 3);
  } else {
    settings.PortName = QStringLiteral("ttyS0");
    settings.BaudRate = 19200;
    if (input.ConsumeIntegralInRange(0, 31) == 0)
      serial.openResult = SerialPort::OpenResult::OpenFailed;
    if (input.ConsumeIntegralInRange(0, 31) == 0)
      serial.writeError = input.ConsumeIntegralInRange(1, 200);
  }
  settings.EchoMode = input.ConsumeBool();
  settings.GlobalTimeOut = 1500;
  settings.LocalTimeOut = tcp ? 3000 : 150;
  settings.AnswerPause = settings.EchoMode ? 250 : 50;
  settings.Retries = input.ConsumeIntegralInRange(1, 3);

  FarEnd far(input, clock, tcp ? gateway.timeline : serial.timeline);
  const int operations = input.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < operations; ++i) {
    switch (input.ConsumeIntegralInRange(0, 2)) {
      case 0:
        Read(bus, far, input);
        break;
      case 1:
        Write(bus, far, input);
        break;
      case 2:
        Text(bus, far, input);
        break;
    }
  }
  bus.CloseChannel();
  Require(bus.Kind() == TModBusdrv::ChannelKind::Closed, "the channel stayed open after a close");
  orbik::fuzz::TrimLog(log);
  return 0;
}
