// The parts of orbik-collect on their own: its command line, where a kind starts again after what
// was collected, the record of what was collected, and the run's limits that the window's runs do
// not have (a kind's record limit, the modem's wait for CONNECT); the locks that keep runs of other
// processes off a channel and a meter's files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/MeterLock.h"
#include "app/ReadingRun.h"
#include "collect/CollectOptions.h"
#include "collect/CollectionState.h"
#include "collect/ProfileJob.h"
#include "collect/ProfileRunHost.h"
#include "collect/RowsOnDisk.h"
#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/FileLock.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/NativeFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/FixedRunHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

// UTC keeps the expected times free of the machine's time zone and daylight-saving changes, so the
// hour after At(2024, 2, 29, 23) is At(2024, 3, 1, 0) wherever the tests run.
QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// A file of `kind` with its four header lines and `rows` (each given its CR LF), and `tail`.
QByteArray KindFile(const QStringList& rows, const QByteArray& tail = {}) {
  // `tail` is added after the last CR LF and gets none of its own, so a caller can use it for a
  // row whose writing was broken off.
  QByteArray bytes = "ОРБИК-307\r\n00000001\r\nАрхив\r\nДата;V1;\r\n";
  for (const QString& row : rows) bytes += ToAnsi(row) + "\r\n";
  return bytes + tail;
}

// Makes the folders on the way first, because QFile does not. An existing file is emptied by
// WriteOnly, and a short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A run of the hourly archive of the meter at address 5 behind the gateway on `port`.
FixedRunHost HourlyOfAddress5(int port) {
  // The start is left as FixedRunHost has it; a test that needs a certain start sets it on the
  // returned host.
  FixedRunHost host;
  host.addresses = QStringLiteral("5");
  host.connection.Tcp = true;
  host.connection.TcpHost = QStringLiteral("127.0.0.1");
  host.connection.TcpPort = port;
  host.kinds = {ArchiveKind::Hourly};
  return host;
}

// A run companion that ends a kind after a few records.
class FewRecords : public RunCompanion {
 public:
  // Must stay below the seven hourly records that kindEndsAtItsRecordLimit puts in its scenario,
  // or the archive would end before the limit is reached.
  int MaxRecordsPerKind() const override { return 3; }
};

}  // namespace

// QtTest runs the private slots. A slot ending in `_data` fills the table for the slot named
// without that ending, which then runs once for each row, so a failure names its row. Tests that
// touch files make their own temporary folder and share nothing through members.
class TestCollectParts : public QObject {
  Q_OBJECT

 private slots:
  // In rows with `valid` false the last three columns are placeholders: commandLine() returns
  // before it compares them.
  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("newOnly");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QStringList>("profiles");
    QTest::newRow("nothing: new records")
        << QStringList() << true << true << QDate() << QStringList();
    // A date without --new switches newOnly off. What is left after the options is taken as
    // profile names, and "b c" stays one name because the arguments arrive already split.
    QTest::newRow("a date: everything from it")
        << QStringList{"--from", "05.03.2024", "A", "b c"} << true << false << QDate(2024, 3, 5)
        << QStringList{"A", "b c"};
    // Giving --new explicitly keeps newOnly on beside a date, so both values must come through.
    // 2024 is a leap year, so 29.02 is a real day.
    QTest::newRow("new records, a date for the rest")
        << QStringList{"--new", "--from", "29.02.2024"} << true << true << QDate(2024, 2, 29)
        << QStringList();
    QTest::newRow("no such date") << QStringList{"--from", "30.02.2024"} << false << false
                                  << QDate() << QStringList();
    // Only the day.month.year form is accepted; a valid ISO date is refused rather than read some
    // other way.
    QTest::newRow("a date in another form")
        << QStringList{"--from", "2024-03-05"} << false << false << QDate() << QStringList();
    QTest::newRow("date missing") << QStringList{"--from"} << false << false << QDate()
                                  << QStringList();
    QTest::newRow("no jobs") << QStringList{"--jobs", "0"} << false << false << QDate()
                             << QStringList();
    QTest::newRow("unknown option")
        << QStringList{"--all"} << false << false << QDate() << QStringList();
  }

  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(bool, newOnly);
    QFETCH(QDate, from);
    QFETCH(QStringList, profiles);
    QString error;
    // An empty optional means the arguments were refused, and `error` must then hold a text to
    // show.
    const std::optional<CollectOptions> options = ParseCollectOptions(arguments, &error);
    QCOMPARE(options.has_value(), valid);
    if (!valid) {
      QVERIFY(!error.isEmpty());
      // There are no options to look at here; dereferencing the empty optional below would be
      // undefined.
      return;
    }
    QCOMPARE(options->newOnly, newOnly);
    // A missing date becomes a null QDate, which equals the null QDate() in the rows that give
    // none.
    QCOMPARE(options->from.value_or(QDate()), from);
    QCOMPARE(options->profiles, profiles);
  }

  void startAfterWhatWasCollected_data() {
    QTest::addColumn<ArchiveKind>("kind");
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<QDateTime>("start");
    // The added hour crosses midnight, a leap day and the end of a month at once.
    QTest::newRow("hourly: the hour after")
        << ArchiveKind::Hourly << At(2024, 2, 29, 23) << At(2024, 3, 1, 0);
    QTest::newRow("daily: the next day")
        << ArchiveKind::Daily << At(2024, 12, 31) << At(2025, 1, 1);
    QTest::newRow("emergency: the next day")
        << ArchiveKind::EmergencyDaily << At(2024, 2, 28) << At(2024, 2, 29);
    QTest::newRow("monthly: the next month")
        << ArchiveKind::Monthly << At(2024, 12, 1) << At(2025, 1, 1);
    // The result is the first day of the following month, not the last date plus one month:
    // 31.01.2024 gives 01.02.2024, where adding a month would give 29.02.2024.
    QTest::newRow("integral: the next month")
        << ArchiveKind::IntegralMonthly << At(2024, 1, 31) << At(2024, 2, 1);
    // Journal entries can share one time, so the start does not move past the last one: entries of
    // that same time may still be uncollected.
    QTest::newRow("events: the hour of the last")
        << ArchiveKind::EventJournal << At(2024, 3, 5, 18, 0, 0) << At(2024, 3, 5, 18);
    QTest::newRow("protected: its day")
        << ArchiveKind::ProtectedJournal << At(2024, 3, 5) << At(2024, 3, 5);
  }

  void startAfterWhatWasCollected() {
    QFETCH(ArchiveKind, kind);
    QFETCH(QDateTime, last);
    QFETCH(QDateTime, start);
    QCOMPARE(ProfileJob::StartAfter(kind, last), start);
  }

  void collectionStateKeepsTheLastRecord() {
    QTemporaryDir dir;
    // The Data folder does not exist yet, so CollectionState has to make it before its first write
    // can succeed.
    const QString path = dir.filePath(QStringLiteral("Data/collected.json"));
    // The four NULs belong to the string, which is eight characters long. They must survive the
    // trip through the JSON file, and the lookup with plain "1234" further down must not match.
    const QString factory = QStringLiteral("1234\u0000\u0000\u0000\u0000");  // as a meter sends it
    {
      // This object is gone before `again` is built, so everything checked after the block has
      // been read back from the file.
      CollectionState state(path);
      QVERIFY(state.Problem().isEmpty());  // missing: nothing collected yet
      QVERIFY(!state.Collected("ОРБИК-307", factory, ArchiveKind::Hourly).IsSet());
      QVERIFY(state.Note("ОРБИК-307", factory, ArchiveKind::Hourly, {At(2024, 3, 5, 18), 1}));
      // The same meter and time as the hourly note but a count of 2; the two must stay apart by
      // kind.
      QVERIFY(state.Note("ОРБИК-307", factory, ArchiveKind::EventJournal, {At(2024, 3, 5, 18), 2}));
      // The position noted last holds: one taken back (a date in the future that was no
      // position) replaces a later one.
      QVERIFY(state.Note("ОРБИК-307", factory, ArchiveKind::Hourly, {At(2099, 1, 1), 1}));
      QVERIFY(state.Note("ОРБИК-307", factory, ArchiveKind::Hourly, {At(2024, 3, 5, 18), 1}));
      // The file a meter's rows go to is kept beside its position, apart for another address.
      QVERIFY(state.NoteRowsFile("ОРБИК-307", factory, ArchiveKind::Hourly, "1:2"));
      // The trailing 6 is an address. The call above leaves it out, and each of the two must later
      // find its own file.
      QVERIFY(state.NoteRowsFile("ОРБИК-307", factory, ArchiveKind::Hourly, "1:3", 6));
      // Noting a position once more must not drop the rows files noted just before; both are
      // looked up below.
      QVERIFY(state.Note("ОРБИК-307", factory, ArchiveKind::Hourly, {At(2024, 3, 5, 18), 1}));
    }
    CollectionState again(path);
    QCOMPARE(again.RowsFile("ОРБИК-307", factory, ArchiveKind::Hourly), QStringLiteral("1:2"));
    QCOMPARE(again.RowsFile("ОРБИК-307", factory, ArchiveKind::Hourly, 6), QStringLiteral("1:3"));
    QCOMPARE(again.RowsFile("ОРБИК-307", factory, ArchiveKind::Daily), QString());
    // The outer parentheses keep the comma within the braces from splitting the macro's arguments.
    QCOMPARE(again.Collected("ОРБИК-307", factory, ArchiveKind::Hourly),
             (RecordPosition{At(2024, 3, 5, 18), 1}));
    QCOMPARE(again.Collected("ОРБИК-307", factory, ArchiveKind::EventJournal),
             (RecordPosition{At(2024, 3, 5, 18), 2}));
    QVERIFY(!again.Collected("ОРБИК-307", QStringLiteral("1234"), ArchiveKind::Hourly).IsSet());
    QVERIFY(!again.Collected("ОРБИК-307", factory, ArchiveKind::Daily).IsSet());
  }

  void lastRowsOfAFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ArchiveKind>("kind");
    QTest::addColumn<RecordPosition>("position");
    QTest::newRow("header only") << KindFile({}) << ArchiveKind::Hourly << RecordPosition{};
    // The count is the number of records at the last time, not of rows in the file: two rows at
    // 17:00 and 18:00 give 18:00 with a count of 1.
    QTest::newRow("whole rows") << KindFile({"05.03.2024 17:00;1;", "05.03.2024 18:00;2;"})
                                << ArchiveKind::Hourly << RecordPosition{At(2024, 3, 5, 18), 1};
    // The tail has no CR LF, so 18:00 is ignored and the position stays at 17:00. Counting it
    // would make the next collection skip a record that was never fully written.
    QTest::newRow("a row cut short is no record")
        << KindFile({"05.03.2024 17:00;1;"}, "05.03.2024 18:00;2") << ArchiveKind::Hourly
        << RecordPosition{At(2024, 3, 5, 17), 1};
    // Both entries have the time 18:00:00, so the count is 2. The time alone could not tell
    // whether the second had been collected.
    QTest::newRow("entries of one time counted")
        << KindFile({"05.03.2024 18:00:00;Вскрытие;", "05.03.2024 18:00:00;Закрытие;"})
        << ArchiveKind::EventJournal << RecordPosition{At(2024, 3, 5, 18), 2};
    // With the clock at 10.03.2024 12:00 the 2099 row is passed over, but reading goes on after
    // it, so 18:00 is found.
    QTest::newRow("a record after the meter's clock is no position")
        << KindFile({"05.03.2024 17:00;1;", "01.01.2099 00:00;2;", "05.03.2024 18:00;3;"})
        << ArchiveKind::Hourly << RecordPosition{At(2024, 3, 5, 18), 1};
  }
  void lastRowsOfAFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(ArchiveKind, kind);
    QFETCH(RecordPosition, position);
    // The last argument is the meter's clock: rows later than it do not count as positions.
    QCOMPARE(LastRows(bytes, kind, At(2024, 3, 10, 12)), position);
  }

  void rowsOnDiskOfTheDaysSince() {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    // The layout is Data/day/model/factory number/name. The day is that of the folder; the rows
    // inside can belong to an earlier day.
    const auto meterFile = [&](const QString& day, const QString& name) {
      return data + u'/' + day + QStringLiteral("/ОРБИК-307/00000001/") + name;
    };
    QVERIFY(WriteFile(meterFile("2024-03-06", "0306H0.csv"), KindFile({"05.03.2024 17:00;1;"})));
    // A numbered copy of the next day holds the last rows; a day before `since` is not looked at.
    QVERIFY(WriteFile(meterFile("2024-03-07", "0307H0~1.csv"),
                      KindFile({"05.03.2024 18:00;1;", "05.03.2024 19:00;1;"})));
    // Its 23:00 is later than any row that should count, so looking into this folder by mistake
    // would change the result from 19:00 to 23:00.
    QVERIFY(WriteFile(meterFile("2024-03-05", "0305H0.csv"), KindFile({"05.03.2024 23:00;1;"})));
    // Other kinds, meters and names are not this kind's rows.
    QVERIFY(WriteFile(meterFile("2024-03-07", "0307A0.csv"), KindFile({"07.03.2024;1;"})));
    // This row and the one in old0307H0.csv are later than 05.03 19:00 too, so accepting another
    // meter's folder or a name with something before it would show in the result.
    QVERIFY(WriteFile(data + "/2024-03-07/ОРБИК-307/00000002/0307H0.csv",
                      KindFile({"06.03.2024 01:00;1;"})));
    QVERIFY(WriteFile(meterFile("2024-03-07", "old0307H0.csv"), KindFile({"06.03.2024 02:00;1;"})));
    // Two files qualify: one ends at 17:00, the numbered copy at 19:00. The latest position wins,
    // with a count of 1.
    QCOMPARE(RowsOnDisk(data, "ОРБИК-307", "00000001", ArchiveKind::Hourly, QDate(2024, 3, 6),
                        At(2024, 3, 10)),
             (RecordPosition{At(2024, 3, 5, 19), 1}));
    QCOMPARE(RowsOnDisk(data, "ОРБИК-307", "00000003", ArchiveKind::Hourly, QDate(2024, 3, 6),
                        At(2024, 3, 10)),
             RecordPosition{});
    // Given a file's identity, that file alone, under whatever name it has been given since.
    const QString identity = FileIdentity(meterFile("2024-03-06", "0306H0.csv"));
    // An empty identity would name no file, and the check after the rename would prove nothing.
    QVERIFY(!identity.isEmpty());
    // A rename within the folder changes the name but leaves the file itself the same, so the
    // identity taken before still has to find it.
    QVERIFY(QFile::rename(meterFile("2024-03-06", "0306H0.csv"),
                          meterFile("2024-03-06", "0306H0~1.csv")));
    // The answer is 17:00 although the meter's other file reaches 19:00: with an identity given,
    // the other files are left out.
    QCOMPARE(RowsOnDisk(data, "ОРБИК-307", "00000001", ArchiveKind::Hourly, QDate(2024, 3, 6),
                        At(2024, 3, 10), identity),
             (RecordPosition{At(2024, 3, 5, 17), 1}));
  }

  void collectionStatesOfOneFolderMerge() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data/collected.json"));
    // As two processes: each read the state before the other noted anything.
    CollectionState first(path);
    // Built before `first` notes anything, so what it read at the start is out of date by the time
    // it writes.
    CollectionState second(path);
    QVERIFY(first.Note("ОРБИК-307", "1", ArchiveKind::Hourly, {At(2024, 3, 5, 18), 1}));
    // If this wrote only what `second` had read at the start, the position just noted for meter 1
    // would be lost.
    QVERIFY(second.Note("ОРБИК-307", "2", ArchiveKind::Hourly, {At(2024, 3, 5, 19), 1}));
    // The same check the other way round: `first` writes again after `second` and must keep meter
    // 2.
    QVERIFY(first.Note("ОРБИК-307", "1", ArchiveKind::Daily, {At(2024, 3, 5), 1}));
    CollectionState after(path);
    QCOMPARE(after.Collected("ОРБИК-307", "1", ArchiveKind::Hourly).key, At(2024, 3, 5, 18));
    QCOMPARE(after.Collected("ОРБИК-307", "2", ArchiveKind::Hourly).key, At(2024, 3, 5, 19));
    QCOMPARE(after.Collected("ОРБИК-307", "1", ArchiveKind::Daily).key, At(2024, 3, 5));
    // What another process noted is seen without reading the state again.
    QCOMPARE(first.Collected("ОРБИК-307", "2", ArchiveKind::Hourly).key, At(2024, 3, 5, 19));
  }

  void failedStateWriteKeepsTheEarlierState_data() {
    QTest::addColumn<bool>("fullDisk");  // else a folder that may not be written
    QTest::newRow("full disk") << true;
    QTest::newRow("read-only folder") << false;
  }
  void failedStateWriteKeepsTheEarlierState() {
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    QVERIFY(QDir().mkpath(data));
    std::optional<SmallDisk> disk;
    if (fullDisk) {
      // The small disk has to be in place before the state is first written, so that the state
      // file lies on it. Four pages leave room for that first write.
      disk.emplace(data, 4 * PageSize());
      // A machine that cannot provide such a disk skips the row instead of failing it.
      if (!disk->Failure().isEmpty()) QSKIP(qPrintable(disk->Failure()));
    }
    const QString path = data + QStringLiteral("/collected.json");
    CollectionState state(path);
    QVERIFY(state.Note("ОРБИК-307", "1", ArchiveKind::Hourly, {At(2024, 3, 5, 18), 1}));
    // The exact bytes are kept, since the failed write must leave the file unchanged, not merely
    // readable.
    const QByteArray earlier = [&] {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!earlier.isEmpty());
    std::optional<ReadOnlyFolder> readOnly;
    if (fullDisk) {
      // Whatever room is left taken.
      QFile filler(data + QStringLiteral("/filler"));
      QVERIFY(filler.open(QIODevice::WriteOnly));
      const QByteArray page(PageSize(), 'x');
      // The flush matters: QFile buffers writes, so a write alone can succeed after the disk is
      // full. The loop ends at the first page that does not get through.
      while (filler.write(page) == page.size() && filler.flush()) {
      }
    } else {
      // Made read-only only now, because the first Note had to write into this folder.
      readOnly.emplace(data);
      if (!readOnly->Failure().isEmpty()) QSKIP(qPrintable(readOnly->Failure()));
    }
    QVERIFY(!state.Note("ОРБИК-307", "1", ArchiveKind::Hourly, {At(2024, 3, 5, 19), 1}));
    // Only the beginning is compared; the reason that follows the colon depends on the system.
    QVERIFY2(
        state.Problem().startsWith(
            QStringLiteral("не удалось записать \"%1\": ").arg(QDir::toNativeSeparators(path))),
        qPrintable(state.Problem()));
    // Lifts the read-only state before the files are checked. In the full disk row the optional is
    // empty and this does nothing.
    readOnly.reset();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    // No half-written file may stay beside the state after the failure.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".new")));
    // The object must agree with the file: the refused 19:00 is not remembered, so its records
    // would be collected again rather than skipped.
    QCOMPARE(state.Collected("ОРБИК-307", "1", ArchiveKind::Hourly).key, At(2024, 3, 5, 18));
  }

  void damagedCollectionStateMeansNothingCollected() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("collected.json"));
    QFile file(path);
    // The text breaks off inside a key, so it cannot be parsed as JSON.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\"format\": 1, \"meters\": {\"[") > 0);
    // Closing writes out QFile's buffer; without it the state might find an empty file.
    file.close();
    CollectionState state(path);
    QVERIFY(state.Problem().contains(QStringLiteral("повреждён")));
    QVERIFY(!state.Collected("ОРБИК-307", "1", ArchiveKind::Hourly).IsSet());
    // Damage does not block further work: a new position can be noted, and a fresh object then
    // reads it back from the file.
    QVERIFY(state.Note("ОРБИК-307", "1", ArchiveKind::Hourly, {At(2024, 3, 5, 18), 1}));
    QCOMPARE(CollectionState(path).Collected("ОРБИК-307", "1", ArchiveKind::Hourly).count, 1);
  }

  // The window's run does not wait for a channel that another process uses: it says so, and
  // neither opens the channel nor makes a file.
  void busyChannelIsReported() {
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("scenario.txt"));
    QFile file(scenario);
    QVERIFY(file.open(QIODevice::WriteOnly) &&
            file.write("meter 5\nmodel 307\nfactory \"1\"\nconfig 10 F0\n") > 0);
    file.close();
    SimProcess sim;
    // Port 0 leaves the choice of a free port to the system, so the tests take the real one from
    // TcpPort().
    QVERIFY2(sim.Start({"--tcp", "0", "--family", "orbik30x", "--scenario", scenario}),
             qPrintable(sim.Error()));
    const QString folder = dir.path() + u'/';
    // The run has not started yet, so the folder for the lock file has to be made here.
    QVERIFY(QDir().mkpath(LockFolder(folder)));
    FileLock other;
    // The name must be exactly the one the run derives from its host and port, or the run would
    // lock another file and find the channel free. Take returns 0 when it got the lock.
    QCOMPARE(other.Take(LockFolder(folder) +
                            QStringLiteral("channel-tcp-127.0.0.1-%1.lock").arg(sim.TcpPort()),
                        FileLock::Wait::No),
             0);
    LogCapture log;
    TModBusdrv bus(log.Log());
    RecordedMessages messages;
    ReadingRun run(bus, log.Log(), messages, folder);
    FixedRunHost host = HourlyOfAddress5(sim.TcpPort());
    run.DoDevice(host);
    QCOMPARE(messages.errors,
             QStringList{QStringLiteral("Канал занят: TCP 127.0.0.1:%1").arg(sim.TcpPort())});
    QVERIFY(!QDir(folder + QStringLiteral("Data")).exists());
    // Free again, the same run reads.
    other.Release();
    // RecordedMessages keeps errors from one run to the next; the busy message would otherwise
    // fail the last comparison.
    messages.errors.clear();
    run.DoDevice(host);
    QCOMPARE(messages.errors, QStringList());
  }

  // The window's run that comes to a meter whose files another run writes waits for it, the
  // window alive, and then writes them; a stop during the wait ends the run with no file made.
  void busyMeterIsWaitedFor_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("released") << false;
    QTest::newRow("stopped") << true;
  }

  void busyMeterIsWaitedFor() {
    QFETCH(bool, stop);
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("scenario.txt"));
    QFile file(scenario);
    QVERIFY(file.open(QIODevice::WriteOnly) &&
            file.write("meter 5\nmodel 307\nclock 2024-03-05 19:00:00\nfactory \"00000001\"\n"
                       "config 10 F0\nhourly 2024-03-05 17 1\n") > 0);
    file.close();
    SimProcess sim;
    QVERIFY2(sim.Start({"--tcp", "0", "--family", "orbik30x", "--scenario", scenario}),
             qPrintable(sim.Error()));
    const QString folder = dir.path() + u'/';
    LogCapture log;
    MeterLock other;
    const bool never = false;
    // The model and factory number must match what the simulated meter reports, since they decide
    // which lock the run has to wait for.
    QVERIFY(other.Take(folder, log.Log(), QStringLiteral("ОРБИК-307"), QStringLiteral("00000001"),
                       never));
    TModBusdrv bus(log.Log());
    RecordedMessages messages;
    ReadingRun run(bus, log.Log(), messages, folder);
    const QString waiting =
        QStringLiteral("Файлы прибора ОРБИК-307 № 00000001 пишет другое чтение, ожидание");
    bool sawWait = false;
    // The timer can fire only if DoDevice keeps handling events while it waits. If it blocked the
    // thread, the lock would never be released nor the stop requested.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      // The line stays in the log once written, so `sawWait` makes sure the reaction happens a
      // single time.
      if (log.Lines().contains(waiting) && !sawWait) {
        sawWait = true;
        if (stop)
          run.StopRequested = true;
        else
          other.Release();
      }
    });
    watch.start(100);
    run.DoDevice(HourlyOfAddress5(sim.TcpPort()));
    const QStringList lines = log.Lines();
    // Comes before the index is used: without the waiting line, indexOf would give -1. The whole
    // log is printed to show how far the run got.
    QVERIFY2(sawWait, qPrintable(lines.join(u'\n')));
    QCOMPARE(messages.errors, QStringList());
    const qsizetype waited = lines.indexOf(waiting);
    // Checks the neighbours of the waiting line as well. The record was already read when the wait
    // began, so the meter's lock holds up only the writing, and the very next line tells whether
    // the run went on or stopped.
    QCOMPARE(lines.mid(waited - 1, 3),
             QStringList({"Выполнено 1", waiting,
                          stop ? "Операция прервана" : "Создание файла конфигурации"}));
    QCOMPARE(QDir(folder + QStringLiteral("Data")).exists(), !stop);
  }

  void kindEndsAtItsRecordLimit() {
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("scenario.txt"));
    QFile file(scenario);
    QByteArray text =
        "meter 5\nmodel 307\nclock 2024-03-05 17:54:06\nfactory \"1\"\nconfig 10 F0\n";
    // Seven records, for the hours 17 to 23, against a limit of three, so the run is cut off while
    // the meter still has more to give.
    for (int hour = 17; hour < 24; ++hour)
      text += "hourly 2024-03-05 " + QByteArray::number(hour) + " 1\n";
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) > 0);
    file.close();
    SimProcess sim;
    QVERIFY2(sim.Start({"--tcp", "0", "--family", "orbik30x", "--scenario", scenario}),
             qPrintable(sim.Error()));
    LogCapture log;
    TModBusdrv bus(log.Log());
    RecordedMessages messages;
    ReadingRun run(bus, log.Log(), messages, dir.path() + u'/');
    FewRecords companion;
    run.SetCompanion(companion);
    FixedRunHost host = HourlyOfAddress5(sim.TcpPort());
    // Sets the start to the day of the scenario's records.
    host.start = QDateTime(QDate(2024, 3, 5), kStartTimeOfDay);
    run.DoDevice(host);
    QCOMPARE(messages.errors,
             QStringList{"Прочитано 3 записей, а прибор не сообщил о конце архива: чтение этого "
                         "вида прекращено"});
    // Reaching the limit is reported as an error, yet the three records read before it still count
    // as done.
    QCOMPARE(log.Lines().last(), QStringLiteral("Выполнено 3"));
  }

  // Profiles share a chain when they talk on one channel: a gateway is the address the transport
  // connects to, however it is written.
  void gatewayChannels_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    // 010 is read as decimal 10. Some address parsers take a leading zero as octal, which would
    // make it 8; the next row checks that it does not.
    QTest::newRow("leading zero is decimal") << "10.0.0.010"
                                             << "10.0.0.10" << true;
    QTest::newRow("not octal") << "10.0.0.010"
                               << "10.0.0.8" << false;
    QTest::newRow("zeros everywhere") << "010.000.000.001"
                                      << "10.0.0.1" << true;
    QTest::newRow("other gateway") << "10.0.0.10"
                                   << "10.0.0.11" << false;
    // Text that is no numeric address is still usable as a key and equals itself.
    QTest::newRow("no address, same text") << "gateway"
                                           << "gateway" << true;
  }
  void gatewayChannels() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    // Transport and port are the same for both profiles, so the keys can differ only through the
    // host.
    auto profileOf = [](const QString& host) {
      Profile profile;
      profile.cbTCP = true;
      profile.edADDR = host;
      profile.sePort = 4001;
      return profile;
    };
    // Compares whether the keys are equal, not how they look, so the form of the key may change
    // freely.
    QCOMPARE(ChannelKey(profileOf(first)) == ChannelKey(profileOf(second)), same);
  }
};

// Runs without a GUI, so no display is needed, but still creates a QCoreApplication, which the
// timer in busyMeterIsWaitedFor depends on. The .moc include below is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestCollectParts)
#include "tst_collect_parts.moc"
