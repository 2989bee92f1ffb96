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

#include "collect/RowsOnDisk.h"
#include "modbus/Ansi.h"
#include "tests/support/CollectFolder.h"
#include "tests/support/CollectProcess.h"
#include "tests/support/SimProcess.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

// Row(17) gives "05.03.2024 17:00;17;50;": the hour is padded to two digits in the time and plain
// in the value.
QString Row(int hour) {
  return QStringLiteral("05.03.2024 %1:00;%2;50;").arg(hour, 2, 10, QLatin1Char('0')).arg(hour);
}

// The rows of every file of the kind `suffix` under the folder's Data, all days and copies.
QStringList AllRows(const QString& folder, const QString& suffix) {
  QStringList rows;
  // Four digits, the kind and an optional copy number: both "0305H0.csv" and "0305H0~1.csv" match
  // for the suffix "H0". Files of other kinds and the state file are passed over.
  const QRegularExpression name(QStringLiteral("^\\d{4}%1(~\\d+)?\\.csv$").arg(suffix));
  QDirIterator files(folder + "Data", QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    if (!name.match(QFileInfo(path).fileName()).hasMatch()) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    // The first four lines are the heading. The line end after the last row leaves an empty entry,
    // which is removed next.
    rows += FromAnsi(file.readAll()).split(QStringLiteral("\r\n")).mid(4);
    rows.removeAll(QString());
  }
  // Files are visited in no fixed order, so the rows are sorted and must be compared with a sorted
  // list. Duplicates stay in, so a record written twice makes the comparison fail.
  rows.sort();
  return rows;
}

// Both ends are included, and the padded hours keep the result in sorted order as well.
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
  void rowsAreOnTheDiskBeforeTheStateNamesThem();
  void killedAnywhereLeavesEveryRecordOnce_data();
  void killedAnywhereLeavesEveryRecordOnce();
  void stateTellsTheTruth_data();
  void stateTellsTheTruth();
  void twoCollectionsAtOnce();
  void twoMetersWithOneFactoryNumber();
  void quietOnSuccessAndNothingNew();
  void sigtermStopsAmongSilentAddresses();
  void usageErrorsReadNothing_data();
  void usageErrorsReadNothing();
  void listReadsNothing();
};

// Both meters answer at address 5, so their rows are told apart by the factory number. The seven
// hours from 17 to 23 are expected in each file and as the count in the summary.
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
  // Gives the positions of the first and last log lines that carry the profile's name in square
  // brackets, or -1 twice when there is none.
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

// Four collections' worth of rules in one folder: a first one with a start date, then later ones
// that give no date and must find their own start for each kind.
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
  // The log of the day is appended to, so the first run's lines are cut off. The bytes looked for
  // are a Modbus write of two registers at address 5. For the hourly kind the values 15 05 03 18
  // are hexadecimal for 21, 5, 3 and 24, which is 21:00 on 05.03.2024, the hour after the last
  // row. The journal asks for its last hour again, since more entries may have come within it.
  const QStringList secondLog = folder.LogLines().mid(firstLog.size());
  // The start written to register 96: hour, day, month, year - 2000.
  for (const char* start : {"04 15 05 03 18",   // hourly: the hour after 20:00
                            "04 00 06 03 18",   // daily: the next day
                            "04 12 05 03 18"})  // journal: the hour of its last entry
    QVERIFY2(!secondLog.filter(QStringLiteral(">>  05 10 00 60 00 02 ") + start).isEmpty(), start);
  QCOMPARE(folder.FileLines("00000001", "H0.csv").mid(4), Rows(17, 20));
  // Five lines are the four of the heading and the one record, so the second collection added
  // nothing.
  QCOMPARE(folder.FileLines("00000001", "A0.csv").size(), 5);
  QCOMPARE(folder.FileLines("00000001", "LOG.csv").size(), 5);

  // The meter gains records, one of them in the hour of the last entry: exactly those are added.
  sim.Stop();
  // The gateway comes back on the port it had before, because the saved profile still names that
  // port.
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
  // Two entries now share 18:00:00. That hour is read again, the entry already collected is passed
  // over and the other one is added, so a time alone is not enough to mark the position.
  QCOMPARE(folder.FileLines("00000001", "LOG.csv").mid(4),
           QStringList({"05.03.2024 18:00:00;Вскрытие;", "05.03.2024 18:00:00;Закрытие;",
                        "05.03.2024 19:00:00;Сброс;"}));
  QCOMPARE(folder.FileLines("00000001", "A0.csv").size(), 5);
  // No copies: every collection of the day went on in the same files.
  QDirIterator files(folder.Path() + "Data", QDir::Files, QDirIterator::Subdirectories);
  QStringList names;
  while (files.hasNext()) names << QFileInfo(files.next()).fileName();
  names.sort();
  // Each kind has one file without a "~" number, and the state lies beside them in the list. A
  // copy made by one of the later collections would add a name here.
  QCOMPARE(names, QStringList({kMonthDay + "A0.csv", kMonthDay + "CFG.csv", kMonthDay + "H0.csv",
                               kMonthDay + "LOG.csv", "collected.json"}));
}

void TestCollect::failuresAreNamedAndOneGatewayTakesTurns() {
  Folder folder;
  SimProcess sim;
  // The file has to be set before the gateway starts, because SimProcess hands it to the process
  // in Start. It receives the trace that is read at the end.
  sim.SetErrorFile(folder.dir.filePath(QStringLiteral("gateway.txt")));
  // Address 5 is sound, nobody answers at address 7, and the meter at address 9 reports 30
  // February as its clock. The three profiles below use one of these each.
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
  // One failed profile is enough for exit code 1, yet the rows of the sound profile must still be
  // written in full.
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
  // Picks out the requests that the gateway received, with the number of the connection each came
  // over.
  static const QRegularExpression kRequest(QStringLiteral("^connection (\\d+) rx "));
  QList<int> heard;
  for (const QString& line : QString::fromUtf8(trace.readAll()).split(u'\n'))
    if (const QRegularExpressionMatch match = kRequest.match(line); match.hasMatch())
      heard << match.captured(1).toInt();
  QVERIFY(!heard.isEmpty());
  // Taking turns gives a sequence such as 1 1 2 2 3, which is sorted. Requests of two profiles
  // mixed on the gateway would give 1 2 1 and fail. The last number, 3, shows one connection for
  // each profile.
  QVERIFY2(std::is_sorted(heard.begin(), heard.end()), qPrintable(trace.fileName()));
  QCOMPARE(heard.last(), 3);
}

// Twenty addresses where no meter answers: a SIGTERM two seconds in ends the run within one
// attempt's answer time, not after every address was tried.
void TestCollect::sigtermStopsAmongSilentAddresses() {
  Folder folder;
  SimProcess sim;
  // The gateway runs and accepts the connection, but its one meter is at address 5, outside the
  // profile's 21-40, so each attempt ends without an answer.
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", QString())), qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("21-40"));
  CollectProcess collect;
  QElapsedTimer running;
  running.start();
  qint64 signalledMs = -1;
  // The function is called repeatedly while the program runs. The negative start value of
  // signalledMs makes sure that the signal is sent once.
  QVERIFY(collect.Run({"--folder", folder.Path()}, 120000, [&](QProcess& process) {
    if (signalledMs < 0 && running.elapsed() >= 2000) {
      signalledMs = running.elapsed();
      process.terminate();
    }
  }));
  QVERIFY(signalledMs >= 0);
  // 143 is 128 plus 15, the number of SIGTERM, as shells report a process ended by that signal.
  QCOMPARE(collect.exitCode, 143);
  // Measured from the signal and not from the start, so the two seconds of waiting before it do
  // not count.
  QVERIFY2(running.elapsed() - signalledMs < 5000,
           qPrintable(QString::number(running.elapsed() - signalledMs)));
}

void TestCollect::sigtermStopsWithWholeRows() {
  Folder folder;
  SimProcess sim;
  QString hours;
  // Four days of records make the collection long enough for the signal to arrive while rows are
  // still being written. The place marker %2 occurs twice, so the hour also serves as the value.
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
                        // More than ten lines are the four of the heading and at least seven rows,
                        // which is why at least seven are expected after the stop.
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
  // A row cut off in the middle would lack its ending ";50;" and fail to match.
  for (const QString& row : rows) QVERIFY2(kRow.match(row).hasMatch(), qPrintable(row));
  // The state names the last row written.
  QFile stateFile(folder.Path() + QStringLiteral("Data/collected.json"));
  QVERIFY(stateFile.open(QIODevice::ReadOnly));
  const QJsonObject meters =
      QJsonDocument::fromJson(stateFile.readAll()).object()["meters"].toObject();
  QCOMPARE(meters.size(), 1);
  const QJsonObject hourly = meters.begin()->toObject()["H0"].toObject();
  const QDateTime last = QDateTime::fromString(hourly["last"].toString(), Qt::ISODate);
  // The first 16 characters of a row are its date and time, "dd.MM.yyyy hh:mm", so the state's ISO
  // time is brought into the same form before comparing.
  QCOMPARE(last.toString(QStringLiteral("dd.MM.yyyy hh:mm")), rows.last().left(16));
  // The count tells how many records of that last time have been collected; an hourly archive here
  // has one for each hour.
  QCOMPARE(hourly["count"].toInt(), 1);
}

// Every state that the collection commits names only rows that were synced to the disk before it,
// and the state follows the rows during a long kind, not only at its end.
void TestCollect::rowsAreOnTheDiskBeforeTheStateNamesThem() {
#ifndef ORBIK_SYNCTRACE
  QSKIP("no preloaded trace on this system");
#else
  Folder folder;
  SimProcess sim;
  QString records;
  for (int day = 5; day < 8; ++day)
    for (int hour = 0; hour < 24; ++hour)
      records += QStringLiteral("hourly 2024-03-%1 %2 %2 50\n")
                     .arg(day, 2, 10, QLatin1Char('0'))
                     .arg(hour);
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", records)), qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("5"));
  const QString trace = folder.dir.filePath(QStringLiteral("sync-trace"));
  CollectProcess collect;
  // The preloaded library writes a trace of the program's syncs and keeps a copy of each state,
  // which the loop below replays in order.
  collect.environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORBIK_SYNCTRACE));
  collect.environment.insert(QStringLiteral("ORBIK_SYNC_TRACE"), trace);
  // AddressSanitizer refuses to start when another library is loaded ahead of its runtime, as the
  // preload makes happen, so that check is switched off. Options already set are kept in front.
  collect.environment.insert(QStringLiteral("ASAN_OPTIONS"),
                             collect.environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                 QStringLiteral(":verify_asan_link_order=0"));
  QVERIFY(collect.Run({"--folder", folder.Path(), "--from", "05.03.2024"}));
  QCOMPARE(collect.exitCode, 0);

  // The canonical path resolves symbolic links on the way to the temporary folder, so that it can
  // equal the path noted in the trace.
  const QString hourlyFile =
      QFileInfo(folder.Path() + "Data/" + kToday + "/ОРБИК-307/00000001/" + kMonthDay + "H0.csv")
          .canonicalFilePath();
  QFile written(hourlyFile);
  QVERIFY(written.open(QIODevice::ReadOnly));
  // Read once, after the run. Rows are added at the end, so the first `synced` bytes of the
  // finished file are what the disk held at an earlier sync.
  const QByteArray rows = written.readAll();
  QFile traceFile(trace);
  QVERIFY(traceFile.open(QIODevice::ReadOnly));
  qint64 synced = 0;  // of the hourly file, at the last fsync
  int statesOfTheKind = 0;
  for (const QByteArray& line : traceFile.readAll().split('\n')) {
    if (line.startsWith("fsync ")) {
      const QList<QByteArray> parts = line.split(' ');
      // The path is cut out by position, not taken from the split parts, so blanks in it do no
      // harm. In "fsync 120 /tmp/a b" the lengths 5 and 3 plus two blanks make 10, and the rest
      // from there is the path.
      if (QString::fromLocal8Bit(line.mid(parts[0].size() + parts[1].size() + 2)) == hourlyFile)
        synced = parts[1].toLongLong();
    } else if (line.startsWith("state ")) {
      // The number after "state " is the ending of the file that holds the copy of that state.
      QFile state(trace + u'.' + QString::fromLatin1(line.mid(6)));
      QVERIFY(state.open(QIODevice::ReadOnly));
      const QJsonObject meters =
          QJsonDocument::fromJson(state.readAll()).object()["meters"].toObject();
      const QJsonObject hourly = meters.begin()->toObject()["H0"].toObject();
      const QDateTime last = QDateTime::fromString(hourly["last"].toString(), Qt::ISODate);
      // The date and time are taken as they stand and marked as UTC, the form of the position read
      // from the rows, so the local time zone cannot shift the comparison.
      const RecordPosition named{QDateTime(last.date(), last.time(), Qt::UTC),
                                 hourly["count"].toInt()};
      // The limit, the year 2100, lies after all the records here, so it holds none of them back.
      const RecordPosition onDisk = LastRows(rows.left(synced), ArchiveKind::Hourly,
                                             QDateTime(QDate(2100, 1, 1), {}, Qt::UTC));
      // The later of the two must be the one on the disk. Equal positions pass; a state that names
      // a row beyond the last sync fails.
      QVERIFY2(RecordPosition::Later(named, onDisk) == onDisk,
               qPrintable(QStringLiteral("state %1 names %2, the disk held up to %3")
                              .arg(QString::fromLatin1(line.mid(6)), last.toString(),
                                   onDisk.key.toString())));
      ++statesOfTheKind;
    }
  }
  QVERIFY2(statesOfTheKind >= 3, qPrintable(QString::number(statesOfTheKind)));
#endif
}

// The kill points leave different things behind: a file that may have no rows yet, some rows of a
// kind, one kind finished and the next begun, or a state already saved. The next collection has to
// work out from the files and the state what is still missing.
void TestCollect::killedAnywhereLeavesEveryRecordOnce_data() {
  QTest::addColumn<QString>("killPoint");
  QTest::addColumn<bool>("nextDay");  // the next collection on the following day
  // Two meters, at addresses 5 and 6, report one factory number; killed while the second one
  // writes, whose files are numbered copies that do not tell whose rows they hold.
  QTest::addColumn<bool>("shared");
  QTest::newRow("kind's file made, same day") << "kind's file made" << false << false;
  QTest::newRow("between rows, same day") << "between rows" << false << false;
  QTest::newRow("between rows, next day") << "between rows" << true << false;
  QTest::newRow("after a kind's end, next day") << "after a kind's end" << true << false;
  QTest::newRow("state saved, same day") << "state saved" << false << false;
  QTest::newRow("between rows of one factory number's second meter, same day")
      << "between rows" << false << true;
  QTest::newRow("between rows of one factory number's second meter, next day")
      << "between rows" << true << true;
}

// Killed at a point of a collection of three kinds, then collected again with --new: every record
// is in the files exactly once, none lost.
void TestCollect::killedAnywhereLeavesEveryRecordOnce() {
  QFETCH(QString, killPoint);
  QFETCH(bool, nextDay);
  QFETCH(bool, shared);
  Folder folder;
  SimProcess sim;
  // The records of the meter at address 5, and of the one at 6 when they share a factory number:
  // the same times, other values.
  const QList<int> addresses = shared ? QList<int>{5, 6} : QList<int>{5};
  QString scenario;
  QStringList hourly;
  QStringList daily;
  QStringList events;
  for (const int address : addresses) {
    // Address 6 reports values greater by 100, so its row for 17:00 holds 117 where address 5 has
    // 17. Without this a record lost by one meter and doubled for the other would go unnoticed.
    const int value = address == 5 ? 0 : 100;
    QString records;
    for (int day = 5; day < 7; ++day)
      for (int hour = 0; hour < (day == 5 ? 24 : 6); ++hour) {
        records += QStringLiteral("hourly 2024-03-%1 %2 %3 50\n")
                       .arg(day, 2, 10, QLatin1Char('0'))
                       .arg(hour)
                       .arg(hour + value);
        // The meter holds the whole first day, but the collection is expected to begin at 17:00.
        // That makes 7 rows on 5 March and 6 on the next day for each meter.
        if (day > 5 || hour >= 17)
          hourly << QStringLiteral("%1.03.2024 %2:00;%3;50;")
                        .arg(day, 2, 10, QLatin1Char('0'))
                        .arg(hour, 2, 10, QLatin1Char('0'))
                        .arg(hour + value);
      }
    // The two journal entries share one time, so a position has to count the entries within it.
    // "Сброс" reads the same for both meters and is then expected twice.
    records += QStringLiteral(
                   "daily 2024-03-06 0 %1 2\ndaily 2024-03-07 0 %2 4\n"
                   "events 2024-03-06 10 \"Вскрытие %3\"\nevents 2024-03-06 10 \"Сброс\"\n")
                   .arg(1 + value)
                   .arg(3 + value)
                   .arg(address);
    daily << QStringLiteral("06.03.2024;%1;2;").arg(1 + value)
          << QStringLiteral("07.03.2024;%1;4;").arg(3 + value);
    events << QStringLiteral("06.03.2024 10:00:00;Вскрытие %1;").arg(address)
           << QStringLiteral("06.03.2024 10:00:00;Сброс;");
    scenario += Meter(address, shared ? "00000000" : "00000001", records);
  }
  hourly.sort();
  daily.sort();
  events.sort();
  QVERIFY2(folder.StartGateway(sim, scenario), qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), shared ? "5 6" : "5", true, true, true);
  const QString factory = shared ? "00000000" : "00000001";
  const QString data = folder.Path() + QStringLiteral("Data/");
  // The common beginning of the names of today's files for this meter; the kind and the ending are
  // added to it below.
  const QString meter = data + kToday + QStringLiteral("/ОРБИК-307/") + factory + u'/' + kMonthDay;
  // The outer function is called at once and returns the check for this row's kill point, so the
  // polling below does not look at the name again.
  const std::function<bool()> reached = [&]() -> std::function<bool()> {
    if (killPoint == QLatin1String("kind's file made"))
      return [=] { return QFileInfo::exists(meter + "H0.csv"); };
    if (killPoint == QLatin1String("between rows"))
      // The second meter's file is made when the first one's is kept as a copy.
      return [&] {
        // With a shared factory number the copy "~1" appears once the second meter's turn has
        // come, so H0.csv then holds the second meter's rows. More than eight lines are the four
        // of the heading and at least five rows.
        return (!shared || QFileInfo::exists(meter + "H0~1.csv")) &&
               folder.FileLines(factory, "H0.csv").size() > 8;
      };
    // The daily file is made after the hourly kind is finished, so its presence marks the gap
    // between the two.
    if (killPoint == QLatin1String("after a kind's end"))
      return [=] { return QFileInfo::exists(meter + "A0.csv"); };
    return [=] { return QFileInfo::exists(data + "collected.json"); };
  }();
  CollectProcess collect;
  bool killed = false;
  QVERIFY(collect.Run({"--folder", folder.Path(), "--new", "--from", "05.03.2024"}, 120000,
                      [&](QProcess& process) {
                        if (!killed && reached()) {
                          killed = true;
                          // SIGKILL cannot be caught, so the program gets no chance to save its
                          // state or finish a file, unlike in the SIGTERM cases.
                          process.kill();
                        }
                      }));
  // Without this check a collection that ended before the kill point was seen would pass as if it
  // had been killed.
  QVERIFY(killed);
  // Renaming today's folder to yesterday's date stands in for a day gone by. The next collection
  // then has to start new files and still find what the older folder holds.
  if (nextDay) {
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    QVERIFY(QDir(data).rename(kToday, yesterday));
  }
  QVERIFY(collect.Run({"--folder", folder.Path(), "--new", "--from", "05.03.2024"}));
  QCOMPARE(collect.exitCode, 0);
  // Rows are gathered over all days and copies, so a lost record and a repeated one both show as a
  // difference.
  QCOMPARE(AllRows(folder.Path(), "H0"), hourly);
  QCOMPARE(AllRows(folder.Path(), "A0"), daily);
  QCOMPARE(AllRows(folder.Path(), "LOG"), events);
}

void TestCollect::stateTellsTheTruth_data() {
  QTest::addColumn<QString>("records");   // of the meter at address 5
  QTest::addColumn<QString>("fault");     // of the collection looked at
  QTest::addColumn<int>("exitCode");      // of that collection
  QTest::addColumn<QStringList>("rows");  // of today's hourly file after it
  QTest::addColumn<QString>("said");      // in its standard error or output
  const QString hours = Hours(17, 19);
  // Being later than the meter's clock, this record does not move the position. It is therefore
  // read and written again by the second collection and stands in the file twice, while hours 17
  // to 19 stand there once.
  QTest::newRow("a record dated 2099: written, no position")
      << hours + "hourly 2099-01-01 0 99 50\n"
      << "second collection" << 0
      << Rows(17, 19) + QStringList{"01.01.2099 00:00;99;50;", "01.01.2099 00:00;99;50;"}
      << "1 позже часов прибора, не приняты за собранное";
  // The hour 18 comes twice in the archive. The kind ends there with exit code 1: the rows up to
  // 18 are kept once, and the record of hour 19 is not expected.
  QTest::newRow("a meter that repeats its record")
      << Hours(17, 18) + "hourly 2024-03-05 18 18 50\nhourly 2024-03-05 19 19 50\n"
      << "" << 1 << Rows(17, 18) << "Прибор повторил запись 05.03.2024 18:00";
#ifdef ORBIK_SYNCTRACE
  // The rows up to hour 23 are written even though the state is not saved, and the exit code still
  // tells of the failure.
  QTest::newRow("a full disk during the state's save")
      << hours << "disk full" << 1 << Rows(17, 23)
      << "Состояние сбора не сохранено: не удалось записать";
#endif
  QTest::newRow("a state that cannot be written")
      << hours << "state is a folder" << 1 << Rows(17, 23)
      << "Состояние сбора не сохранено: не удалось записать";
  // An empty rows column does not mean an empty file here: how far the writing got is left open,
  // and the body checks the number of rows instead.
  QTest::newRow("a file-size limit")
      << hours << "ulimit -f" << 1 << QStringList() << "File too large";
  QTest::newRow("an empty address list")
      << hours << "no addresses" << 1 << QStringList{"<no file>"}
      << "Узел: профиль не читается: список адресов приборов пуст";
  QTest::newRow("TCP without an address")
      << hours << "no IP address" << 1 << QStringList{"<no file>"}
      << "Узел: профиль не читается: TCP без IP-адреса";
}

// One collection, or, for the faults that need one before them, a collection of hours 17 to 19,
// then the meter gains records up to hour 23 and a second collection goes on under the fault; a
// fault of the state mended, a third collection writes nothing twice.
void TestCollect::stateTellsTheTruth() {
  QFETCH(QString, records);
  QFETCH(QString, fault);
  QFETCH(int, exitCode);
  QFETCH(QStringList, rows);
  QFETCH(QString, said);
  Folder folder;
  SimProcess sim;
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", records)), qPrintable(sim.Error()));
  const int port = sim.TcpPort();
  folder.AddProfile(QStringLiteral("Узел"), port, fault == "no addresses" ? QString() : "5");
  if (fault == "no IP address")
    IniFile(folder.Path() + QStringLiteral("OrbikData.ini"))
        .WriteString(QStringLiteral("Узел"), QStringLiteral("edADDR"), QString());
  const QStringList arguments{"--folder", folder.Path(), "--new", "--from", "05.03.2024"};
  CollectProcess collect;
  QVERIFY(collect.Run(arguments));
  const QString state = folder.Path() + QStringLiteral("Data/collected.json");
  // Kept to compare with after a failed save. It stays empty when the first collection left no
  // state.
  QByteArray stateBefore;
  if (QFile file(state); file.open(QIODevice::ReadOnly)) stateBefore = file.readAll();

  // These three faults strike a second collection, so a good first one and a meter with more
  // records must come before them.
  const bool grows = fault == "disk full" || fault == "state is a folder" || fault == "ulimit -f";
  if (grows) {
    QCOMPARE(collect.exitCode, 0);
    sim.Stop();
    QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", Hours(17, 23)), {}, port),
             qPrintable(sim.Error()));
  }
#ifdef ORBIK_SYNCTRACE
  if (fault == "disk full") {
    collect.environment.insert("ORBIK_STATE_DISK_FULL", "1");
    collect.environment.insert("LD_PRELOAD", ORBIK_SYNCTRACE);
    collect.environment.insert(
        "ASAN_OPTIONS", collect.environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
  }
#endif
  if (fault == "state is a folder") {
    // A folder with the state's name can be neither read as a state nor replaced by a file. What
    // was collected before must then be found from the rows alone, since hours 17 to 19 may not
    // appear again.
    QVERIFY(QFile::remove(state));
    QVERIFY(QDir().mkpath(state));
  }
  if (fault == "ulimit -f") {
    // Files of 512 bytes at most: the log, already longer, fails first.
    const QStringList shell{
        "-c", QStringLiteral("ulimit -f 1 && exec %1 \"$@\"").arg(ORBIK_COLLECT), "sh"};
    // The "sh" after the script becomes $0, so "$@" holds exactly the program's arguments. With
    // exec the program takes the place of the shell, and its exit code is the one seen here.
    QVERIFY(collect.Run(shell + arguments, 120000, {}, QStringLiteral("/bin/sh")));
  } else if (grows || fault == "second collection") {
    QVERIFY(collect.Run(arguments));
  }
  QCOMPARE(collect.exitCode, exitCode);
  QVERIFY2((collect.errors + collect.output).contains(said),
           qPrintable(collect.errors + collect.output));
  const QStringList hourly = folder.FileLines("00000001", "H0.csv");
  if (rows.isEmpty()) {
    // Whatever was written before the limit stopped it: whole rows only.
    QVERIFY2(!hourly.first().startsWith(u'<'), qPrintable(hourly.first()));
    // The three rows of the first collection, hours 17 to 19, must have survived.
    QVERIFY(hourly.mid(4).size() >= 3);
  } else {
    QCOMPARE(rows.first() == "<no file>" ? hourly : hourly.mid(4), rows);
  }
  if (!grows) return;
  // A failed save must not leave its unfinished file behind.
  QVERIFY(!QFileInfo::exists(state + ".new"));
  if (fault == "disk full") {
    QFile file(state);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The old state has to be unchanged byte for byte, which it would not be if the new one were
    // written over it.
    QCOMPARE(file.readAll(), stateBefore);
  }
  // Mended, the next collection passes over what is on the disk already.
  collect.environment = QProcessEnvironment::systemEnvironment();
  if (fault == "state is a folder") QVERIFY(QDir(state).removeRecursively());
  QVERIFY(collect.Run(arguments));
  QCOMPARE(collect.exitCode, 0);
  // Hours 17 to 23 once each: the rows written under the fault were recognised although no state
  // named them.
  QCOMPARE(AllRows(folder.Path(), "H0"), Rows(17, 23));
}

// Two collections started together on one folder and gateway take turns on the channel: every
// record once, both say they succeeded; a third comer that would not wait is told the channel is
// busy.
void TestCollect::twoCollectionsAtOnce() {
  Folder folder;
  SimProcess sim;
  QString hours;
  for (int day = 5; day < 7; ++day)
    for (int hour = 0; hour < (day == 5 ? 24 : 6); ++hour)
      hours += QStringLiteral("hourly 2024-03-%1 %2 %2 50\n")
                   .arg(day, 2, 10, QLatin1Char('0'))
                   .arg(hour);
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", hours) + Meter(6, "00000002", hours)),
           qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("5 6"), true, false,
                    false);
  const QStringList arguments{"--folder", folder.Path(), "--new", "--from", "05.03.2024"};
  QProcess second;
  second.setProgram(QStringLiteral(ORBIK_COLLECT));
  second.setArguments(arguments);
  CollectProcess first;
  bool started = false;
  // The second collection is started from the first one's polling, so the first is already running
  // when the second begins.
  QVERIFY(first.Run(arguments, 120000, [&](QProcess&) {
    if (!started) {
      started = true;
      second.start();
    }
  }));
  QVERIFY(second.waitForFinished(120000));
  QCOMPARE(first.exitCode, 0);
  QCOMPARE(second.exitCode(), 0);
  const QString secondOutput = QString::fromLocal8Bit(second.readAllStandardOutput());
  QVERIFY2(secondOutput.contains(QStringLiteral("Файлы: ")), qPrintable(secondOutput));
  QStringList expected;
  // Seven hours of 5 March and six of the next day make 13 rows for each meter, in order of time
  // as in the file.
  for (int day = 5; day < 7; ++day)
    for (int hour = day == 5 ? 17 : 0; hour < (day == 5 ? 24 : 6); ++hour)
      expected << QStringLiteral("%1.03.2024 %2:00;%3;50;")
                      .arg(day, 2, 10, QLatin1Char('0'))
                      .arg(hour, 2, 10, QLatin1Char('0'))
                      .arg(hour);
  for (const QString factory : {"00000001", "00000002"})
    QCOMPARE(folder.FileLines(factory, "H0.csv").mid(4), expected);
  // No copy was made: the second comer went on in the first one's files.
  QCOMPARE(AllRows(folder.Path(), "H0").size(), 2 * expected.size());
  const QStringList log = folder.LogLines();
  // This line of the log proves that the two really met on the channel and one waited, rather than
  // running one after the other by chance.
  QVERIFY2(!log.filter(QStringLiteral("Канал занят: TCP 127.0.0.1:%1, ожидание").arg(sim.TcpPort()))
                .isEmpty(),
           qPrintable(log.join(u'\n')));
}

// Addresses 5 and 6 report one model and factory number (unprogrammed meters): each keeps its
// own records and position, in files kept as the window keeps them, and a warning names both.
void TestCollect::twoMetersWithOneFactoryNumber() {
  Folder folder;
  SimProcess sim;
  QString six;
  // Address 6 has the same hours with other values: 117 and 60 at 17:00, where address 5 has 17
  // and 50. This tells whose row is whose although the factory numbers are equal.
  for (int hour = 17; hour <= 19; ++hour)
    six += QStringLiteral("hourly 2024-03-05 %1 %2 60\n").arg(hour).arg(hour + 100);
  QVERIFY2(
      folder.StartGateway(sim, Meter(5, "00000000", Hours(17, 19)) + Meter(6, "00000000", six)),
      qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("5 6"));
  QStringList both = Rows(17, 19);
  for (int hour = 17; hour <= 19; ++hour)
    both << QStringLiteral("05.03.2024 %1:00;%2;60;").arg(hour).arg(hour + 100);
  both.sort();
  CollectProcess collect;
  // The second round has nothing to add. If the two meters shared one position, or a copy's rows
  // were taken for the other meter's, rows would be doubled or lost here.
  for (int run = 0; run < 2; ++run) {
    QVERIFY(collect.Run({"--folder", folder.Path(), "--new", "--from", "05.03.2024"}));
    QCOMPARE(collect.exitCode, 0);
    QCOMPARE(AllRows(folder.Path(), "H0"), both);
  }
  QVERIFY2(collect.errors.contains(QStringLiteral("адреса 5 и 6: одинаковые модель и заводской "
                                                  "номер (ОРБИК-307 № 00000000)")),
           qPrintable(collect.errors));
}

// A collection that went well prints nothing with --quiet; one with nothing new says so and makes
// no file; the summary ends with the files' folder, the records written and the time taken.
void TestCollect::quietOnSuccessAndNothingNew() {
  Folder folder;
  SimProcess sim;
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", Hours(17, 19))), qPrintable(sim.Error()));
  folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("5"));
  CollectProcess collect;
  QVERIFY(collect.Run({"--folder", folder.Path(), "--from", "05.03.2024"}));
  QCOMPARE(collect.exitCode, 0);
  // The folder's path is escaped, so that its dots match literally. The seconds are left open, and
  // the final "$" makes the time the last line.
  QVERIFY2(collect.output.contains(
               QRegularExpression(QStringLiteral("\nФайлы: %1\nЗаписей: 3\nВремя: 0:00:\\d\\d\n$")
                                      .arg(QRegularExpression::escape(folder.Path() + "Data")))),
           qPrintable(collect.output));
  // The next day nothing is new: no file for the kind, and the log says why.
  const QString data = folder.Path() + QStringLiteral("Data/");
  // Moves the collected files to another date, so that today has no folder of its own and a file
  // made needlessly by the quiet run would be found.
  QVERIFY(QDir(data).rename(kToday, QStringLiteral("2024-03-06")));
  QVERIFY(collect.Run({"--folder", folder.Path(), "--quiet"}));
  QCOMPARE(collect.exitCode, 0);
  QCOMPARE(collect.output, QString());
  QCOMPARE(collect.errors, QString());
  QCOMPARE(folder.FileLines("00000001", "H0.csv"), QStringList{"<no file>"});
  // The two lines have different meanings: nothing new since the last record, against an archive
  // that holds nothing at all. The log must give the first.
  QVERIFY(!folder.LogLines().filter(QStringLiteral("Новых записей нет")).isEmpty());
  QVERIFY(folder.LogLines().filter(QStringLiteral("Нет данных в архиве")).isEmpty());
}

// The column setUp names what is put in the program's way: an INI file that is a folder, or no
// saved profile. When it is empty, one good profile is added and the arguments alone are at fault.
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
  QTest::newRow("shared without PostgreSQL") << QStringList{"--shared"} << ""
                                             << "--shared needs a PostgreSQL store";
  QTest::newRow("name without shared") << QStringList{"--name", "c1"} << ""
                                       << "--name need --shared";
}

void TestCollect::usageErrorsReadNothing() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, setUp);
  QFETCH(QString, message);
  Folder folder;
  SimProcess sim;
  sim.SetErrorFile(folder.dir.filePath(QStringLiteral("gateway.txt")));
  // A working gateway is there on purpose: the case shows that the program did not turn to it, not
  // that it could not.
  QVERIFY2(folder.StartGateway(sim, Meter(5, "00000001", Hours(17, 19)), {"--verbose"}),
           qPrintable(sim.Error()));
  if (setUp == QLatin1String("folder ini"))
    QVERIFY(QDir().mkpath(folder.Path() + "OrbikData.ini"));
  else if (setUp != QLatin1String("no profiles"))
    folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("5"));
  CollectProcess collect;
  QVERIFY(collect.Run(QStringList{"--folder", folder.Path()} + arguments));
  // Exit code 2 is for a call that cannot be carried out, apart from 1 for a collection that
  // failed.
  QCOMPARE(collect.exitCode, 2);
  QVERIFY2(collect.errors.contains(message), qPrintable(collect.errors));
  // Neither the log's folder nor the data folder may appear, so the arguments and profiles have to
  // be checked before anything is written.
  QVERIFY(!QDir(folder.Path() + "Protocols").exists());
  QVERIFY(!QDir(folder.Path() + "Data").exists());
  // The gateway is ended before its trace is read, so that the file is complete. No "opened" in it
  // means that no connection was made.
  sim.Stop();
  QFile trace(folder.dir.filePath(QStringLiteral("gateway.txt")));
  QVERIFY(trace.open(QIODevice::ReadOnly));
  QVERIFY(!trace.readAll().contains("opened"));
}

void TestCollect::listReadsNothing() {
  Folder folder;
  // No gateway is started for this case, so the list has to come from the saved profile alone. The
  // journal is not switched on, and the expected line names just the hourly and daily kinds.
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
