// orbik-collect end to end: the program run as a separate process over a program folder of its
// own, against simulated gateways over loopback TCP: profiles on different gateways at once and on
// one gateway in turn, only the new records on every collection, failures named in the summary
// with the exit code, a stop by SIGTERM, and usage errors.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "modbus/Ansi.h"
#include "tests/support/CollectProcess.h"
#include "tests/support/SimProcess.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
const QString kMonthDay = QDate::currentDate().toString(QStringLiteral("MMdd"));

// An ОРБИК-307 meter at `address` with the slots V1 and T1 and the given records.
QString Meter(int address, const QString& factory, const QString& records,
              const QString& clock = QStringLiteral("2024-03-05 17:54:06")) {
  return QStringLiteral("meter %1\nmodel 307\nclock %2\nfactory \"%3\"\nconfig 10 30 F0\n")
             .arg(address)
             .arg(clock, factory) +
         records;
}

// Hourly records of 5 March 2024; a run from that date starts at its hour 17, as the window's.
QString Hours(int from, int to) {
  QString text;
  for (int hour = from; hour <= to; ++hour)
    text += QStringLiteral("hourly 2024-03-05 %1 %1 50\n").arg(hour);
  return text;
}

// A program folder with its INI file, and gateways to point its profiles at.
class Folder {
 public:
  QString Path() const { return dir.path() + u'/'; }

  // Starts a gateway with `scenario` (on `port`, or a free one); false with the reason in Error().
  bool StartGateway(SimProcess& sim, const QString& scenario, const QStringList& extra = {},
                    int port = 0) {
    const QString path = dir.filePath(QStringLiteral("scenario-%1.txt").arg(++scenarios_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario.toUtf8()) < 0) return false;
    file.close();
    return sim.Start(
        QStringList{"--tcp", QString::number(port), "--family", "orbik30x", "--scenario", path} +
        extra);
  }

  void AddProfile(const QString& name, int port, const QString& addresses, bool hourly = true,
                  bool daily = false, bool events = false) {
    Profile profile;
    profile.cbTCP = true;
    profile.edADDR = QStringLiteral("127.0.0.1");
    profile.sePort = port;
    profile.cbSpeed = QStringLiteral("19200");
    profile.edAddress = addresses;
    profile.cbArcHour = hourly;
    profile.cbArcDay = daily;
    profile.cbLog = events;
    IniFile ini(Path() + QStringLiteral("OrbikData.ini"));
    SaveProfile(ini, name, profile);
  }

  QStringList FileLines(const QString& factory, const QString& suffix) const {
    QFile file(Path() +
               QStringLiteral("Data/%1/ОРБИК-307/%2/%3%4").arg(kToday, factory, kMonthDay, suffix));
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file>")};
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith("\r\n")) return {QStringLiteral("<no CR LF at the end>")};
    return FromAnsi(bytes.chopped(2)).split(QStringLiteral("\r\n"));
  }

  QStringList LogLines() const {
    QFile file(Path() + QStringLiteral("Protocols/%1.log").arg(kToday));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return FromAnsi(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }

  // The lines of one profile's run in the log.
  QStringList LinesOf(const QString& profile) const {
    return LogLines().filter(u'[' + profile + QStringLiteral("] "));
  }

  QTemporaryDir dir;

 private:
  int scenarios_ = 0;
};

QString Row(int hour) {
  return QStringLiteral("05.03.2024 %1:00;%2;50;").arg(hour, 2, 10, QLatin1Char('0')).arg(hour);
}

QStringList Rows(int from, int to) {
  QStringList rows;
  for (int hour = from; hour <= to; ++hour) rows << Row(hour);
  return rows;
}

}  // namespace

class TestCollect : public QObject {
  Q_OBJECT

 private slots:
  void twoGatewaysAtOnce();
  void onlyNewRecordsOnEveryCollection();
  void failuresAreNamedAndOneGatewayTakesTurns();
  void sigtermStopsWithWholeRows();
  void sigtermStopsAmongSilentAddresses();
  void usageErrorsReadNothing_data();
  void usageErrorsReadNothing();
  void listReadsNothing();
};

void TestCollect::twoGatewaysAtOnce() {
  Folder folder;
  SimProcess first;
  SimProcess second;
  QVERIFY2(folder.StartGateway(first, Meter(5, "00000001", Hours(17, 23))),
           qPrintable(first.Error()));
  QVERIFY2(folder.StartGateway(second, Meter(5, "00000002", Hours(17, 23))),
           qPrintable(second.Error()));
  folder.AddProfile(QStringLiteral("Котельная 1"), first.TcpPort(), QStringLiteral("5"));
  folder.AddProfile(QStringLiteral("Котельная 2"), second.TcpPort(), QStringLiteral("5"));
  CollectProcess collect;
  QVERIFY(collect.Run({"--folder", folder.Path(), "--from", "05.03.2024"}));
  QCOMPARE(collect.exitCode, 0);
  QCOMPARE(collect.errors, QString());
  for (const QString factory : {"00000001", "00000002"})
    QCOMPARE(folder.FileLines(factory, "H0.csv").mid(4), Rows(17, 23));
  // The two runs went on at the same time: each profile's lines began before the other's ended.
  const QStringList log = folder.LogLines();
  const auto span = [&log](const QString& profile) {
    const QString tag = u'[' + profile + QStringLiteral("] ");
    qsizetype firstLine = -1;
    qsizetype lastLine = -1;
    for (qsizetype i = 0; i < log.size(); ++i)
      if (log[i].contains(tag)) {
        if (firstLine < 0) firstLine = i;
        lastLine = i;
      }
    return std::make_pair(firstLine, lastLine);
  };
  const auto one = span(QStringLiteral("Котельная 1"));
  const auto two = span(QStringLiteral("Котельная 2"));
  QVERIFY(one.first >= 0 && two.first >= 0);
  QVERIFY2(one.first < two.second && two.first < one.second, qPrintable(log.join(u'\n')));
  QVERIFY(collect.output.contains(
      QRegularExpression(QStringLiteral("Котельная 1 +5 +ОРБИК-307 +00000001 +7"))));
}

void TestCollect::onlyNewRecordsOnEveryCollection() {
  Folder folder;
  SimProcess sim;
  const QString events = QStringLiteral("events 2024-03-05 18 \"Вскрытие\"\n");
  QVERIFY2(folder.StartGateway(
               sim, Meter(5, "00000001",
                          Hours(17, 20) + QStringLiteral("daily 2024-03-05 0 1 2\n") + events)),
           qPrintable(sim.Error()));
  const int port = sim.TcpPort();
  folder.AddProfile(QStringLiteral("Узел"), port, QStringLiteral("5"), true, true, true);
  IniFile(folder.Path() + QStringLiteral("OrbikData.ini"))
      .WriteInteger(kGeneralSection, "ShowLog", 1);

  CollectProcess collect;
  QVERIFY(collect.Run({"--folder", folder.Path(), "--new", "--from", "05.03.2024"}));
  QCOMPARE(collect.exitCode, 0);
  QCOMPARE(folder.FileLines("00000001", "H0.csv").mid(4), Rows(17, 20));
  const QStringList firstLog = folder.LogLines();

  // Nothing new: each kind is asked from after its last record, and no row is written again.
  QVERIFY(collect.Run({"--folder", folder.Path()}));
  QCOMPARE(collect.exitCode, 0);
  const QStringList secondLog = folder.LogLines().mid(firstLog.size());
  // The start written to register 96: hour, day, month, year - 2000.
  for (const char* start : {"04 15 05 03 18",   // hourly: the hour after 20:00
                            "04 00 06 03 18",   // daily: the next day
                            "04 12 05 03 18"})  // journal: the hour of its last entry
    QVERIFY2(!secondLog.filter(QStringLiteral(">>  05 10 00 60 00 02 ") + start).isEmpty(), start);
  QCOMPARE(folder.FileLines("00000001", "H0.csv").mid(4), Rows(17, 20));
  QCOMPARE(folder.FileLines("00000001", "A0.csv").size(), 5);
  QCOMPARE(folder.FileLines("00000001", "LOG.csv").size(), 5);

  // The meter gains records, one of them in the hour of the last entry: exactly those are added.
  sim.Stop();
  QVERIFY2(folder.StartGateway(
               sim,
               Meter(5, "00000001",
                     Hours(17, 22) + QStringLiteral("daily 2024-03-05 0 1 2\n") + events +
                         QStringLiteral("events 2024-03-05 18 \"Закрытие\"\n"
                                        "events 2024-03-05 19 \"Сброс\"\n")),
               {}, port),
           qPrintable(sim.Error()));
  QVERIFY(collect.Run({"--folder", folder.Path()}));
  QCOMPARE(collect.exitCode, 0);
  QCOMPARE(folder.FileLines("00000001", "H0.csv").mid(4), Rows(17, 22));
  QCOMPARE(folder.FileLines("00000001", "LOG.csv").mid(4),
           QStringList({"05.03.2024 18:00:00;Вскрытие;", "05.03.2024 18:00:00;Закрытие;",
                        "05.03.2024 19:00:00;Сброс;"}));
  QCOMPARE(folder.FileLines("00000001", "A0.csv").size(), 5);
  // No copies: every collection of the day went on in the same files.
  QDirIterator files(folder.Path() + "Data", QDir::Files, QDirIterator::Subdirectories);
  QStringList names;
  while (files.hasNext()) names << QFileInfo(files.next()).fileName();
  names.sort();
  QCOMPARE(names, QStringList({kMonthDay + "A0.csv", kMonthDay + "CFG.csv", kMonthDay + "H0.csv",
                               kMonthDay + "LOG.csv", "collected.json"}));
}

void TestCollect::failuresAreNamedAndOneGatewayTakesTurns() {
  Folder folder;
  SimProcess sim;
  sim.SetErrorFile(folder.dir.filePath(QStringLiteral("gateway.txt")));
  QVERIFY2(folder.StartGateway(
               sim,
               Meter(5, "00000005", Hours(17, 19)) +
                   Meter(9, "00000009", Hours(17, 19), QStringLiteral("2024-02-30 10:00:00")),
               {"--verbose"}),
           qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Исправный"), sim.TcpPort(), QStringLiteral("5"));
  folder.AddProfile(QStringLiteral("Молчащий"), sim.TcpPort(), QStringLiteral("7"));
  folder.AddProfile(QStringLiteral("Часы"), sim.TcpPort(), QStringLiteral("9"));
  CollectProcess collect;
  QVERIFY(collect.Run({"--folder", folder.Path(), "--from", "05.03.2024"}));
  QCOMPARE(collect.exitCode, 1);
  QCOMPARE(folder.FileLines("00000005", "H0.csv").mid(4), Rows(17, 19));
  const QStringList summary = collect.output.split(u'\n');
  QVERIFY2(!summary.filter(QRegularExpression("^Молчащий +7 .*Нет ответа")).isEmpty(),
           qPrintable(collect.output));
  QVERIFY2(!summary.filter(QRegularExpression("^Часы +9 .*30\\.02\\.2024")).isEmpty(),
           qPrintable(collect.output));
  QVERIFY2(
      !summary.filter(QRegularExpression("^Исправный +5 +ОРБИК-307 +00000005 +3 *$")).isEmpty(),
      qPrintable(collect.output));
  QVERIFY(collect.errors.contains(QStringLiteral("Молчащий: Нет ответа")));
  // The gateway heard the three profiles one after the other: every request of a connection came
  // before the first of the next.
  sim.Stop();
  QFile trace(folder.dir.filePath(QStringLiteral("gateway.txt")));
  QVERIFY(trace.open(QIODevice::ReadOnly));
  static const QRegularExpression kRequest(QStringLiteral("^connection (\\d+) rx "));
  QList<int> heard;
  for (const QString& line : QString::fromUtf8(trace.readAll()).split(u'\n'))
    if (const QRegularExpressionMatch match = kRequest.match(line); match.hasMatch())
      heard << match.captured(1).toInt();
  QVERIFY(!heard.isEmpty());
  QVERIFY2(std::is_sorted(heard.begin(), heard.end()), qPrintable(trace.fileName()));
  QCOMPARE(heard.last(), 3);
}

// Twenty addresses where no meter answers: a SIGTERM two seconds in ends the run within one
// attempt's answer time, not after every address was tried.
void TestCollect::sigtermStopsAmongSilentAddresses() {
  Folder folder;
  SimProcess sim;
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", QString())), qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("21-40"));
  CollectProcess collect;
  QElapsedTimer running;
  running.start();
  qint64 signalledMs = -1;
  QVERIFY(collect.Run({"--folder", folder.Path()}, 120000, [&](QProcess& process) {
    if (signalledMs < 0 && running.elapsed() >= 2000) {
      signalledMs = running.elapsed();
      process.terminate();
    }
  }));
  QVERIFY(signalledMs >= 0);
  QCOMPARE(collect.exitCode, 143);
  QVERIFY2(running.elapsed() - signalledMs < 5000,
           qPrintable(QString::number(running.elapsed() - signalledMs)));
}

void TestCollect::sigtermStopsWithWholeRows() {
  Folder folder;
  SimProcess sim;
  QString hours;
  for (int day = 5; day < 9; ++day)
    for (int hour = 0; hour < 24; ++hour)
      hours += QStringLiteral("hourly 2024-03-%1 %2 %2 50\n")
                   .arg(day, 2, 10, QLatin1Char('0'))
                   .arg(hour);
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", hours)), qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("5"));
  CollectProcess collect;
  bool signalled = false;
  QVERIFY(collect.Run({"--folder", folder.Path(), "--from", "05.03.2024"}, 120000,
                      [&](QProcess& process) {
                        if (!signalled && folder.FileLines("00000001", "H0.csv").size() > 10) {
                          signalled = true;
                          process.terminate();
                        }
                      }));
  QVERIFY(signalled);
  QCOMPARE(collect.exitCode, 143);
  const QStringList rows = folder.FileLines("00000001", "H0.csv").mid(4);
  QVERIFY2(rows.size() >= 7 && rows.size() < 96, qPrintable(QString::number(rows.size())));
  static const QRegularExpression kRow(QStringLiteral("^\\d\\d\\.03\\.2024 \\d\\d:00;\\d+;50;$"));
  for (const QString& row : rows) QVERIFY2(kRow.match(row).hasMatch(), qPrintable(row));
  // The state names the last row written.
  QFile stateFile(folder.Path() + QStringLiteral("Data/collected.json"));
  QVERIFY(stateFile.open(QIODevice::ReadOnly));
  const QJsonObject meters =
      QJsonDocument::fromJson(stateFile.readAll()).object()["meters"].toObject();
  QCOMPARE(meters.size(), 1);
  const QJsonObject hourly = meters.begin()->toObject()["H0"].toObject();
  const QDateTime last = QDateTime::fromString(hourly["last"].toString(), Qt::ISODate);
  QCOMPARE(last.toString(QStringLiteral("dd.MM.yyyy hh:mm")), rows.last().left(16));
  QCOMPARE(hourly["count"].toInt(), 1);
}

void TestCollect::usageErrorsReadNothing_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("setUp");
  QTest::addColumn<QString>("message");
  QTest::newRow("unknown profile") << QStringList{"Другой"} << ""
                                   << "нет профиля \"Другой\"";
  QTest::newRow("date that is no date") << QStringList{"--from", "31.02.2024"} << ""
                                        << "--from";
  QTest::newRow("unknown option") << QStringList{"--frm"} << ""
                                  << "неизвестный ключ";
  QTest::newRow("jobs that are no number") << QStringList{"--jobs", "x"} << ""
                                           << "--jobs";
  QTest::newRow("unreadable INI file") << QStringList() << "folder ini"
                                       << "не удалось прочитать";
  QTest::newRow("no profiles") << QStringList() << "no profiles"
                               << "нет сохранённых профилей";
}

void TestCollect::usageErrorsReadNothing() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, setUp);
  QFETCH(QString, message);
  Folder folder;
  SimProcess sim;
  sim.SetErrorFile(folder.dir.filePath(QStringLiteral("gateway.txt")));
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", Hours(17, 19)), {"--verbose"}),
           qPrintable(sim.Error()));
  if (setUp == QLatin1String("folder ini"))
    QVERIFY(QDir().mkpath(folder.Path() + "OrbikData.ini"));
  else if (setUp != QLatin1String("no profiles"))
    folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("5"));
  CollectProcess collect;
  QVERIFY(collect.Run(QStringList{"--folder", folder.Path()} + arguments));
  QCOMPARE(collect.exitCode, 2);
  QVERIFY2(collect.errors.contains(message), qPrintable(collect.errors));
  QVERIFY(!QDir(folder.Path() + "Protocols").exists());
  QVERIFY(!QDir(folder.Path() + "Data").exists());
  sim.Stop();
  QFile trace(folder.dir.filePath(QStringLiteral("gateway.txt")));
  QVERIFY(trace.open(QIODevice::ReadOnly));
  QVERIFY(!trace.readAll().contains("opened"));
}

void TestCollect::listReadsNothing() {
  Folder folder;
  folder.AddProfile(QStringLiteral("Узел"), 4001, QStringLiteral("1-3 5"), true, true);
  CollectProcess collect;
  QVERIFY(collect.Run({"--folder", folder.Path(), "--list"}));
  QCOMPARE(collect.exitCode, 0);
  QCOMPARE(collect.output,
           QStringLiteral("Узел: TCP 127.0.0.1:4001, ОРБИК-306,7,8, адреса \"1-3 5\", Почасовой, "
                          "Посуточный\n"));
  QVERIFY(!QDir(folder.Path() + "Protocols").exists());
}

QTEST_GUILESS_MAIN(TestCollect)
#include "tst_collect.moc"
