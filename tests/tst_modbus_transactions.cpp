// Modbus RTU transactions against the simulator as a separate process, over loopback TCP and over
// a pseudo-terminal: good exchanges with their exact log lines, every failure with its result
// code and its attempts, echoing lines, leading FF bytes and stray bytes after an answer.
#include <QtTest>

#include "modbus/ModBus_Drv.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

// The data functions repeat their rows for both kinds and put the kind before the row name, as in
// "tcp/holding". The string goes unchanged to Line::Start.
const QStringList kLines = {QStringLiteral("tcp"), QStringLiteral("pty")};

// Time-outs for exchanges that are meant to succeed: generous for a busy machine.
constexpr int kPatientMs = 3000;
// Time-outs for exchanges that are meant to fail by silence: short, to keep the test quick;
// answers that do come arrive within milliseconds.
constexpr int kFailingGlobalMs = 600;
// Must stay below the 900 ms of the "slow answer within the time-out" row: that row shows that the
// wait for the first byte is not cut short by the gap between bytes.
constexpr int kGapMs = 300;

// QByteArray::fromHex skips characters that are not hex digits, so spaces are harmless, but a
// mistyped digit shortens or shifts the bytes without any error.
QByteArray Hex(const char* text) {
  return QByteArray::fromHex(text);
}

// A driver with its log and a simulator on the chosen line.
class Line {
 public:
  // The driver takes its log from `capture`, which therefore has to be constructed before `bus`.
  Line() : bus(capture.Log()) {}

  // Starts the simulator, then points the driver at it and sets the common settings. On false the
  // settings have not been touched and the reason is in sim.Error(). A test that needs other
  // settings must change them after this call, because it overwrites them. The argument list is
  // taken by value, so the caller's rules stay as they were.
  bool Start(const QString& kind, QStringList simArguments) {
    simArguments << QStringLiteral("--generic");
    // Any kind other than "tcp" selects the pseudo-terminal, so a misspelt kind does not fail
    // here.
    if (kind == QLatin1String("tcp"))
      simArguments << QStringLiteral("--tcp") << QStringLiteral("0");
    else
      simArguments << QStringLiteral("--pty");
    if (!sim.Start(simArguments)) return false;
    // Called only once the simulator has started, and before the assignments below, so that the
    // values set here are the ones that hold.
    sim.ApplyTo(bus.Settings);
    bus.Settings.BaudRate = 115200;
    bus.Settings.GlobalTimeOut = kPatientMs;
    bus.Settings.LocalTimeOut = kGapMs;
    bus.Settings.AnswerPause = 0;
    // This is the total number of attempts, not the repeats after the first: rows with 3 expect
    // three sent frames under constant silence.
    bus.Settings.Retries = 3;
    // Sent() and Received() are read from the log, so the tests count attempts and compare frames
    // through it.
    bus.Settings.ShowLog = 1;
    return true;
  }

  // Each attempt logs its request once, so the size of this list is the number of attempts made.
  QStringList Sent() const { return capture.LinesStartingWith(QStringLiteral(">>")); }
  // A silent attempt also has its line here, "<< нет ответа"; an attempt that overflows the
  // receive buffer has none.
  QStringList Received() const { return capture.LinesStartingWith(QStringLiteral("<<")); }

  // The order of these members matters: `capture` is built before the driver that logs to it and
  // destroyed after it, and the simulator, declared last, is destroyed first.
  LogCapture capture;
  TModBusdrv bus;
  SimProcess sim;
};

}  // namespace

// QtTest runs each test once per row of the matching _data slot. Each run builds its own Line and
// so its own simulator process, which makes a rule such as "times=1" start counting afresh for
// every row.
class TestModbusTransactions : public QObject {
  Q_OBJECT

 private slots:
  void goodReads_data();
  void goodReads();
  void goodWrite_data();
  void goodWrite();
  void failures_data();
  void failures();
  void writeAnswerChecked_data();
  void writeAnswerChecked();
  void writeOutsideTheFrameIsRefused();
  void echo_data();
  void echo();
  void strayBytesAfterAnAnswerAreDrained_data();
  void strayBytesAfterAnAnswerAreDrained();
};

// `count` is in registers and `expectedCount` in bytes, since the driver returns the answer's byte
// count through the same variable. An empty `expectedLog` leaves the log text uncompared.
void TestModbusTransactions::goodReads_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("function");
  QTest::addColumn<int>("address");
  QTest::addColumn<int>("first");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("expectedCount");
  QTest::addColumn<QByteArray>("expectedData");
  QTest::addColumn<QStringList>("expectedLog");

  QByteArray many;
  // The simulator answers each register with its own number, high byte first. Registers 65500 to
  // 65535 give the first 36 values; then r = 65536 becomes 0 and the remaining 89 values run from
  // 0 to 88, 250 bytes in all.
  for (int r = 65500; r < 65500 + 125; ++r) {
    many.append(static_cast<char>((r & 0xFFFF) >> 8));
    many.append(static_cast<char>(r & 0xFF));
  }
  for (const QString& line : kLines) {
    auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(line + "/" + name));
    };
    // Register 1800 is 0x0708, hence 07 08 both as the address in the request and as the value in
    // the answer. The last two bytes of each frame are the CRC, low byte first.
    row("holding") << line << QStringList() << 3 << 1 << 1800 << 1 << 2 << Hex("0708")
                   << QStringList{">>  01 03 07 08 00 01 04 BC", "<<  01 03 02 07 08 BB B2"};
    row("input") << line << QStringList() << 4 << 0x11 << 0xFFFE << 2 << 4 << Hex("FFFEFFFF")
                 << QStringList{">>  11 04 FF FE 00 02 22 BF", "<<  11 04 04 FF FE FF FF BA 11"};
    // The largest answer a meter may give, wrapping past register 65535.
    row("125 registers") << line << QStringList() << 3 << 250 << 65500 << 125 << 250 << many
                         << QStringList();
    // Leading FF bytes are dropped and not shown.
    row("leading FF") << line << QStringList{"--rule", "ff=5"} << 3 << 1 << 1800 << 1 << 2
                      << Hex("0708")
                      << QStringList{">>  01 03 07 08 00 01 04 BC", "<<  01 03 02 07 08 BB B2"};
    // The byte count need not match the request; the caller learns it from `count`.
    row("byte count 6 for 1 register") << line << QStringList{"--rule", "count=6"} << 3 << 1 << 1800
                                       << 1 << 6 << Hex("070800000000") << QStringList();
    // 255 is the most a one-byte count can hold. The whole answer is then 3 + 255 + 2 = 260 bytes,
    // still within the 300 that the overflow row in failures_data goes past.
    row("byte count 255") << line << QStringList{"--rule", "count=255"} << 4 << 1 << 0 << 1 << 255
                          << (Hex("0000") + QByteArray(253, '\0')) << QStringList();
    // An answer without data is still a success, and it must empty the caller's buffer.
    row("byte count 0") << line << QStringList{"--rule", "count=0"} << 3 << 1 << 0 << 1 << 0
                        << QByteArray() << QStringList();
  }
}

void TestModbusTransactions::goodReads() {
  QFETCH(QString, line);
  QFETCH(QStringList, rules);
  QFETCH(int, function);
  QFETCH(int, address);
  QFETCH(int, first);
  QFETCH(int, count);
  QFETCH(int, expectedCount);
  QFETCH(QByteArray, expectedData);
  QFETCH(QStringList, expectedLog);

  Line l;
  QVERIFY2(l.Start(line, rules), qPrintable(l.sim.Error()));
  auto n = static_cast<std::uint16_t>(count);
  // Filled beforehand to show that a good read replaces the buffer's contents and does not append
  // to them.
  QByteArray data("left over from before");
  const auto reg = static_cast<std::uint16_t>(first);
  const auto meter = static_cast<std::uint8_t>(address);
  const ResultCode code = function == 3 ? l.bus.ReadHoldingRegisters(meter, reg, n, data)
                                        : l.bus.ReadInputRegisters(meter, reg, n, data);
  QCOMPARE(code, ERR_OK);
  QCOMPARE(int(n), expectedCount);
  QCOMPARE(data, expectedData);
  // Three attempts are allowed, so a success that needed a retry would pass the checks above and
  // be caught only here.
  QCOMPARE(l.Sent().size(), 1);
  QCOMPARE(l.Received().size(), 1);
  if (!expectedLog.isEmpty()) QCOMPARE(l.Sent() + l.Received(), expectedLog);
}

void TestModbusTransactions::goodWrite_data() {
  QTest::addColumn<QString>("line");
  for (const QString& line : kLines) QTest::newRow(qPrintable(line)) << line;
}

void TestModbusTransactions::goodWrite() {
  QFETCH(QString, line);
  Line l;
  QVERIFY2(l.Start(line, {}), qPrintable(l.sim.Error()));
  // Only the registers given are sent, even when the caller's buffer holds more.
  QCOMPARE(l.bus.WriteMultipleRegisters(1, 5, 2, Hex("DEADBEEF0102")), ERR_OK);
  // Two registers make a byte count of 04, so DE AD BE EF goes out and the trailing 01 02 of the
  // buffer does not.
  QCOMPARE(l.Sent(), QStringList{">>  01 10 00 05 00 02 04 DE AD BE EF A8 75"});
  QCOMPARE(l.Received(), QStringList{"<<  01 10 00 05 00 02 51 C9"});
}

// Every row reads register 1800 of meter 1, whose full answer is the seven bytes 01 03 02 07 08 BB
// B2. The rule spoils that answer, and the row gives the result code, the number of attempts and
// the last received line.
void TestModbusTransactions::failures_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("retries");
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<int>("attempts");
  QTest::addColumn<QString>("answerLine");  // each "<<" line; empty: none is written

  for (const QString& line : kLines) {
    auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(line + "/" + name));
    };
    auto rule = [](const char* text) { return QStringList{"--rule", text}; };
    row("silence") << line << rule("silence") << 3 << ResultCode{ERR_NO_ANSWER} << 3
                   << "<< нет ответа";
    // The first byte is awaited for the response time-out, not the gap between bytes.
    row("answer later than the time-out")
        << line << rule("slow=1500") << 1 << ResultCode{ERR_NO_ANSWER} << 1 << "<< нет ответа";
    row("slow answer within the time-out")
        << line << rule("slow=900") << 1 << ResultCode{ERR_OK} << 1 << "<<  01 03 02 07 08 BB B2";
    // Four of the seven bytes count as no answer, although the log shows them; six bytes get as
    // far as the CRC check.
    row("cut to 4 bytes") << line << rule("short=4") << 2 << ResultCode{ERR_NO_ANSWER} << 2
                          << "<<  01 03 02 07";
    row("cut to 6 bytes") << line << rule("short=6") << 2 << ResultCode{ERR_CRC} << 2
                          << "<<  01 03 02 07 08 BB";
    row("wrong CRC") << line << rule("badcrc") << 2 << ResultCode{ERR_CRC} << 2
                     << "<<  01 03 02 07 08 BB 4D";
    // An exception answer carries the function with its high bit set, 03 becoming 83, then the
    // exception code. It is retried like any other failure.
    row("exception 2, three attempts") << line << rule("exception=2") << 3
                                       << ResultCode{ERR_ANS_REGISTER} << 3 << "<<  01 83 02 C0 F1";
    // Exceptions 5 and 9 come back as 30 plus the code: 35 here and 39 below.
    row("exception 5") << line << rule("exception=5") << 1 << ResultCode{35} << 1
                       << "<<  01 83 05 81 33";
    row("exception 0") << line << rule("exception=0") << 1 << ResultCode{ERR_ANS_UNKNOWN} << 1
                       << "";
    row("exception 9") << line << rule("exception=9") << 1 << ResultCode{39} << 1 << "";
    // An answer that is not the addressed meter's to this function fails its attempt only.
    row("another address, each attempt")
        << line << rule("address=2") << 3 << ResultCode{ERR_BAD_ANSWER} << 3
        << "<<  02 03 02 07 08 FF B2";
    row("another function, each attempt")
        << line << rule("function=4") << 3 << ResultCode{ERR_BAD_ANSWER} << 3
        << "<<  01 04 02 07 08 BA C6";
    // The rule spoils only the first answer, so the second attempt succeeds and the third is never
    // made.
    row("another address, then the right one")
        << line << rule("address=2,times=1") << 3 << ResultCode{ERR_OK} << 2
        << "<<  01 03 02 07 08 BB B2";
    row("overflow past 300 bytes")
        << line << rule("garbage=400") << 2 << ResultCode{ERR_RX_OVERFLOW} << 2 << "";
    row("noise ended by silence") << line << rule("garbage=40") << 1 << ResultCode{ERR_CRC} << 1
                                  << "";
    // A failure of the first attempt only: the retry succeeds.
    row("retry after silence") << line << rule("silence,times=1") << 3 << ResultCode{ERR_OK} << 2
                               << "";
    // Two spoilt answers leave just the last of the three attempts to succeed.
    row("retry after exception") << line << rule("exception=6,times=2") << 3 << ResultCode{ERR_OK}
                                 << 3 << "";
    // Rules chosen by address or register leave other requests alone.
    row("rule for another meter") << line << rule("silence,addr=9") << 3 << ResultCode{ERR_OK} << 1
                                  << "<<  01 03 02 07 08 BB B2";
    row("rule for the register read") << line << rule("silence,reg=1800") << 1
                                      << ResultCode{ERR_NO_ANSWER} << 1 << "<< нет ответа";
    row("rule for another register") << line << rule("silence,reg=1801") << 1 << ResultCode{ERR_OK}
                                     << 1 << "<<  01 03 02 07 08 BB B2";
  }
}

void TestModbusTransactions::failures() {
  QFETCH(QString, line);
  QFETCH(QStringList, rules);
  QFETCH(int, retries);
  QFETCH(ResultCode, expected);
  QFETCH(int, attempts);
  QFETCH(QString, answerLine);

  Line l;
  QVERIFY2(l.Start(line, rules), qPrintable(l.sim.Error()));
  l.bus.Settings.Retries = retries;
  // Rows that succeed keep the 3000 ms: the answer delayed by 900 ms would be lost with 600. The
  // price is that "retry after silence" waits out the long time-out once.
  if (expected != ERR_OK) l.bus.Settings.GlobalTimeOut = kFailingGlobalMs;
  std::uint16_t count = 1;
  QByteArray data("untouched");
  QCOMPARE(l.bus.ReadHoldingRegisters(1, 1800, count, data), expected);
  const QStringList sent = l.Sent();
  QCOMPARE(sent.size(), attempts);
  for (const QString& frame : sent) QCOMPARE(frame, QStringLiteral(">>  01 03 07 08 00 01 04 BC"));
  const QStringList received = l.Received();
  // Overflowing attempts write no received line, so only the sent frames show how many there were.
  if (expected == ERR_RX_OVERFLOW) {
    QVERIFY(received.isEmpty());
  } else {
    QCOMPARE(received.size(), attempts);
    // Only the last line is compared, because earlier attempts may have failed differently. An
    // empty `answerLine` skips the text but not the count above.
    if (!answerLine.isEmpty()) QCOMPARE(received.back(), answerLine);
  }
  if (expected == ERR_OK) {
    QCOMPARE(count, std::uint16_t(2));
    QCOMPARE(data, Hex("0708"));
  } else {
    // A failed read must leave both the count and the buffer as the caller passed them.
    QCOMPARE(count, std::uint16_t(1));
    QCOMPARE(data, QByteArray("untouched"));
  }
}

void TestModbusTransactions::writeAnswerChecked_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<int>("attempts");
  for (const QString& line : kLines) {
    auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(line + "/" + name));
    };
    row("exception") << line << QStringList{"--rule", "exception=7"} << ResultCode{ERR_ANS_ACCESS}
                     << 2;
    // Not the addressed meter's answer to this function: each attempt fails.
    row("another address") << line << QStringList{"--rule", "address=3"}
                           << ResultCode{ERR_BAD_ANSWER} << 2;
    // 17 is 0x11, one more than 0x10, the function of the write request.
    row("another function") << line << QStringList{"--rule", "function=17"}
                            << ResultCode{ERR_BAD_ANSWER} << 2;
    row("silence") << line << QStringList{"--rule", "silence"} << ResultCode{ERR_NO_ANSWER} << 2;
  }
}

void TestModbusTransactions::writeAnswerChecked() {
  QFETCH(QString, line);
  QFETCH(QStringList, rules);
  QFETCH(ResultCode, expected);
  QFETCH(int, attempts);
  Line l;
  QVERIFY2(l.Start(line, rules), qPrintable(l.sim.Error()));
  l.bus.Settings.Retries = 2;
  // Every row here ends in failure, so the short time-out applies to all.
  l.bus.Settings.GlobalTimeOut = kFailingGlobalMs;
  QCOMPARE(l.bus.WriteMultipleRegisters(1, 5, 1, Hex("0102")), expected);
  QCOMPARE(l.Sent().size(), attempts);
}

void TestModbusTransactions::writeOutsideTheFrameIsRefused() {
  // Counts the request frame cannot carry, and data shorter than the count, are refused before
  // anything is sent or the caller's buffer is read past its end.
  Line l;
  QVERIFY2(l.Start(QStringLiteral("tcp"), {}), qPrintable(l.sim.Error()));
  QCOMPARE(l.bus.WriteMultipleRegisters(1, 0, 0, QByteArray()), ERR_BAD_PARAM);
  // The buffer is long enough, so only the count can be refused: 128 registers need 256 bytes,
  // more than the one-byte count can state. 127 registers need 254 and are accepted below.
  QCOMPARE(l.bus.WriteMultipleRegisters(1, 0, 128, QByteArray(256, 'x')), ERR_BAD_PARAM);
  QCOMPARE(l.bus.WriteMultipleRegisters(1, 0, 3, Hex("0102")), ERR_BAD_PARAM);
  // Checked before the good write that follows, which logs a frame of its own.
  QVERIFY(l.Sent().isEmpty());
  QCOMPARE(l.bus.WriteMultipleRegisters(1, 0, 127, QByteArray(254, '\x11')), ERR_OK);
}

// The request is 8 bytes and the answer 7, so on a quiet line echo mode swallows the whole answer.
// Without echo mode on an echoing line, a byte count of 07 makes the expected frame 3 + 7 + 2 = 12
// bytes: the 8 of the echo and the first 4 of the answer.
void TestModbusTransactions::echo_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("lineEchoes");
  QTest::addColumn<bool>("echoMode");
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<QString>("answerLine");
  for (const QString& line : kLines) {
    auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(line + "/" + name));
    };
    row("echoing line, echo mode")
        << line << true << true << ResultCode{ERR_OK} << "<<  01 03 02 07 08 BB B2";
    // The real answer's bytes are taken for the echo: nothing is left of it.
    row("quiet line, echo mode") << line << false << true << ResultCode{ERR_NO_ANSWER}
                                 << "<< нет ответа";
    // The echo is taken for the answer: 01 03, then 07 as the byte count.
    row("echoing line, no echo mode") << line << true << false << ResultCode{ERR_CRC}
                                      << "<<  01 03 07 08 00 01 04 BC 01 03 02 07";
  }
}

void TestModbusTransactions::echo() {
  QFETCH(QString, line);
  QFETCH(bool, lineEchoes);
  QFETCH(bool, echoMode);
  QFETCH(ResultCode, expected);
  QFETCH(QString, answerLine);
  Line l;
  QVERIFY2(l.Start(line, lineEchoes ? QStringList{"--rule", "echo"} : QStringList()),
           qPrintable(l.sim.Error()));
  l.bus.Settings.EchoMode = echoMode;
  // A single attempt, so that the received log is exactly one line.
  l.bus.Settings.Retries = 1;
  if (expected != ERR_OK) l.bus.Settings.GlobalTimeOut = kFailingGlobalMs;
  std::uint16_t count = 1;
  QByteArray data;
  QCOMPARE(l.bus.ReadHoldingRegisters(1, 1800, count, data), expected);
  QCOMPARE(l.Received(), QStringList{answerLine});
}

void TestModbusTransactions::strayBytesAfterAnAnswerAreDrained_data() {
  QTest::addColumn<QString>("line");
  for (const QString& line : kLines) QTest::newRow(qPrintable(line)) << line;
}

void TestModbusTransactions::strayBytesAfterAnAnswerAreDrained() {
  QFETCH(QString, line);
  Line l;
  // Seven extra bytes follow the first answer only; the second answer comes without them.
  QVERIFY2(l.Start(line, {"--rule", "extra=7,times=1"}), qPrintable(l.sim.Error()));
  l.bus.Settings.Retries = 1;
  std::uint16_t count = 1;
  QByteArray data;
  QCOMPARE(l.bus.ReadHoldingRegisters(1, 1800, count, data), ERR_OK);
  // The answer is complete by its length: the stray bytes stay on the line until the drain.
  QCOMPARE(l.Received(), QStringList{"<<  01 03 02 07 08 BB B2"});
  // Gives the stray bytes time to arrive, so that they are already waiting when the next request
  // begins.
  QTest::qWait(100);
  // The first read left the byte count 2 here, which would otherwise ask for two registers.
  count = 1;
  // Another function and register than before, so nothing left of the first answer could pass for
  // this one. With one attempt allowed, a failure caused by stray bytes could not be hidden by a
  // retry.
  QCOMPARE(l.bus.ReadInputRegisters(1, 10, count, data), ERR_OK);
  QCOMPARE(data, Hex("000A"));
  QCOMPARE(l.Received().size(), 2);
}

// The tests need an event loop but no GUI, so they run without a display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestModbusTransactions)
#include "tst_modbus_transactions.moc"
