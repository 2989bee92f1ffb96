// The transport on in-memory lines with a clock of their own: when each request goes out, how long
// each wait lasts, late answers, and gateways that close, refuse or come back. Every moment is
// exact to the millisecond, with no real waiting.
#include <QtTest>
#include <memory>

#include "app/ConnectionSetup.h"
#include "meters/Orbik307_drv.h"
#include "modbus/ModBus_Drv.h"
#include "sim/MeterLine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryLines.h"
#include "tests/support/RecordedMessages.h"

using namespace orbik;

namespace {

constexpr int kGlobalMs = 1500;
constexpr int kGapMs = 150;
constexpr int kAnswerPauseMs = 50;
constexpr int kPauseBeforeSendMs = 100;

// The answer of meter 1 to a read of one register that holds `value`.
QByteArray Answer(int value) {
  return sim::MeterLine::WithCrc(QByteArray::fromHex("010302") + QByteArray(1, char(value >> 8)) +
                                 QByteArray(1, char(value & 0xFF)));
}

// A transport over an in-memory serial port and gateway. The meter behind them moves on with every
// read, as a meter reading its records does: the n-th request it hears is answered with the value
// n.
class Bench {
 public:
  explicit Bench(bool tcp) {
    auto serialPort = std::make_unique<MemorySerialPort>(clock);
    auto gatewayLine = std::make_unique<MemoryGateway>(clock);
    auto virtualWaits = std::make_unique<VirtualWaits>(clock);
    serial = serialPort.get();
    gateway = gatewayLine.get();
    waits = virtualWaits.get();
    bus = std::make_unique<TModBusdrv>(capture.Log(), std::move(serialPort), std::move(gatewayLine),
                                       std::move(virtualWaits));
    auto& settings = bus->Settings;
    if (tcp) {
      settings.TcpHost = QStringLiteral("127.0.0.1");
      settings.TcpPort = 4001;
    } else {
      settings.PortName = QStringLiteral("ttyS0");
      settings.BaudRate = 19200;
    }
    settings.GlobalTimeOut = kGlobalMs;
    settings.LocalTimeOut = kGapMs;
    settings.AnswerPause = kAnswerPauseMs;
    settings.Retries = 3;
    settings.ShowLog = 1;
  }

  Timeline& Line() {
    return bus->Settings.TcpHost.isEmpty() ? serial->timeline : gateway->timeline;
  }

  // Every request is heard, and answered after `reactionMs`. The answers to the requests listed
  // in `late` come `lateMs` after the request instead; after those listed in `lost` the line goes
  // away 10 ms later, without an answer.
  void Meter(int reactionMs, QList<int> late = {}, int lateMs = 0, QList<int> lost = {}) {
    Line().onWrite = [this, reactionMs, late, lateMs, lost](const QByteArray&) {
      ++heard;
      if (lost.contains(heard)) {
        Line().CloseAt(clock.now + 10);
        return;
      }
      // A meter answers in order.
      lastAnswerMs =
          std::max(clock.now + (late.contains(heard) ? lateMs : reactionMs), lastAnswerMs);
      Line().Deliver(lastAnswerMs, Answer(heard));
    };
  }

  // Reads one register; the value, or -1 with `code` set.
  int Read(std::uint16_t reg, ResultCode* code = nullptr) {
    std::uint16_t count = 1;
    QByteArray data;
    const ResultCode result = bus->ReadHoldingRegisters(1, reg, count, data);
    if (code) *code = result;
    if (result != ERR_OK) return -1;
    return static_cast<std::uint8_t>(data[0]) * 256 + static_cast<std::uint8_t>(data[1]);
  }

  QList<qint64> WriteTimes() {
    QList<qint64> times;
    for (const Timeline::Write& write : Line().Writes()) times << write.atMs;
    return times;
  }

  VirtualClock clock;
  LogCapture capture;
  MemorySerialPort* serial = nullptr;
  MemoryGateway* gateway = nullptr;
  VirtualWaits* waits = nullptr;
  std::unique_ptr<TModBusdrv> bus;
  int heard = 0;
  qint64 lastAnswerMs = 0;
};

const QList<bool> kBothLines = {false, true};
const char* LineName(bool tcp) {
  return tcp ? "tcp" : "serial";
}

}  // namespace

class TestTransportInMemory : public QObject {
  Q_OBJECT

 private slots:
  void answerPauseFollowsAGoodAnswerOnly();
  void mBusPauseIsLonger();
  void leadingFfShortensTheWait_data();
  void leadingFfShortensTheWait();
  void lastEchoByteStartsTheAnswerTime_data();
  void lastEchoByteStartsTheAnswerTime();
  void lateAnswers_data();
  void lateAnswers();
  void staleAnswerIsNeverPairedWithAnotherRequest();
  void answerThatCameDuringAHeldUpWaitIsTaken();
  void gatewayFaults_data();
  void gatewayFaults();
  void unreachableGatewayIsGivenUpAfterTenSeconds();
  void gatewayThatCannotBeAskedFailsAtOnce();
  void closeThatNeverEndsIsCutAfterTenSeconds();
  void closeWithInputNobodyReadsIsCutAfterTenSeconds();
  void lostSerialPortIsOpenedAgain();
  void answersThatAreNotTheMetersOwn_data();
  void answersThatAreNotTheMetersOwn();
  void failedWriteKeepsTheSystemsNumberApart_data();
  void failedWriteKeepsTheSystemsNumberApart();
  void textExchange_data();
  void textExchange();
};

void TestTransportInMemory::answerPauseFollowsAGoodAnswerOnly() {
  Bench bench(false);
  // The first answer's CRC is spoilt; the second is good.
  bench.serial->timeline.onWrite = [&bench](const QByteArray&) {
    QByteArray answer = Answer(7);
    if (++bench.heard == 1) answer[answer.size() - 1] = char(~answer.back());
    bench.serial->timeline.Deliver(bench.clock.now + 30, answer);
  };
  QCOMPARE(bench.Read(5), 7);
  // The request goes out after the pause before sending; the retry follows the spoilt answer
  // with only that pause; the good answer is followed by the answer pause.
  QCOMPARE(bench.WriteTimes(), (QList<qint64>{kPauseBeforeSendMs, 130 + kPauseBeforeSendMs}));
  QCOMPARE(bench.clock.now, 230 + 30 + kAnswerPauseMs);
}

void TestTransportInMemory::mBusPauseIsLonger() {
  Bench bench(false);
  LogCapture log;
  RecordedMessages messages;
  ConnectionChoice choice;
  choice.PortName = QStringLiteral("ttyS0");
  choice.SpeedText = QStringLiteral("19200");
  choice.Echo = true;
  PrepareChannel(*bench.bus, log.Log(), choice);
  QVERIFY(OpenPreparedChannel(*bench.bus, log.Log(), messages, choice, false));
  bench.bus->Settings.EchoMode = true;
  // The line echoes the request at once; the meter answers 20 ms later.
  bench.serial->timeline.onWrite = [&bench](const QByteArray& request) {
    bench.serial->timeline.Deliver(bench.clock.now, request);
    bench.serial->timeline.Deliver(bench.clock.now + 20, Answer(3));
  };
  QCOMPARE(bench.Read(5), 3);
  QCOMPARE(bench.clock.now, kPauseBeforeSendMs + 20 + 250);
}

void TestTransportInMemory::leadingFfShortensTheWait_data() {
  QTest::addColumn<int>("answerAtMs");  // after the FF byte; 0 for none
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<qint64>("endMs");
  // After an FF byte the rest must come within the gap time-out, not the answer time-out.
  QTest::newRow("nothing after it") << 0 << ResultCode{ERR_NO_ANSWER} << qint64{130 + kGapMs};
  QTest::newRow("answer within the gap")
      << kGapMs - 1 << ResultCode{ERR_OK} << qint64{130 + kGapMs - 1 + kAnswerPauseMs};
  QTest::newRow("answer after the gap")
      << kGapMs + 1 << ResultCode{ERR_NO_ANSWER} << qint64{130 + kGapMs};
}

void TestTransportInMemory::leadingFfShortensTheWait() {
  QFETCH(int, answerAtMs);
  QFETCH(ResultCode, expected);
  QFETCH(qint64, endMs);
  Bench bench(false);
  bench.bus->Settings.Retries = 1;
  bench.serial->timeline.onWrite = [&](const QByteArray&) {
    bench.serial->timeline.Deliver(bench.clock.now + 30, QByteArray(1, '\xFF'));
    if (answerAtMs > 0)
      bench.serial->timeline.Deliver(bench.clock.now + 30 + answerAtMs, Answer(1));
  };
  ResultCode code = ERR_OK;
  bench.Read(5, &code);
  QCOMPARE(code, expected);
  QCOMPARE(bench.clock.now, endMs);
}

void TestTransportInMemory::lastEchoByteStartsTheAnswerTime_data() {
  QTest::addColumn<int>("echoGapMs");      // between the echoed bytes
  QTest::addColumn<int>("answerAfterMs");  // after the last echoed byte
  QTest::addColumn<ResultCode>("expected");
  QTest::newRow("answer just within the time-out") << 10 << kGlobalMs - 1 << ResultCode{ERR_OK};
  QTest::newRow("answer just after it") << 10 << kGlobalMs + 1 << ResultCode{ERR_NO_ANSWER};
  // Between echoed bytes only the gap time-out is allowed.
  QTest::newRow("echo with a long gap") << kGapMs + 1 << 10 << ResultCode{ERR_NO_ANSWER};
}

void TestTransportInMemory::lastEchoByteStartsTheAnswerTime() {
  QFETCH(int, echoGapMs);
  QFETCH(int, answerAfterMs);
  QFETCH(ResultCode, expected);
  Bench bench(false);
  bench.bus->Settings.EchoMode = true;
  bench.bus->Settings.Retries = 1;
  bench.serial->timeline.onWrite = [&](const QByteArray& request) {
    qint64 at = bench.clock.now;
    for (const char byte : request)
      bench.serial->timeline.Deliver(at += echoGapMs, QByteArray(1, byte));
    bench.serial->timeline.Deliver(at + answerAfterMs, Answer(1));
  };
  ResultCode code = ERR_OK;
  bench.Read(5, &code);
  QCOMPARE(code, expected);
}

void TestTransportInMemory::lateAnswers_data() {
  QTest::addColumn<bool>("tcp");
  QTest::addColumn<int>("lateMs");
  for (const bool tcp : kBothLines) {
    auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(LineName(tcp), name)));
    };
    row("within the time-out") << tcp << kGlobalMs - 100;
    // It comes in the pause before the retry: the retry is not sent.
    row("in the pause before the retry") << tcp << kGlobalMs + 50;
    // It comes after the retry went out: it is the first request's answer, and the meter's answer
    // to the retry is the next read's, which sends nothing.
    row("after the retry") << tcp << kGlobalMs + 1000;
    row("after two retries") << tcp << 2 * kGlobalMs + 400;
  }
}

void TestTransportInMemory::lateAnswers() {
  QFETCH(bool, tcp);
  QFETCH(int, lateMs);
  Bench bench(tcp);
  bench.Meter(20, {2}, lateMs);
  // Four reads of the same register, as the following reads of an archive are: each value the
  // meter sends is taken once, in order.
  QList<int> values;
  for (int i = 0; i < 4; ++i) values << bench.Read(5);
  QCOMPARE(values, (QList<int>{1, 2, 3, 4}));
  QCOMPARE(bench.heard, 4);
  QCOMPARE(bench.bus->InterruptedExchanges(), std::uint64_t{0});
}

void TestTransportInMemory::staleAnswerIsNeverPairedWithAnotherRequest() {
  Bench bench(false);
  bench.Meter(20, {1}, kGlobalMs + 1000);
  QCOMPARE(bench.Read(5), 1);
  // The meter's answer to the retry is still to come when another register is read: it is thrown
  // away, and the new request gets its own answer.
  QCOMPARE(bench.Read(6), 3);
  QCOMPARE(bench.capture.LinesStartingWith(QStringLiteral("<<")),
           QStringList({"<< нет ответа", "<<  01 03 02 00 01 79 84", "<<  01 03 02 00 02 39 85",
                        "<<  01 03 02 00 03 F8 45"}));
}

void TestTransportInMemory::answerThatCameDuringAHeldUpWaitIsTaken() {
  Bench bench(false);
  // The wait for the answer ends long after its deadline: the answer that came meanwhile is the
  // answer all the same.
  bench.serial->timeline.onWrite = [&](const QByteArray&) {
    bench.serial->timeline.Deliver(bench.clock.now + 20, Answer(9));
    bench.waits->heldUpUntilMs = bench.clock.now + 5000;
  };
  QCOMPARE(bench.Read(5), 9);
  QCOMPARE(bench.serial->timeline.Writes().size(), std::size_t{1});
}

void TestTransportInMemory::gatewayFaults_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("connects");
  QTest::addColumn<int>("interrupted");
  // The second request is heard, and the connection closes instead of the answer: the next
  // attempt connects again. The meter may have carried the request out: that is counted.
  QTest::newRow("closes instead of answering") << "close" << ResultCode{ERR_OK} << "" << 2 << 1;
  // A close between two exchanges loses nothing.
  QTest::newRow("closes after an answer") << "close after" << ResultCode{ERR_OK} << "" << 2 << 0;
  // A gateway that refuses connections for a while is back for the last attempt.
  QTest::newRow("restarts within the attempts") << "restart" << ResultCode{ERR_OK} << "" << 3 << 1;
  QTest::newRow("stays away") << "away" << ResultCode{ERR_TCP_SOCKET}
                              << "нет соединения с 127.0.0.1:4001: соединение отклонено" << 3 << 1;
}

void TestTransportInMemory::gatewayFaults() {
  QFETCH(QString, fault);
  QFETCH(ResultCode, expected);
  QFETCH(QString, text);
  QFETCH(int, connects);
  QFETCH(int, interrupted);
  Bench bench(true);
  if (fault == QLatin1String("close after")) {
    bench.Meter(20);
    QCOMPARE(bench.Read(5), 1);
    bench.gateway->timeline.CloseAt(bench.clock.now);
  } else {
    bench.Meter(20, {}, 0, {2});
    QCOMPARE(bench.Read(5), 1);
    const qint64 back = bench.clock.now + 1500;
    if (fault != QLatin1String("close"))
      bench.gateway->onConnect = [&bench, back, fault] {
        return MemoryGateway::Outcome{fault == QLatin1String("restart") && bench.clock.now >= back};
      };
  }
  ResultCode code = ERR_OK;
  const int value = bench.Read(5, &code);
  QCOMPARE(code, expected);
  if (expected == ERR_OK) QCOMPARE(value, bench.heard);
  QCOMPARE(bench.bus->FailureText(code), text.isEmpty() ? ResultText(code) : text);
  QCOMPARE(bench.gateway->connects, connects);
  QCOMPARE(bench.bus->InterruptedExchanges(), std::uint64_t(interrupted));
}

void TestTransportInMemory::unreachableGatewayIsGivenUpAfterTenSeconds() {
  Bench bench(true);
  bench.gateway->onConnect = [] { return MemoryGateway::Outcome{true, 0, true}; };
  QCOMPARE(bench.bus->OpenChannel(), ERR_TCP_SOCKET);
  QCOMPARE(bench.clock.now, 10000);
  QCOMPARE(bench.bus->FailureText(ERR_TCP_SOCKET),
           QStringLiteral("нет соединения с 127.0.0.1:4001: шлюз не отвечает"));
}

void TestTransportInMemory::lostSerialPortIsOpenedAgain() {
  Bench bench(false);
  // The adapter goes away with the second request out, and is back for the attempt after.
  bench.Meter(20, {}, 0, {2});
  QCOMPARE(bench.Read(5), 1);
  QCOMPARE(bench.Read(5), 3);
  QCOMPARE(bench.serial->openings, 2);
  QCOMPARE(bench.bus->InterruptedExchanges(), std::uint64_t{1});
  QCOMPARE(bench.capture.LinesStartingWith(QStringLiteral("открытие порта")),
           QStringList(2, QStringLiteral("открытие порта ttyS0 --> успешно")));
}

void TestTransportInMemory::gatewayThatCannotBeAskedFailsAtOnce() {
  Bench bench(true);
  bench.gateway->onConnect = [] { return MemoryGateway::Outcome{true, 0, false, true}; };
  QCOMPARE(bench.bus->OpenChannel(), ERR_TCP_START);
  QCOMPARE(bench.clock.now, 0);
  QCOMPARE(bench.bus->FailureText(ERR_TCP_START),
           QStringLiteral("нет соединения с 127.0.0.1:4001: сеть недоступна"));
}

void TestTransportInMemory::closeThatNeverEndsIsCutAfterTenSeconds() {
  Bench bench(true);
  bench.gateway->disconnectMs.reset();
  QCOMPARE(bench.bus->OpenChannel(), ERR_OK);
  bench.bus->CloseChannel();
  QCOMPARE(bench.clock.now, 10000);
  QCOMPARE(bench.gateway->ConnectionState(), GatewayConnection::State::Unconnected);
  QCOMPARE(bench.bus->Kind(), TModBusdrv::ChannelKind::Closed);
}

void TestTransportInMemory::closeWithInputNobodyReadsIsCutAfterTenSeconds() {
  Bench bench(true);
  bench.gateway->disconnectMs.reset();
  QCOMPARE(bench.bus->OpenChannel(), ERR_OK);
  // Bytes that came before the close are never read; they keep no wait awake.
  bench.gateway->timeline.Deliver(0, QByteArray::fromHex("0103"));
  bench.bus->CloseChannel();
  QCOMPARE(bench.clock.now, 10000);
  QCOMPARE(bench.gateway->ConnectionState(), GatewayConnection::State::Unconnected);
}

void TestTransportInMemory::answersThatAreNotTheMetersOwn_data() {
  QTest::addColumn<bool>("tcp");
  QTest::addColumn<bool>("write");         // the request: a write of register 5, else a read of it
  QTest::addColumn<QByteArray>("answer");  // without its CRC
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<int>("attempts");
  QTest::addColumn<QString>("text");
  for (const bool tcp : kBothLines) {
    auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(LineName(tcp), name)));
    };
    const QString bad = QStringLiteral("Неопознанный ответ");
    // A refusal counts only from the meter asked and for the function asked; any other answer
    // fails its attempt, and the next attempt asks again.
    row("refusal of another meter")
        << tcp << false << QByteArray::fromHex("028302") << ResultCode{ERR_BAD_ANSWER} << 3 << bad;
    row("refusal of another function")
        << tcp << false << QByteArray::fromHex("018402") << ResultCode{ERR_BAD_ANSWER} << 3 << bad;
    row("write refused by another meter")
        << tcp << true << QByteArray::fromHex("029002") << ResultCode{ERR_BAD_ANSWER} << 3 << bad;
    row("value of another meter") << tcp << false << QByteArray::fromHex("0203020007")
                                  << ResultCode{ERR_BAD_ANSWER} << 3 << bad;
    row("refusal of the meter asked")
        << tcp << false << QByteArray::fromHex("018302") << ResultCode{ERR_ANS_REGISTER} << 3
        << QStringLiteral("Ответ - неверный регистр");
    row("write refused by the meter asked")
        << tcp << true << QByteArray::fromHex("019007") << ResultCode{ERR_ANS_ACCESS} << 3
        << QStringLiteral("Ответ - доступ закрыт");
    // Exception 10 (gateway path unavailable) has no text in the table: it is named.
    row("refusal outside the table")
        << tcp << false << QByteArray::fromHex("01830A") << RefusalCode(10) << 3
        << QStringLiteral("Ответ - исключение 10");
    // The meter asked answers, but not what was asked: an answer to another request, so it is
    // asked again.
    row("write answer for another register") << tcp << true << QByteArray::fromHex("011000060001")
                                             << ResultCode{ERR_BAD_ANSWER} << 3 << bad;
  }
}

void TestTransportInMemory::answersThatAreNotTheMetersOwn() {
  QFETCH(bool, tcp);
  QFETCH(bool, write);
  QFETCH(QByteArray, answer);
  QFETCH(ResultCode, expected);
  QFETCH(int, attempts);
  QFETCH(QString, text);
  Bench bench(tcp);
  bench.Line().onWrite = [&](const QByteArray&) {
    bench.Line().Deliver(bench.clock.now + 20, sim::MeterLine::WithCrc(answer));
  };
  std::uint16_t count = 1;
  QByteArray data("untouched");
  const ResultCode code = write ? bench.bus->WriteMultipleRegisters(1, 5, 1, QByteArray(2, '\x07'))
                                : bench.bus->ReadHoldingRegisters(1, 5, count, data);
  QCOMPARE(code, expected);
  QCOMPARE(bench.WriteTimes().size(), attempts);
  QCOMPARE(bench.bus->FailureText(code), text);
  QCOMPARE(count, std::uint16_t{1});
  QCOMPARE(data, QByteArray("untouched"));
}

void TestTransportInMemory::failedWriteKeepsTheSystemsNumberApart_data() {
  QTest::addColumn<int>("error");
  // 32 would read as exception 2 ("Ответ - неверный регистр"), which the ОРБИК drivers take
  // for a meter without a model register; 40 as exception 10; 1 as a table entry.
  QTest::newRow("EPIPE") << int(EPIPE);
  QTest::newRow("ELOOP") << int(ELOOP);
  QTest::newRow("EPERM") << int(EPERM);
  QTest::newRow("EIO") << int(EIO);
}

void TestTransportInMemory::failedWriteKeepsTheSystemsNumberApart() {
  QFETCH(int, error);
  Bench bench(false);
  bench.serial->writeError = error;
  const ResultCode expected = SystemErrorCode(error);
  const QString text = QStringLiteral("Ошибка записи в порт ttyS0: %1").arg(SystemErrorText(error));
  RunTables tables;
  const bool stop = false;
  Orbik307Driver driver(DriverContext{*bench.bus, bench.capture.Log(), tables, stop});
  QCOMPARE(driver.Identify(), expected);
  QCOMPARE(bench.bus->FailureText(expected), text);
  QCOMPARE(ResultText(expected),
           QStringLiteral("ошибка %1 (%2)").arg(error).arg(SystemErrorText(error)));
  // The failed port is opened again for every attempt.
  QCOMPARE(bench.serial->openings, 3);
  QCOMPARE(bench.bus->ExchangeText("AT\r\n"), expected);
  QCOMPARE(bench.bus->FailureText(expected), text);
}

void TestTransportInMemory::textExchange_data() {
  QTest::addColumn<bool>("tcp");
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<int>("gapMs");  // between the answer's bytes
  QTest::addColumn<bool>("lost");  // the line goes away after the answer
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<QByteArray>("text");
  for (const bool tcp : kBothLines) {
    auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(LineName(tcp), name)));
    };
    row("OK") << tcp << QByteArray("\r\nOK\r\n") << 1 << false << ResultCode{ERR_OK}
              << QByteArray("\r\nOK\r\n");
    row("silence") << tcp << QByteArray() << 0 << false << ResultCode{ERR_NO_ANSWER}
                   << QByteArray();
    // The answer ends after 50 ms without a byte.
    row("a pause ends the answer")
        << tcp << QByteArray("OK") << 51 << false << ResultCode{ERR_OK} << QByteArray("O");
    row("at most 255 characters kept")
        << tcp << QByteArray(300, 'x') << 0 << false << ResultCode{ERR_OK} << QByteArray(255, 'x');
    row("more than 300 bytes") << tcp << QByteArray(301, 'x') << 0 << false
                               << ResultCode{ERR_RX_OVERFLOW} << QByteArray(255, 'x');
    row("line lost") << tcp << QByteArray("OK") << 0 << true
                     << ResultCode{tcp ? ERR_TCP_SOCKET : ERR_PORT_READ} << QByteArray("OK");
  }
}

void TestTransportInMemory::textExchange() {
  QFETCH(bool, tcp);
  QFETCH(QByteArray, answer);
  QFETCH(int, gapMs);
  QFETCH(bool, lost);
  QFETCH(ResultCode, expected);
  QFETCH(QByteArray, text);
  Bench bench(tcp);
  bench.Line().onWrite = [&](const QByteArray&) {
    qint64 at = bench.clock.now + 100;
    for (const char byte : answer) {
      bench.Line().Deliver(at, QByteArray(1, byte));
      at += gapMs;
    }
    if (lost) bench.Line().CloseAt(at);
  };
  QCOMPARE(bench.bus->ExchangeText("AT\r\n"), expected);
  QCOMPARE(bench.bus->AnswerText(), text);
  QCOMPARE(bench.Line().Writes().size(), std::size_t{1});
  QCOMPARE(bench.Line().Writes().front().bytes, QByteArray("AT\r\n"));
}

QTEST_GUILESS_MAIN(TestTransportInMemory)
#include "tst_transport_in_memory.moc"
