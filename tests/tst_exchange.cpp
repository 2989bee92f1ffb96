// The attempts of one request on an in-memory serial line with a clock of its own: which answer
// belongs to which request, and which answers are not the request's at all.
#include <QtTest>
#include <functional>
#include <memory>

#include "modbus/AnswerReader.h"
#include "modbus/Exchange.h"
#include "modbus/ModbusRequest.h"
#include "modbus/TransportChannel.h"
#include "sim/MeterLine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryLines.h"

using namespace orbik;

namespace {

constexpr int kGlobalMs = 1500;

// The exchange and what it stands on, over an in-memory serial port.
class Parts {
 public:
  Parts() {
    auto port = std::make_unique<MemorySerialPort>(clock);
    serial = port.get();
    settings.PortName = QStringLiteral("ttyS0");
    settings.BaudRate = 19200;
    settings.GlobalTimeOut = kGlobalMs;
    settings.LocalTimeOut = 150;
    settings.AnswerPause = 50;
    settings.Retries = 3;
    settings.ShowLog = 1;
    channel = std::make_unique<TransportChannel>(capture.Log(), settings, std::move(port),
                                                 std::make_unique<MemoryGateway>(clock), waits);
    reader = std::make_unique<AnswerReader>(waits, capture.Log(), settings);
    exchange = std::make_unique<Exchange>(*channel, *reader, waits, capture.Log(), settings);
  }

  // The meter's reaction to every request it hears: the answer without its CRC, and after how
  // long it comes; an empty answer: silence.
  void Meter(
      std::function<std::pair<QByteArray, int>(const QByteArray& request, int heard)> react) {
    serial->timeline.onWrite = [this, react](const QByteArray& request) {
      const auto [answer, afterMs] = react(request, ++heard);
      if (!answer.isEmpty())
        serial->timeline.Deliver(clock.now + afterMs, sim::MeterLine::WithCrc(answer));
    };
  }

  // Reads one register of meter 1; its value, or -1 with `code` set.
  int Read(std::uint16_t reg, ResultCode* code = nullptr) {
    const ResultCode result = exchange->Run(ModbusRequest::Read(3, 1, reg, 1));
    if (code) *code = result;
    if (result != ERR_OK) return -1;
    return reader->Frame()[3] * 256 + reader->Frame()[4];
  }

  VirtualClock clock;
  VirtualWaits waits{clock};
  LogCapture capture;
  ChannelSettings settings;
  MemorySerialPort* serial = nullptr;
  std::unique_ptr<TransportChannel> channel;
  std::unique_ptr<AnswerReader> reader;
  std::unique_ptr<Exchange> exchange;
  int heard = 0;
};

// The answer of meter 1 to a read of one register that holds `value`.
QByteArray ValueAnswer(int value) {
  return QByteArray::fromHex("010302") + QByteArray(1, char(value >> 8)) +
         QByteArray(1, char(value & 0xFF));
}

int RegisterOf(const QByteArray& request) {
  return static_cast<std::uint8_t>(request[2]) * 256 + static_cast<std::uint8_t>(request[3]);
}

}  // namespace

class TestExchange : public QObject {
  Q_OBJECT

 private slots:
  // The meter holds each register's number as its value. Register 5 is read with no answer to
  // the first two attempts and a late one to the third; the read of register 6 that follows gets
  // register 6's value or fails, never register 5's.
  void lateAnswerAfterSilentAttempts_data() {
    QTest::addColumn<int>("lateMs");  // after the third attempt's time-out
    QTest::newRow("in the pause before the next request") << 50;
    QTest::newRow("before the next request's own answer") << 150;
    QTest::newRow("late in the owed time") << kGlobalMs - 100;
  }
  void lateAnswerAfterSilentAttempts() {
    QFETCH(int, lateMs);
    Parts parts;
    parts.Meter([&](const QByteArray& request, int heard) -> std::pair<QByteArray, int> {
      const int reg = RegisterOf(request);
      if (reg != 5) return {ValueAnswer(reg), 200};
      if (heard < 3) return {};
      return {ValueAnswer(reg), kGlobalMs + lateMs};
    });
    ResultCode code = ERR_OK;
    QCOMPARE(parts.Read(5, &code), -1);
    QCOMPARE(code, ResultCode{ERR_NO_ANSWER});
    const int next = parts.Read(6, &code);
    QVERIFY2(next == 6 || (next == -1 && code != ERR_OK), qPrintable(QString::number(next)));
  }

  // An answer of the meter asked that does not fit the request is not its answer: each attempt
  // fails as one with a foreign answer does, and the request is asked again.
  void answersThatDoNotFit_data() {
    QTest::addColumn<bool>("write");         // a write of 0707 to register 5, else a read of it
    QTest::addColumn<QByteArray>("answer");  // without its CRC
    QTest::addColumn<ResultCode>("expected");
    QTest::addColumn<int>("attempts");
    QTest::newRow("read: its own answer")
        << false << QByteArray::fromHex("0103020005") << ResultCode{ERR_OK} << 1;
    // The meter decides a read's length: a whole block, whatever count was asked.
    QTest::newRow("read: a block longer than asked")
        << false << QByteArray::fromHex("01030400050006") << ResultCode{ERR_OK} << 1;
    // Cut short after its count, and its CRC over what came matches all the same.
    QTest::newRow("read: fewer bytes than it counts")
        << false << QByteArray::fromHex("0103040005") << ResultCode{ERR_BAD_ANSWER} << 3;
    QTest::newRow("write: its own echo")
        << true << QByteArray::fromHex("011000050001") << ResultCode{ERR_OK} << 1;
    QTest::newRow("write: another register echoed")
        << true << QByteArray::fromHex("011000060001") << ResultCode{ERR_BAD_ANSWER} << 3;
    QTest::newRow("write: another count echoed")
        << true << QByteArray::fromHex("011000050002") << ResultCode{ERR_BAD_ANSWER} << 3;
    QTest::newRow("write answered as a read")
        << true << QByteArray::fromHex("0103020005") << ResultCode{ERR_BAD_ANSWER} << 3;
  }
  void answersThatDoNotFit() {
    QFETCH(bool, write);
    QFETCH(QByteArray, answer);
    QFETCH(ResultCode, expected);
    QFETCH(int, attempts);
    Parts parts;
    parts.Meter([&](const QByteArray&, int) { return std::pair{answer, 20}; });
    const ModbusRequest request = write ? ModbusRequest::Write(1, 5, 1, QByteArray(2, '\x07'))
                                        : ModbusRequest::Read(3, 1, 5, 1);
    QCOMPARE(parts.exchange->Run(request), expected);
    QCOMPARE(int(parts.serial->timeline.Writes().size()), attempts);
  }
};

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
