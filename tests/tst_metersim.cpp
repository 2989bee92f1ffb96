// The meter simulator itself: its misbehaviour rules and their selection, its command line, a
// clean end on request, several gateways in one process, and answers paced at the line speed.
#include <QElapsedTimer>
#include <QtTest>
#include <set>
#include <vector>

#include "modbus/ModBus_Drv.h"
#include "sim/Misbehaviour.h"
#include "sim/SimOptions.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimProcess.h"

using namespace orbik;
using namespace orbik::sim;

// Tests the simulator at two levels. The parsers of rules and options and the rule set are called
// directly, without a process; refused command lines, the clean end, separate gateways and line
// pacing are checked on the real program. The process tests read through TModBusdrv, so they see a
// rule's effect as a result code of the bus. Rules count their uses, which makes the order of
// requests matter in the tests that limit them with times.
Q_DECLARE_METATYPE(orbik::sim::Misbehaviour)
Q_DECLARE_METATYPE(std::vector<int>)

class TestMeterSim : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row; a
  // slot without such a partner runs once.
  void parseRule_data();
  void parseRule();
  void badRules_data();
  void badRules();
  void ruleSelection();
  void badCommandLines_data();
  void badCommandLines();
  void endsCleanlyWhenAsked_data();
  void endsCleanlyWhenAsked();
  void gatewayPorts_data();
  void gatewayPorts();
  void gatewaysKeepTheirOwnMeters();
  void answersTakeTheirWireTime();
};

void TestMeterSim::parseRule_data() {
  QTest::addColumn<QString>("text");
  // A column's type has to be known to Qt's metatype system, hence the declarations above the
  // class.
  QTest::addColumn<Misbehaviour>("kind");
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("address");  // -1: any
  QTest::addColumn<int>("reg");      // -1: any
  QTest::addColumn<int>("times");    // -1: always
  QTest::newRow("plain") << "silence" << Misbehaviour::Silence << 0 << -1 << -1 << -1;
  // This kind may be given without a number and then takes 2, whereas "exception" without one is
  // refused in badRules_data().
  QTest::newRow("default value") << "ff" << Misbehaviour::LeadingFf << 2 << -1 << -1 << -1;
  QTest::newRow("value") << "exception=6" << Misbehaviour::Exception << 6 << -1 << -1 << -1;
  QTest::newRow("hexadecimal") << "function=0x83" << Misbehaviour::Function << 0x83 << -1 << -1
                               << -1;
  QTest::newRow("all selectors") << "drop,addr=7,reg=0x700,times=2" << Misbehaviour::Drop << 0 << 7
                                 << 0x700 << 2;
  // Address 0 is a selector in its own right and must not be taken for "any", which is -1 in this
  // table.
  QTest::newRow("selectors in any order")
      << "slow=900,times=1,addr=0" << Misbehaviour::Slow << 900 << 0 << -1 << 1;
}

// The selectors of a parsed rule are optional values. They are folded into -1 when absent, so that
// one int column covers both cases and a given 0 still differs from no selector.
void TestMeterSim::parseRule() {
  QFETCH(QString, text);
  QFETCH(Misbehaviour, kind);
  QFETCH(int, value);
  QFETCH(int, address);
  QFETCH(int, reg);
  QFETCH(int, times);
  QString error;
  const auto rule = ParseRule(text, &error);
  QVERIFY2(rule, qPrintable(error));
  QCOMPARE(rule->kind, kind);
  QCOMPARE(rule->value, value);
  QCOMPARE(rule->address ? int(*rule->address) : -1, address);
  QCOMPARE(rule->reg ? int(*rule->reg) : -1, reg);
  QCOMPARE(rule->times ? *rule->times : -1, times);
}

// The limits are tested one step outside: 256 for an address, 65536 for a register, 0 for the
// number of times.
void TestMeterSim::badRules_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("unknown kind") << "sleepy";
  QTest::newRow("value missing") << "exception";
  QTest::newRow("value not a number") << "slow=soon";
  QTest::newRow("negative value") << "short=-1";
  QTest::newRow("address above 255") << "silence,addr=256";
  QTest::newRow("register above 65535") << "silence,reg=65536";
  QTest::newRow("zero times") << "silence,times=0";
  QTest::newRow("unknown selector") << "silence,meter=3";
  QTest::newRow("empty") << "";
}

void TestMeterSim::badRules() {
  QFETCH(QString, text);
  QString error;
  QVERIFY(!ParseRule(text, &error));
  // The error text starts empty, so a refusal that gives no reason fails here.
  QVERIFY(!error.isEmpty());
}

// A rule with a register applies when the request's range contains it, whatever the function code.
// A request for count registers from first covers first to first + count - 1. Requests that do not
// match leave the rule's times untouched: the three misses below come first, and two uses still
// remain after them.
void TestMeterSim::ruleSelection() {
  RuleSet rules;
  rules.Add(*ParseRule(QStringLiteral("silence,addr=5,reg=10,times=2"), nullptr));
  rules.Add(*ParseRule(QStringLiteral("echo"), nullptr));
  auto request = [](int address, int function, int first, int count) {
    RequestView view;
    view.address = static_cast<std::uint8_t>(address);
    view.function = static_cast<std::uint8_t>(function);
    view.firstRegister = static_cast<std::uint16_t>(first);
    view.registerCount = count;
    return view;
  };
  // Take() uses up the times of the rules it returns, so each call of this helper counts as one
  // request. The echo rule matches as well and is passed over.
  auto silent = [&](const RequestView& view) {
    for (const Rule& rule : rules.Take(view))
      if (rule.kind == Misbehaviour::Silence) return true;
    return false;
  };
  QVERIFY(!silent(request(5, 3, 11, 5)));  // the register lies before the range
  QVERIFY(!silent(request(5, 3, 0, 10)));  // ... and just after it
  QVERIFY(!silent(request(6, 3, 10, 1)));  // another meter
  // Registers 8 to 10: the rule's register is the last of the range. This is the first of its two
  // uses.
  QVERIFY(silent(request(5, 4, 8, 3)));
  QVERIFY(silent(request(5, 16, 10, 1)));
  QVERIFY(!silent(request(5, 3, 10, 1)));  // used up after two
  // The rule without selectors applies to everything, also frames without registers.
  QCOMPARE(rules.Take(ViewOf(QByteArray("AT\r\n"))).size(), size_t(1));
}

// Each row is meant to fail for one reason, so the rest of its command line is complete: --generic
// supplies meters where the line is at fault, and a line is given where the meters are.
void TestMeterSim::badCommandLines_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::newRow("no line") << QStringList{"--generic"};
  QTest::newRow("no meters") << QStringList{"--tcp", "0"};
  QTest::newRow("two lines") << QStringList{"--tcp", "0", "--pty", "--generic"};
  QTest::newRow("port not a number") << QStringList{"--tcp", "x", "--generic"};
  QTest::newRow("port above 65535") << QStringList{"--tcp", "65536", "--generic"};
  QTest::newRow("value missing") << QStringList{"--generic", "--pty", "--baud"};
  QTest::newRow("bad rule") << QStringList{"--generic", "--pty", "--rule", "slow"};
  QTest::newRow("unknown family") << QStringList{"--family", "nosuch", "--pty"};
  QTest::newRow("unknown option") << QStringList{"--generic", "--pty", "--colour"};
  QTest::newRow("tcp and pty") << QStringList{"--pty", "--tcp", "0", "--generic"};
  QTest::newRow("count without tcp") << QStringList{"--pty", "--tcp-count", "2", "--generic"};
  QTest::newRow("count of two tcp")
      << QStringList{"--tcp", "0", "--tcp", "0", "--tcp-count", "2", "--generic"};
  QTest::newRow("count zero") << QStringList{"--tcp", "0", "--tcp-count", "0", "--generic"};
  QTest::newRow("count too large") << QStringList{"--tcp", "0", "--tcp-count", "251", "--generic"};
  // Two consecutive ports from 65535 would need 65536. The row "up to the last" in
  // gatewayPorts_data() is the accepted neighbour, ending exactly at 65535.
  QTest::newRow("ports past 65535")
      << QStringList{"--tcp", "65535", "--tcp-count", "2", "--generic"};
}

void TestMeterSim::badCommandLines() {
  QFETCH(QStringList, arguments);
  QProcess process;
  process.start(QStringLiteral(ORBIK_METERSIM), arguments);
  // A command line accepted by mistake would leave the simulator serving, and the wait would then
  // fail instead of hanging the test.
  QVERIFY(process.waitForFinished(15000));
  QCOMPARE(process.exitCode(), 2);
  QVERIFY(process.readAllStandardOutput().isEmpty());
  QVERIFY(process.readAllStandardError().startsWith("orbik-metersim: "));
}

void TestMeterSim::endsCleanlyWhenAsked_data() {
  QTest::addColumn<QStringList>("line");
  QTest::newRow("tcp") << QStringList{"--tcp", "0"};
  QTest::newRow("pty") << QStringList{"--pty"};
}

void TestMeterSim::endsCleanlyWhenAsked() {
  QFETCH(QStringList, line);
  SimProcess sim;
  // The row names only the line; --generic is added because the simulator refuses to start without
  // meters.
  QVERIFY2(sim.Start(line + QStringList{"--generic"}), qPrintable(sim.Error()));
  QVERIFY(sim.Stop());
}

// Port 0 asks for a free port and is repeated as it is: a count of three gives 0, 0, 0. A fixed
// port counts up: 5020 with a count of three gives 5020, 5021, 5022. The count may stand before
// the port it belongs to.
void TestMeterSim::gatewayPorts_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<std::vector<int>>("ports");
  QTest::newRow("one") << QStringList{"--tcp", "0"} << std::vector<int>{0};
  QTest::newRow("several") << QStringList{"--tcp", "0", "--tcp", "5020"}
                           << std::vector<int>{0, 5020};
  QTest::newRow("free ones") << QStringList{"--tcp", "0", "--tcp-count", "3"}
                             << std::vector<int>{0, 0, 0};
  QTest::newRow("consecutive") << QStringList{"--tcp-count", "3", "--tcp", "5020"}
                               << std::vector<int>{5020, 5021, 5022};
  QTest::newRow("up to the last") << QStringList{"--tcp", "65534", "--tcp-count", "2"}
                                  << std::vector<int>{65534, 65535};
}

// Only the parser runs, so nothing listens and the fixed ports of the table need not be free.
void TestMeterSim::gatewayPorts() {
  QFETCH(QStringList, arguments);
  QFETCH(std::vector<int>, ports);
  QString error;
  const auto options = ParseSimOptions(arguments + QStringList{"--generic"}, &error);
  QVERIFY2(options, qPrintable(error));
  QVERIFY(!options->pty);
  QCOMPARE(options->tcpPorts, ports);
}

void TestMeterSim::gatewaysKeepTheirOwnMeters() {
  // The rule refuses the first request once per gateway: each port has its own meters.
  SimProcess sim;
  QVERIFY2(
      sim.Start({"--tcp", "0", "--tcp-count", "3", "--generic", "--rule", "exception=2,times=1"}),
      qPrintable(sim.Error()));
  const std::vector<int> ports = sim.TcpPorts();
  QCOMPARE(ports.size(), size_t(3));
  // A set drops duplicates, so its size shows that the three ports differ.
  QCOMPARE(std::set<int>(ports.begin(), ports.end()).size(), size_t(3));
  for (const int port : ports) {
    LogCapture capture;
    TModBusdrv bus(capture.Log());
    bus.Settings.TcpHost = QStringLiteral("127.0.0.1");
    bus.Settings.TcpPort = port;
    // One attempt per call, so that the refusal reaches the test instead of being followed by a
    // second request within the same call.
    bus.Settings.Retries = 1;
    QCOMPARE(bus.OpenChannel(), ERR_OK);
    std::uint16_t count = 2;
    QByteArray data;
    QCOMPARE(bus.ReadInputRegisters(1, 7, count, data), ERR_ANS_REGISTER);
    // The count is both input and output: it goes in as registers and comes back as bytes, so it
    // is set again before the next call.
    count = 2;
    QCOMPARE(bus.ReadInputRegisters(1, 7, count, data), ERR_OK);
    // Each of these registers holds its own number: 7 and 8.
    QCOMPARE(data.toHex(), QByteArray("00070008"));
  }
  QVERIFY(sim.Stop());
}

void TestMeterSim::answersTakeTheirWireTime() {
  // 125 registers at 2400 bit/s: 8 request bytes and 255 answer bytes of 10 bits each take
  // 1096 ms on the wire; the pause before sending adds 100 ms. Only the lower bound is checked,
  // less the simulator's half-millisecond timer tolerance per byte sent.
  SimProcess sim;
  // A pseudo-terminal has no wire speed of its own; --baud makes the simulator pace its answer.
  QVERIFY2(sim.Start({"--generic", "--pty", "--baud", "2400"}), qPrintable(sim.Error()));
  LogCapture capture;
  TModBusdrv bus(capture.Log());
  sim.ApplyTo(bus.Settings);
  bus.Settings.BaudRate = 2400;
  bus.Settings.AnswerPause = 0;
  bus.Settings.Retries = 1;
  // The answer alone takes over a second on the line, so the limit for the whole answer is set
  // well above that.
  bus.Settings.GlobalTimeOut = 5000;
  bus.Settings.LocalTimeOut = 500;
  QCOMPARE(bus.OpenChannel(), ERR_OK);
  std::uint16_t count = 125;
  QByteArray data;
  QElapsedTimer clock;
  // Started after the port is open, so that only the request and its answer are timed.
  clock.start();
  QCOMPARE(bus.ReadInputRegisters(1, 0, count, data), ERR_OK);
  QVERIFY2(clock.elapsed() >= 100 + 1090, qPrintable(QString::number(clock.elapsed())));
  // 125 registers of two bytes each: on return the count is in bytes.
  QCOMPARE(count, std::uint16_t(250));
}

QTEST_GUILESS_MAIN(TestMeterSim)
#include "tst_metersim.moc"
