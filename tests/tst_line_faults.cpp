// Reading runs through faults of the line, against the simulator as a separate process over
// loopback TCP and a pseudo-terminal: answers that come late, a gateway that closes the connection
// or drops a request, a gateway killed and started again. Every record of the archive reaches the
// file once, in order; a gateway that stays away is named in the failure.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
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

  bool Start(bool tcp, const QStringList& rules, int port = 0,
             const QString& family = QStringLiteral("orbik30x"), const QString& text = Scenario()) {
    const QString scenario = folder.filePath(QStringLiteral("scenario.txt"));
    QFile file(scenario);
    if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0))
      return false;
    file.close();
    QStringList arguments = {"--family", family, "--scenario", scenario};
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

  // Every output file, by its path under the data folder.
  QMap<QString, QByteArray> Files() const {
    QMap<QString, QByteArray> files;
    const QDir data(folder.filePath(QStringLiteral("Data")));
    QDirIterator it(data.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly))
        files.insert(data.relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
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
  void spoiledFollowingReadsPutTheWalkBack_data();
  void spoiledFollowingReadsPutTheWalkBack();
};

namespace {

// A family's meter 5 with four records of the kind read (or four entries), and where its
// following reads are: the register they read, and how many reads of that register come before
// the first following one.
struct FamilyCase {
  QString family;
  QString scenario;
  ArchiveKind kind;
  int followingRegister;
  int readsBefore;
};

FamilyCase Orbik307(ArchiveKind kind) {
  QString text = QStringLiteral(
      "meter 5\nmodel 307\nclock 2024-03-05 17:54:06\nfactory \"00012345\"\nconfig 10 F0\n");
  for (int hour = 6; hour < 10; ++hour)
    text += kind == ArchiveKind::Hourly
                ? QStringLiteral("hourly 2024-03-05 %1 %1\n").arg(hour)
                : QStringLiteral("events 2024-03-05 %1 \"Событие %1\"\n").arg(hour);
  return {QStringLiteral("orbik30x"), text, kind, kind == ArchiveKind::Hourly ? 5 : 85, 0};
}

FamilyCase Orbik213(ArchiveKind kind) {
  QString text =
      QStringLiteral("meter 5\nclock 2024-03-05 17:54:06\nfactory \"21300005\"\nconfig 10 F0\n");
  for (int hour = 6; hour < 10; ++hour)
    text += kind == ArchiveKind::Hourly ? QStringLiteral("hourly 2024-03-05 %1 %1\n").arg(hour)
                                        : QStringLiteral("events 2024-03-05 %1 %1 2\n").arg(hour);
  return {QStringLiteral("orbik213"), text, kind, kind == ArchiveKind::Hourly ? 8193 : 8273, 0};
}

FamilyCase Til() {
  QString text = QStringLiteral(
      "meter 5\nmodel 4\nclock 2024-03-05 17:54:06\nfactory 1 2 3 4 5 6 7 8\nname 1 \"V1\"\n");
  for (int hour = 6; hour < 10; ++hour)
    text += QStringLiteral("hourly 2024-03-05 %1 1=%1\n").arg(hour);
  // The names and the first record are read at the same register as every following record.
  return {QStringLiteral("til"), text, ArchiveKind::Hourly, 256, 2};
}

// The files of a run of the case's kind with `rules`.
QMap<QString, QByteArray> RunFiles(bool tcp, const FamilyCase& meter, const QStringList& rules,
                                   QStringList* errors) {
  FaultRun run;
  run.host.family = meter.family == QStringLiteral("orbik30x") ? 0
                    : meter.family == QStringLiteral("til")    ? 1
                                                               : 2;
  run.host.kinds = {meter.kind};
  if (!run.Start(tcp, rules, 0, meter.family, meter.scenario)) return {};
  run.Run();
  *errors = run.messages.errors;
  return run.Files();
}

}  // namespace

// A following read whose attempt the meter carried out without its answer arriving intact (a bad
// CRC, an answer cut short or lost on the way) has moved the meter on: the walk is put back, and
// the files are those of a clean run. Each fault, position and count is met once, spread over
// the families and lines, so that the table stays quick.
void TestLineFaults::spoiledFollowingReadsPutTheWalkBack_data() {
  QTest::addColumn<bool>("tcp");
  QTest::addColumn<int>("family");  // 0 ОРБИК-307, 1 ОРБИК-213, 2 ТИЛЬ
  QTest::addColumn<bool>("journal");
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("position");  // the following read: 0 the first, 1 a middle, 2 the last
  QTest::addColumn<int>("times");
  const char* const familyNames[] = {"orbik307", "orbik213", "til"};
  const char* const positionNames[] = {"first", "middle", "last"};
  int pair = 0;  // which of the six family and line pairs takes the next case
  for (const QString& fault :
       {QStringLiteral("badcrc"), QStringLiteral("short"), QStringLiteral("lost")}) {
    for (int position = 0; position < 3; ++position) {
      for (const int times : {1, 3}) {
        const int family = pair % 3;
        const bool tcp = (pair / 3) % 2 == 0;
        // An answer cut short is awaited for the gap time-out, three seconds on TCP.
        const bool line = fault == QStringLiteral("short") ? false : tcp;
        QTest::newRow(qPrintable(
            QStringLiteral("%1/%2/%3 at the %4 x%5")
                .arg(line ? "tcp" : "pty", familyNames[family], fault, positionNames[position])
                .arg(times)))
            << line << family << false << fault << position << times;
        ++pair;
      }
    }
  }
  QTest::newRow("tcp/orbik307/journal lost at a middle entry")
      << true << 0 << true << QStringLiteral("lost") << 1 << 1;
  QTest::newRow("pty/orbik213/journal badcrc at the first entry x3")
      << false << 1 << true << QStringLiteral("badcrc") << 0 << 3;
}

void TestLineFaults::spoiledFollowingReadsPutTheWalkBack() {
  QFETCH(bool, tcp);
  QFETCH(int, family);
  QFETCH(bool, journal);
  QFETCH(QString, fault);
  QFETCH(int, position);
  QFETCH(int, times);
  const ArchiveKind kind = journal ? ArchiveKind::EventJournal : ArchiveKind::Hourly;
  const FamilyCase meter = family == 0 ? Orbik307(kind) : family == 1 ? Orbik213(kind) : Til();
  QStringList errors;
  const QMap<QString, QByteArray> clean = RunFiles(tcp, meter, {}, &errors);
  QVERIFY(!clean.isEmpty());
  QCOMPARE(errors, QStringList());
  const QStringList rules = {"--rule", QStringLiteral("%1,addr=5,reg=%2,skip=%3,times=%4")
                                           .arg(fault)
                                           .arg(meter.followingRegister)
                                           .arg(meter.readsBefore + position)
                                           .arg(times)};
  const QMap<QString, QByteArray> faulty = RunFiles(tcp, meter, rules, &errors);
  QCOMPARE(errors, QStringList());
  QCOMPARE(faulty.keys(), clean.keys());
  for (const QString& path : clean.keys()) QCOMPARE(faulty[path], clean[path]);
}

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
