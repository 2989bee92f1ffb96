// The register probe against the simulator's generic meters (register r holds r modulo 65536)
// over loopback TCP and a pseudo-terminal: the hundred value lines from a start register with
// the wrap at 65536, failed registers left out, a silent meter, and the failures that end the
// probe before anything is read.
#include <QtTest>
#include <cerrno>
#include <climits>

#include "modbus/ModBus_Drv.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/SimProcess.h"
#include "tools/RegisterProbe.h"

using namespace orbik;

namespace {

// The probe's log lines for the registers from `first` on, each holding its own number modulo
// 65536, without the registers in `failing`.
QStringList ValueLines(qint64 first, const QList<qint64>& failing = {}) {
  QStringList lines;
  for (qint64 r = first; r < first + 100; ++r)
    if (!failing.contains(r)) lines << QStringLiteral("%1 = %2").arg(r).arg(r & 0xFFFF);
  return lines;
}

// A probe as the window starts it: the log with its pane, the transport, the operator's box and
// the simulated meters on one line.
class Probe {
 public:
  Probe() : bus(capture.Log()) {
    request.AddressText = QStringLiteral("7");
    request.Connection.SpeedText = QStringLiteral("19200");
  }

  // `line` is "tcp" or "pty".
  bool Start(const QString& line, QStringList arguments = {}) {
    arguments << QStringLiteral("--generic");
    if (line == QLatin1String("tcp"))
      arguments << QStringLiteral("--tcp") << QStringLiteral("0");
    else
      arguments << QStringLiteral("--pty");
    if (!sim.Start(arguments)) return false;
    request.Connection.Tcp = sim.IsTcp();
    request.Connection.TcpHost = QStringLiteral("127.0.0.1");
    request.Connection.TcpPort = sim.TcpPort();
    request.Connection.PortName = sim.PtyPath();
    return true;
  }

  void Run() { RunRegisterProbe(bus, capture.Log(), messages, request, stop); }

  // The port line and, on a serial line, the opening and closing lines around `values`.
  QStringList Framed(const QStringList& values) const {
    if (sim.IsTcp())
      return QStringList{QStringLiteral("Порт %1 по IP адресу 127.0.0.1").arg(sim.TcpPort())} +
             values;
    return QStringList{QStringLiteral("Порт %1 скорость 19200").arg(sim.PtyPath()),
                       QStringLiteral("открытие порта %1 --> успешно").arg(sim.PtyPath())} +
           values + QStringList{QStringLiteral("закрытие порта")};
  }

  LogCapture capture;
  TModBusdrv bus;
  RecordedMessages messages;
  SimProcess sim;
  ProbeRequest request;
  bool stop = false;
};

}  // namespace

class TestRegisterProbe : public QObject {
  Q_OBJECT

 private slots:
  void hundredRegisters_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("addressText");
    QTest::addColumn<int>("address");
    for (const char* line : {"tcp", "pty"}) {
      const auto row = [line](const char* name) -> QTestData& {
        return QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(line, name)));
      };
      row("0") << line << 0 << "7" << 7;
      // 65500 to 65535, then 0 to 63 on the wire.
      row("65500") << line << 65500 << "5-10 12" << 5;
      // 65531 to 65535, then 0 to 94 on the wire.
      row("-5") << line << -5 << "x254 1" << 254;
    }
    // The count goes on past the largest start the register box takes.
    QTest::newRow("tcp/2147483647") << "tcp" << INT_MAX << "9" << 9;
  }
  void hundredRegisters() {
    QFETCH(QString, line);
    QFETCH(int, start);
    QFETCH(QString, addressText);
    QFETCH(int, address);
    Probe probe;
    QVERIFY2(probe.Start(line), qPrintable(probe.sim.Error()));
    probe.request.StartRegister = start;
    probe.request.AddressText = addressText;
    // The probe never dials, and takes neither the modem's waits nor its attempts.
    probe.request.Connection.Modem = true;
    probe.request.Connection.DialString = QStringLiteral("ATD1");
    probe.Run();

    QCOMPARE(probe.messages.errors, QStringList());
    QCOMPARE(probe.capture.Lines(), probe.Framed(ValueLines(start)));
    QCOMPARE(probe.bus.Kind(), TModBusdrv::ChannelKind::Closed);
    const ChannelSettings& settings = probe.bus.Settings;
    QCOMPARE(int(settings.MeterAddress), address);
    QCOMPARE(settings.AnswerPause, 50);
    QCOMPARE(settings.LocalTimeOut, line == "tcp" ? 3000 : 150);
    QCOMPARE(settings.GlobalTimeOut, 1500);
    QCOMPARE(settings.Retries, 3);
    QCOMPARE(settings.ShowLog, 0);
  }

  // Every kind of failed read is left out of the log; the reads after it go on.
  void failedRegistersLogNothing() {
    Probe probe;
    QVERIFY2(probe.Start("tcp", {"--rule", "silence,reg=3", "--rule", "exception=2,reg=4", "--rule",
                                 "badcrc,reg=5", "--rule", "count=1,reg=6", "--rule",
                                 "count=0,reg=7", "--rule", "address=8,reg=8"}),
             qPrintable(probe.sim.Error()));
    probe.request.Connection.Echo = true;
    probe.Run();
    QCOMPARE(probe.messages.errors, QStringList());
    QCOMPARE(probe.capture.Lines(), probe.Framed(ValueLines(0, {3, 4, 5, 6, 7, 8})));
    QCOMPARE(probe.bus.Settings.AnswerPause, 250);
  }

  // A meter that never answers: all one hundred requests go out, registers wrapping at 65536,
  // and no value line is logged. Short waits keep the test quick.
  void silentMeter() {
    Probe probe;
    QVERIFY2(probe.Start("pty", {"--rule", "silence"}), qPrintable(probe.sim.Error()));
    probe.sim.ApplyTo(probe.bus.Settings);
    probe.bus.Settings.BaudRate = 19200;
    probe.bus.Settings.GlobalTimeOut = 30;
    probe.bus.Settings.Retries = 1;
    probe.bus.Settings.ShowLog = 1;
    QCOMPARE(probe.bus.OpenChannel(), ERR_OK);
    probe.capture.Clear();
    ReadProbeRegisters(probe.bus, probe.capture.Log(), 7, -5, probe.stop);
    probe.bus.CloseChannel();

    const QStringList sent = probe.capture.LinesStartingWith(">>");
    QCOMPARE(sent.size(), 100);
    QVERIFY2(sent.front().startsWith(">>  07 03 FF FB 00 01"), qPrintable(sent.front()));
    QVERIFY2(sent.back().startsWith(">>  07 03 00 5E 00 01"), qPrintable(sent.back()));
    QCOMPARE(probe.capture.LinesStartingWith("<< нет ответа").size(), 100);
    QCOMPARE(probe.capture.Lines().size(), 201);  // the frames and the closing line only
  }

  void stopEndsAfterTheReadInProgress() {
    Probe probe;
    QVERIFY2(probe.Start("tcp"), qPrintable(probe.sim.Error()));
    probe.stop = true;
    probe.Run();
    QCOMPARE(probe.capture.Lines(), probe.Framed({}));
    QCOMPARE(probe.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }

  // Failures before the reads: the operator is told, and the channel is never opened.
  void refusedBeforeOpening_data() {
    QTest::addColumn<QString>("addressText");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("error");
    const auto row = [](const char* tag, const char* address, const char* speed,
                        const QString& error) { QTest::newRow(tag) << address << speed << error; };
    const QString none = QStringLiteral("Нет допустимых адресов");
    const QString above = QStringLiteral("Адрес не может быть больше 254");
    row("empty", "", "19200", none);
    row("no digit", " - ,x", "19200", none);
    row("255: its answer would begin with FF", "255", "19200", above);
    row("256: not one byte", "256", "19200", above);
    row("only the first number counts", "999 1", "19200", above);
    row("a long number is one number", "1000", "19200", above);
    row("speed no number", "7", "fast",
        QStringLiteral("Скорость \"fast\" не является целым числом"));
  }
  void refusedBeforeOpening() {
    QFETCH(QString, addressText);
    QFETCH(QString, speed);
    QFETCH(QString, error);
    Probe probe;
    QVERIFY2(probe.Start("pty"), qPrintable(probe.sim.Error()));
    probe.request.AddressText = addressText;
    probe.request.Connection.SpeedText = speed;
    probe.Run();
    QCOMPARE(probe.messages.errors, QStringList{error});
    QCOMPARE(probe.capture.Lines(), QStringList());
    QCOMPARE(probe.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }

  void channelThatDoesNotOpen() {
    Probe probe;
    probe.request.Connection.PortName = QStringLiteral("/nonexistent/ttyOrbik");
    probe.Run();
    const QString failure =
        QStringLiteral("Порт не открыт: /nonexistent/ttyOrbik: ") + SystemErrorText(ENOENT);
    QCOMPARE(probe.messages.errors, QStringList{failure});
    QCOMPARE(probe.capture.Lines(),
             QStringList({"Порт /nonexistent/ttyOrbik скорость 19200",
                          "открытие порта /nonexistent/ttyOrbik --> ошибка открытия", failure}));
    QCOMPARE(probe.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }
};

QTEST_MAIN(TestRegisterProbe)
#include "tst_register_probe.moc"
