// Reading runs through faults of the line, against the simulator as a separate process over
// loopback TCP and a pseudo-terminal: answers that come late, a gateway that closes the connection
// or drops a request, a gateway killed and started again. Every record of the archive reaches the
// file once, in order; a gateway that stays away is named in the failure.
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/ReadingRun.h"
#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/FixedRunHost.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

constexpr int kFirstHour = 6;
constexpr int kRecords = 12;

// Meter 5 with one volume slot and twelve hourly records whose values are their hours.
QString Scenario() {
  QString text = QStringLiteral(
      "meter 5\nmodel 307\nclock 2024-03-05 17:54:06\nfactory \"00012345\"\nconfig 10 F0\n");
  for (int hour = kFirstHour; hour < kFirstHour + kRecords; ++hour)
    text += QStringLiteral("hourly 2024-03-05 %1 %1\n").arg(hour);
  return text;
}

QStringList AllRows() {
  QStringList rows;
  for (int hour = kFirstHour; hour < kFirstHour + kRecords; ++hour)
    rows << QStringLiteral("05.03.2024 %1:00;%2;").arg(hour, 2, 10, QLatin1Char('0')).arg(hour);
  return rows;
}

// A reading run of the hourly archive of meter 5, without a window.
class FaultRun {
 public:
  FaultRun() : log(folder.path() + u'/'), bus(log) {
    host.addresses = QStringLiteral("5");
    host.kinds = {ArchiveKind::Hourly};
    host.start = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
  }

  bool Start(bool tcp, const QStringList& rules, int port = 0) {
    const QString scenario = folder.filePath(QStringLiteral("scenario.txt"));
    QFile file(scenario);
    if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write(Scenario().toUtf8()) < 0))
      return false;
    file.close();
    QStringList arguments = {"--family", "orbik30x", "--scenario", scenario};
    arguments << (tcp ? QStringList{"--tcp", QString::number(port)} : QStringList{"--pty"});
    if (!sim.Start(arguments + rules)) return false;
    host.connection.Tcp = tcp;
    host.connection.TcpHost = QStringLiteral("127.0.0.1");
    host.connection.TcpPort = sim.TcpPort();
    host.connection.PortName = sim.PtyPath();
    host.connection.SpeedText = QStringLiteral("19200");
    return true;
  }

  void Run() {
    ReadingRun run(bus, log, messages, folder.path() + u'/');
    run.DoDevice(host);
  }

  QStringList Rows() const {
    QFile file(folder.path() + QStringLiteral("/Data/%1/ОРБИК-307/00012345/%2H0.csv")
                                   .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                        QDate::currentDate().toString(QStringLiteral("MMdd"))));
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file>")};
    QStringList lines = FromAnsi(file.readAll()).split(QStringLiteral("\r\n"));
    lines.removeLast();  // after the last CR LF
    return lines.mid(4);
  }

  QTemporaryDir folder;
  ChannelLog log;
  TModBusdrv bus;
  RecordedMessages messages;
  SimProcess sim;
  FixedRunHost host;
};

}  // namespace

class TestLineFaults : public QObject {
  Q_OBJECT

 private slots:
  void everyRecordOnceInOrder_data();
  void everyRecordOnceInOrder();
  void gatewayKilledAndStartedAgainWithinTheAttempts_data();
  void gatewayKilledAndStartedAgainWithinTheAttempts();
};

void TestLineFaults::everyRecordOnceInOrder_data() {
  QTest::addColumn<bool>("tcp");
  QTest::addColumn<QStringList>("rules");
  // The fourth following read of the archive misbehaves (three times: the fourth to the sixth).
  auto rule = [](const QString& kind, int times = 1) {
    return QStringList{"--rule", kind + QStringLiteral(",reg=5,skip=3,times=%1").arg(times)};
  };
  for (const bool tcp : {true, false}) {
    auto row = [tcp](const QString& name) -> QTestData& {
      return QTest::newRow(qPrintable((tcp ? "tcp/" : "pty/") + name));
    };
    // The answer time-out of a run is 1.5 s.
    row("answer 1.4 s late") << tcp << rule("slow=1400");
    row("answer 1.6 s late") << tcp << rule("slow=1600");
    row("answer 2.5 s late") << tcp << rule("slow=2500");
    row("three answers 1.6 s late") << tcp << rule("slow=1600", 3);
  }
  for (const int ms : {0, 60, 150}) {
    const QString after = QStringLiteral("dropafter=%1").arg(ms);
    QTest::newRow(qPrintable(QStringLiteral("tcp/close %1 ms after an answer").arg(ms)))
        << true << rule(after);
    QTest::newRow(qPrintable(QStringLiteral("tcp/stray bytes, close %1 ms after").arg(ms)))
        << true << rule(after) + rule("extra=3");
  }
  QTest::newRow("tcp/dropped instead of an answer") << true << rule("drop");
}

void TestLineFaults::everyRecordOnceInOrder() {
  QFETCH(bool, tcp);
  QFETCH(QStringList, rules);
  FaultRun run;
  QVERIFY2(run.Start(tcp, rules), qPrintable(run.sim.Error()));
  run.Run();
  QCOMPARE(run.messages.errors, QStringList());
  QCOMPARE(run.Rows(), AllRows());
}

void TestLineFaults::gatewayKilledAndStartedAgainWithinTheAttempts_data() {
  QTest::addColumn<bool>("startedAgain");
  QTest::newRow("back within the attempts") << true;
  QTest::newRow("stays away") << false;
}

void TestLineFaults::gatewayKilledAndStartedAgainWithinTheAttempts() {
  QFETCH(bool, startedAgain);
  FaultRun run;
  // The fifth following read is slow: the gateway is killed while its answer is awaited.
  QVERIFY2(run.Start(true, {"--rule", "slow=1500,reg=5,skip=4,times=1"}),
           qPrintable(run.sim.Error()));
  const int port = run.sim.TcpPort();
  bool killed = false;
  bool restarted = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (killed || run.Rows().size() < 5) return;
    killed = true;
    QTimer::singleShot(400, [&] {
      run.sim.Kill();
      if (startedAgain) QTimer::singleShot(1000, [&] { restarted = run.Start(true, {}, port); });
    });
  });
  watch.start(20);
  run.Run();
  QVERIFY(killed);
  QCOMPARE(restarted, startedAgain);
  if (startedAgain) {
    QCOMPARE(run.messages.errors, QStringList());
    QCOMPARE(run.Rows(), AllRows());
  } else {
    QCOMPARE(run.messages.errors,
             QStringList{
                 QStringLiteral("нет соединения с 127.0.0.1:%1: соединение отклонено").arg(port)});
    QCOMPARE(run.Rows(), AllRows().mid(0, 5));
  }
}

QTEST_GUILESS_MAIN(TestLineFaults)
#include "tst_line_faults.moc"
