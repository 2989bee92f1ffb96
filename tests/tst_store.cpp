// The store on both engines, SQLite and a real PostgreSQL server: a record stored twice is kept
// once, a record stored again with other values keeps both, configurations from when they were
// read, the schema's version, a damaged file and an address with a password.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>
#include <random>

#include "app/ValueText.h"
#include "store/RecordStore.h"
#include "store/SlotValues.h"
#include "store/StoreAddress.h"
#include "store/StoreCheck.h"
#include "tests/support/TestStores.h"

using namespace orbik;

namespace {

// UTC keeps every March day at 24 hours, with no daylight-saving step, so the hourly cases can
// count on one record for each hour. Left out, the hour is midnight: At(5) is 5 March 2024 00:00.
QDateTime At(int day, int hour = 0) {
  return QDateTime(QDate(2024, 3, day), QTime(hour, 0), Qt::UTC);
}

// Slot 2 is left unset between slots 1 and 3, so the expected contents below also prove that an
// unused slot leaves no trace: they go from "1=" straight to "3=".
RunTables Meter() {
  RunTables tables;
  tables.ModelName = QStringLiteral("ОРБИК-307");
  tables.FactoryNumber = QStringLiteral("00012345");
  tables.ParamKinds[0] = kVolume;
  tables.ParamNames[0] = QStringLiteral("V1");
  tables.ParamKinds[1] = kTemperature;
  tables.ParamNames[1] = QStringLiteral("T1");
  tables.ParamKinds[3] = kFlags;
  tables.ParamNames[3] = QStringLiteral("Ошибки 1");
  return tables;
}

// Builds on Meter(), so a record carries its own parameter kinds and names beside its values.
// Volume and flags are what the cases vary; the temperature is the same in every record.
RunTables Record(const QDateTime& time, double volume, double flags = 0) {
  RunTables tables = Meter();
  tables.RecordTime = time;
  tables.ParamValues[0] = volume;
  // The nearest float to 55.3, widened back to double, shows at 15 significant digits as
  // 55.2999992370605. The expected contents below spell out that text, so dropping the cast would
  // break them.
  tables.ParamValues[1] = static_cast<float>(55.3);
  tables.ParamValues[3] = flags;
  return tables;
}

}  // namespace

// A case that runs on both engines has a _data twin which fills the "engine" column, and Open()
// then gives it an empty store of that engine. stores_ lives as long as the test object, so the
// cases share one server but no records.
class TestStore : public QObject {
  Q_OBJECT

  TestStores stores_;

  // Stands outside the private slots, or Qt Test would run it as a case of its own.
  void engines() {
    QTest::addColumn<QString>("engine");
    for (const QString& engine : TestStores::Engines())
      QTest::newRow(engine.toUtf8().constData()) << engine;
  }
  // A new store of the row's engine, open.
  std::unique_ptr<RecordStore> Open() {
    // Reads the column of the data row now running, so Open() can be called only from a case whose
    // _data function calls engines().
    QFETCH(QString, engine);
    const std::optional<StoreAddress> address = stores_.Fresh(engine);
    // QVERIFY fails with a bare return, which a function returning a pointer cannot have, so a
    // store that can't be had ends the whole program here.
    if (!address) qFatal("%s", qPrintable(QStringLiteral("no store: ") + stores_.Error()));
    auto store = std::make_unique<RecordStore>(*address);
    if (!store->Open()) qFatal("%s", qPrintable(store->Problem()));
    return store;
  }

 private slots:
  // Qt Test calls this before the first case, and a failure here keeps all the others from
  // running. The store it asks for is not used further.
  void initTestCase() {
    // The server starts here, once for every case; a machine without it fails loudly.
    QVERIFY2(stores_.Fresh(QStringLiteral("postgresql")), qPrintable(stores_.Error()));
  }

  void recordStoredOnce_data() { engines(); }
  void recordStoredOnce() {
    const auto store = Open();
    const std::optional<qint64> meter = store->MeterId(
        QStringLiteral("ОРБИК-307"), QStringLiteral("00012345"), DeviceFamily::Orbik30x);
    QVERIFY(meter);
    // Asking again with the same model, factory number and family must find the meter already
    // entered, not add a second one.
    QCOMPARE(store->MeterId(QStringLiteral("ОРБИК-307"), QStringLiteral("00012345"),
                            DeviceFamily::Orbik30x),
             meter);
    QVERIFY(store->Begin());
    // A record's place in an archive is its time and a count among the records of that time, here
    // the first of 5 March 00:00.
    QCOMPARE(store->PutRecord(*meter, ArchiveKind::Hourly, {At(5), 1}, Record(At(5), 12.5)),
             RecordStore::Put::Added);
    // A second record of the same hour (a clock set back) is a record of its own.
    QCOMPARE(store->PutRecord(*meter, ArchiveKind::Hourly, {At(5), 2}, Record(At(5), 13)),
             RecordStore::Put::Added);
    QCOMPARE(store->PutRecord(*meter, ArchiveKind::Hourly, {At(5, 1), 1}, Record(At(5, 1), 14)),
             RecordStore::Put::Added);
    QVERIFY(store->Commit());
    QVERIFY(store->Begin());
    // The first transaction is committed by now, so Same shows that the record is recognised from
    // what is stored, not from something remembered within one transaction.
    QCOMPARE(store->PutRecord(*meter, ArchiveKind::Hourly, {At(5), 1}, Record(At(5), 12.5)),
             RecordStore::Put::Same);
    QVERIFY(store->Commit());

    const auto records =
        store->Records(*meter, ArchiveKind::Hourly, QDate(2024, 3, 5), QDate(2024, 3, 5));
    QVERIFY(records);
    QCOMPARE(records->size(), 3u);
    // Content is slot=value pairs joined by semicolons, in slot order. The number keeps a point
    // whatever separator the user sees.
    QCOMPARE(records->at(0).content, QStringLiteral("0=12.5;1=55.2999992370605;3=0"));
    QCOMPARE(records->at(1).count, 2);
    // Time goes before count: 01:00 with count 1 is later than 00:00 with count 2.
    QCOMPARE(store->LastPosition(*meter, ArchiveKind::Hourly), RecordPosition({At(5, 1), 1}));
    // An archive without records gives an empty position, even though the same meter has hourly
    // ones.
    QCOMPARE(store->LastPosition(*meter, ArchiveKind::Daily), RecordPosition());
    // The period's ends are whole days.
    QCOMPARE(
        store->Records(*meter, ArchiveKind::Hourly, QDate(2024, 3, 6), QDate(2024, 3, 9))->size(),
        0u);
  }

  void changedRecordKeepsBoth_data() { engines(); }
  void changedRecordKeepsBoth() {
    const auto store = Open();
    const qint64 meter =
        *store->MeterId(QStringLiteral("ТИЛЬ-2"), QStringLiteral("77"), DeviceFamily::Til);
    // This case calls neither Begin() nor Commit(), so PutRecord must also work by itself.
    QCOMPARE(store->PutRecord(meter, ArchiveKind::Daily, {At(5), 1}, Record(At(5), 12.5)),
             RecordStore::Put::Added);
    // Same time and count as above, but volume 1 for 12.5 and flags 6699 for 0.
    QCOMPARE(store->PutRecord(meter, ArchiveKind::Daily, {At(5), 1}, Record(At(5), 1, 6699)),
             RecordStore::Put::Changed);
    // The same other reading again is kept once.
    QCOMPARE(store->PutRecord(meter, ArchiveKind::Daily, {At(5), 1}, Record(At(5), 1, 6699)),
             RecordStore::Put::Same);
    const auto records =
        store->Records(meter, ArchiveKind::Daily, QDate(2024, 3, 1), QDate(2024, 3, 31));
    // Records() still gives one record with the values that came first. The other reading shows
    // only in the summary, where it counts once though it was given twice.
    QCOMPARE(records->size(), 1u);
    QCOMPARE(records->at(0).content, QStringLiteral("0=12.5;1=55.2999992370605;3=0"));
    const auto summary = store->Summary(meter, QDate(2024, 3, 1), QDate(2024, 3, 31));
    QVERIFY(summary);
    QCOMPARE(summary->size(), 1u);
    QCOMPARE(summary->at(0).changed, 1);
  }

  // Records given many at once, as runs and imports give them: more than a statement takes, some
  // stored before with the same values, some with others.
  void manyRecordsAtOnce_data() { engines(); }
  void manyRecordsAtOnce() {
    const auto store = Open();
    const qint64 meter =
        *store->MeterId(QStringLiteral("ОРБИК-307"), QStringLiteral("9"), DeviceFamily::Orbik30x);
    // Row i lies i hours after 1 March 00:00 and has volume i and flags i % 3. With changedEvery
    // at 100, rows 0, 100, 200 and 300 get the negative volume instead. Zero means no changes and
    // is tested first, since a remainder by zero is undefined.
    const auto rows = [](int count, int changedEvery) {
      std::vector<RecordStore::Row> rows;
      for (int i = 0; i < count; ++i) {
        const QDateTime at = At(1).addSecs(3600LL * i);
        const double volume = changedEvery && i % changedEvery == 0 ? -i : i;
        rows.push_back(RecordStore::RowOf(ArchiveKind::Hourly, {at, 1}, Record(at, volume, i % 3)));
      }
      return rows;
    };
    QVERIFY(store->Begin());
    const auto first = store->PutRows(meter, ArchiveKind::Hourly, rows(300, 0));
    QVERIFY(first);
    QCOMPARE(first->added, 300);
    QCOMPARE(first->changed, 0);
    QVERIFY(store->Commit());
    // Every 100th with another volume (but the first: -0 shows as 0 as well), and 45 more.
    const auto again = store->PutRows(meter, ArchiveKind::Hourly, rows(345, 100));
    QVERIFY(again);
    // Rows 300 to 344 are new, which makes 45. Row 300 has a negative volume too but was never
    // stored before, so it counts as added, and only rows 100 and 200 are changed.
    QCOMPARE(again->added, 45);
    QCOMPARE(again->changed, 2);
    const auto records =
        store->Records(meter, ArchiveKind::Hourly, QDate(2024, 3, 1), QDate(2024, 3, 31));
    QCOMPARE(records->size(), 345u);
    // Row 100 keeps its first volume, 100, and not the later -100; its flags are 100 % 3 = 1. Row
    // 300 came only in the second batch, so there -300 is the first value.
    QCOMPARE(records->at(100).content, QStringLiteral("0=100;1=55.2999992370605;3=1"));
    QCOMPARE(records->at(300).content, QStringLiteral("0=-300;1=55.2999992370605;3=0"));
    const auto summary = store->Summary(meter, QDate(2024, 3, 1), QDate(2024, 3, 31));
    QCOMPARE(summary->at(0).changed, 2);
  }

  // A value as a row shows it is kept as the text of the number read from it, also where the row's
  // text is taken over as it is.
  void shownValueKeptAsNumber() {
    // The long way round: the text is read into a number and the number written as slot 12. No
    // value means the text is not a number.
    const auto expected = [](QStringView shown) -> std::optional<QString> {
      const std::optional<double> value = ParseValueText(shown);
      if (!value) return std::nullopt;
      QString text;
      AppendSlotValue(text, 12, kVolume, *value);
      return text;
    };
    // The way under test, from the shown text straight to the slot. Comparing the two optionals
    // checks that both ways refuse the same texts as well as that they write the same ones.
    const auto kept = [](QStringView shown) -> std::optional<QString> {
      QString text;
      if (!AppendShownValue(text, 12, shown)) return std::nullopt;
      return text;
    };
    // No results are spelled out here; the long way decides them. The texts sit where copying and
    // reading could part: signed zero, needless zeros, a bare separator, exponents, 15 digits
    // against 16, and texts that may be no number, such as a digit that is not ASCII.
    for (const char* shown : {"12,5",
                              "12.5",
                              "0",
                              "-0",
                              "-0,5",
                              "0,0001",
                              "0,00012",
                              "0,00001",
                              "-0,0001",
                              "100",
                              "007",
                              "0,50",
                              "1,",
                              ",5",
                              "1,5E20",
                              "9E-5",
                              "1E15",
                              "999999999999999",
                              "1000000000000000",
                              "123456789012,345",
                              "1234567890123,456",
                              "0,123456789012345",
                              "0,0001234567890123456",
                              "-INF",
                              "NAN",
                              "",
                              "-",
                              "1 000",
                              "1,5,5",
                              "+1",
                              "1e5",
                              "٣"}) {
      const QString text = QString::fromUtf8(shown);
      QCOMPARE(kept(text), expected(text));
    }
    // Values as the runs write them, with either separator.
    std::mt19937_64 random(22);
    // The seed is fixed, so a failing value comes back on the next run of the same build.
    for (int i = 0; i < 20000; ++i) {
      // A fraction between -1 and 1 scaled by a power of two from -20 to 52, so sizes run from
      // tiny fractions to about 4.5E15.
      const double value = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                                      std::uniform_int_distribution<int>(-20, 52)(random));
      // Even turns round to float first, which gives the long digit tails of single-precision
      // readings, as with 55.3 above.
      const double shown = i % 2 ? value : static_cast<float>(value);
      for (const QChar separator : {u',', u'.'}) {
        const QString text = NumberText(shown, separator);
        QCOMPARE(kept(text), expected(text));
      }
    }
  }

  void journalEntries_data() { engines(); }
  void journalEntries() {
    const auto store = Open();
    const qint64 meter =
        *store->MeterId(QStringLiteral("ОРБИК-213"), QStringLiteral("5"), DeviceFamily::Orbik213);
    // Only the text differs between the entries. The parameter names from Meter() stay in the
    // tables, yet the content of a journal entry must be its text alone.
    RunTables entry = Meter();
    entry.EntryText = QStringLiteral("Включение питания");
    QCOMPARE(store->PutRecord(meter, ArchiveKind::EventJournal, {At(1, 14), 1}, entry),
             RecordStore::Put::Added);
    entry.EntryText = QStringLiteral("Выключение");
    // Two entries of the same time are told apart by the count, as with archive records.
    QCOMPARE(store->PutRecord(meter, ArchiveKind::EventJournal, {At(1, 14), 2}, entry),
             RecordStore::Put::Added);
    QCOMPARE(store->PutRecord(meter, ArchiveKind::EventJournal, {At(1, 14), 2}, entry),
             RecordStore::Put::Same);
    const auto entries =
        store->Records(meter, ArchiveKind::EventJournal, QDate(2024, 3, 1), QDate(2024, 3, 1));
    QCOMPARE(entries->size(), 2u);
    QCOMPARE(entries->at(0).content, QStringLiteral("Включение питания"));
    // The two journals are kept apart: entries of one must not show up in the other.
    QCOMPARE(
        store->Records(meter, ArchiveKind::ProtectedJournal, QDate(2024, 3, 1), QDate(2024, 3, 1))
            ->size(),
        0u);
  }

  void configurationFromWhenRead_data() { engines(); }
  void configurationFromWhenRead() {
    const auto store = Open();
    const qint64 meter =
        *store->MeterId(QStringLiteral("ОРБИК-307"), QStringLiteral("1"), DeviceFamily::Orbik30x);
    RunTables first = Meter();
    QVERIFY(store->PutConfiguration(meter, QDate(2024, 3, 1), first));
    QVERIFY(store->PutConfiguration(meter, QDate(2024, 3, 2), first));  // the same: nothing
    RunTables renamed = first;
    renamed.ParamNames[0] = QStringLiteral("V2");
    QVERIFY(store->PutConfiguration(meter, QDate(2024, 3, 10), renamed));

    RunTables read;
    // A configuration holds from the day it was read until the next different one: 9 March is
    // still under that of 1 March, and 31 March under that of 10 March.
    QVERIFY(store->ConfigurationOn(meter, QDate(2024, 3, 9), read));
    QCOMPARE(read.ParamNames[0], QStringLiteral("V1"));
    QCOMPARE(read.ParamKinds, first.ParamKinds);
    QVERIFY(store->ConfigurationOn(meter, QDate(2024, 3, 31), read));
    QCOMPARE(read.ParamNames[0], QStringLiteral("V2"));
    // Before anything was read: the first one.
    QVERIFY(store->ConfigurationOn(meter, QDate(2024, 1, 1), read));
    QCOMPARE(read.ParamNames[0], QStringLiteral("V1"));
    // The store has a single meter, so the next id has no configuration, and the answer is false
    // rather than a fallback to some other meter's.
    QVERIFY(!store->ConfigurationOn(meter + 1, QDate(2024, 1, 1), read));
  }

  void checkFindsWhatIsMissing_data() { engines(); }
  void checkFindsWhatIsMissing() {
    const auto store = Open();
    const qint64 meter = *store->MeterId(QStringLiteral("ОРБИК-307"), QStringLiteral("00012345"),
                                         DeviceFamily::Orbik30x);
    // One transaction for the 71 hourly and 2 daily records.
    QVERIFY(store->Begin());
    // Every hour of 1 to 3 March but 2 March 05:00; the daily archive without 2 March.
    for (int day = 1; day <= 3; ++day) {
      for (int hour = 0; hour < 24; ++hour)
        if (day != 2 || hour != 5)
          store->PutRecord(meter, ArchiveKind::Hourly, {At(day, hour), 1},
                           Record(At(day, hour), 1));
      if (day != 2) store->PutRecord(meter, ArchiveKind::Daily, {At(day), 1}, Record(At(day), 1));
    }
    QVERIFY(store->Commit());
    // Without a month, the check runs from an archive's first record to its last, so the days from
    // 4 March to the 10th, given as today, are not missed.
    std::optional<CheckReport> report = CheckStore(*store, std::nullopt, QDate(2024, 3, 10));
    QVERIFY(report);
    QVERIFY2(report->missing, qPrintable(report->table));
    const QStringList lines = report->table.split(u'\n', Qt::SkipEmptyParts);
    // A heading and one line for each archive that has records, hourly before daily.
    QCOMPARE(lines.size(), 3);
    // All 3 days count as having records, since 2 March lacks just one hour; that hour is the 1
    // missing.
    QVERIFY2(lines[1].contains(QRegularExpression(
                 QStringLiteral("^ОРБИК-307/00012345 +H0 +3/3 +1 +01.03.2024 00:00:00 +"
                                "03.03.2024 23:00:00 +0$"))),
             qPrintable(lines[1]));
    // The daily archive has 2 days of 3, and a dash where the hourly line counts its missing
    // hours.
    QVERIFY2(lines[2].contains(QRegularExpression(QStringLiteral(" A0 +2/3 +- "))),
             qPrintable(lines[2]));

    // The hour and the day filled: nothing missing from the first record to the last.
    store->PutRecord(meter, ArchiveKind::Hourly, {At(2, 5), 1}, Record(At(2, 5), 1));
    store->PutRecord(meter, ArchiveKind::Daily, {At(2), 1}, Record(At(2), 1));
    report = CheckStore(*store, std::nullopt, QDate(2024, 3, 10));
    QVERIFY2(!report->missing, qPrintable(report->table));
    // The month is up to today: 1 to 10 March, of which 3 days have records.
    report = CheckStore(*store, QDate(2024, 3, 1), QDate(2024, 3, 10));
    QVERIFY(report->missing);
    // The 7 days from 4 to 10 March have no records: 7 * 24 = 168 hours missing.
    QVERIFY2(report->table.contains(QRegularExpression(QStringLiteral(" H0 +3/10 +168 "))),
             qPrintable(report->table));
  }

  void newerSchemaRefused_data() { engines(); }
  void newerSchemaRefused() {
    // Declared outside the block so that it outlives the store, which must be closed before its
    // tables are changed from outside and it is opened anew.
    StoreAddress address;
    {
      const auto store = Open();
      address = store->Address();
    }
    {
      const bool sqlite = address.engine == StoreAddress::Engine::Sqlite;
      QSqlDatabase db = QSqlDatabase::addDatabase(
          sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), QStringLiteral("direct"));
      // SQLite takes the file's path as the database name, and its driver has no use for the host,
      // port and user set below.
      db.setDatabaseName(sqlite ? address.path : address.database);
      db.setHostName(address.host);
      db.setPort(address.port);
      db.setUserName(address.user);
      QVERIFY(db.open());
      QSqlQuery query(db);
      QVERIFY(query.exec(
          QStringLiteral("UPDATE store_info SET value = '99' WHERE name = 'schema_version'")));
      query.finish();
      db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection alive when it is removed, hence the
    // block around them.
    QSqlDatabase::removeDatabase(QStringLiteral("direct"));
    RecordStore again(address);
    QVERIFY(!again.Open());
    QVERIFY2(again.Problem().contains(QStringLiteral("версии схемы 99")),
             qPrintable(again.Problem()));
  }

  void damagedFileNamed() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("OrbikData.sqlite"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A SQLite file begins with a fixed header text, so 8192 letters x cannot pass for a database.
    file.write(QByteArray(8192, 'x'));
    // Closing writes out what QFile still buffers, so the store meets the whole file.
    file.close();
    StoreAddress address;
    // Only the path is set: the case counts on a default StoreAddress meaning SQLite.
    address.path = path;
    RecordStore store(address);
    QVERIFY(!store.Open());
    // The message has to give the user the path, the word for "damaged" and the sqlite3 shell's
    // .recover command.
    QVERIFY2(store.Problem().contains(path) &&
                 store.Problem().contains(QStringLiteral("повреждён")) &&
                 store.Problem().contains(QStringLiteral(".recover")),
             qPrintable(store.Problem()));
    QCOMPARE(QFile(path).size(), 8192);  // left as it was
  }

  void addresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");  // Text(), or the start of the error
    QTest::newRow("postgresql") << "postgresql://collector@db.example/orbik"
                                << "postgresql://collector@db.example:5432/orbik";
    QTest::newRow("port") << "postgres://c@127.0.0.1:6543/x"
                          << "postgresql://c@127.0.0.1:6543/x";
    // An address with a password is refused, with an error that begins with the word for it.
    QTest::newRow("password") << "postgresql://c:secret@db/orbik"
                              << "пароль";
    QTest::newRow("no database") << "postgresql://c@db"
                                 << "адрес хранилища";
    QTest::newRow("file") << "sqlite:/var/lib/orbik.sqlite"
                          << "/var/lib/orbik.sqlite";
    QTest::newRow("relative") << "my.sqlite"
                              << "/prog/my.sqlite";
  }
  void addresses() {
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QString error;
    const std::optional<StoreAddress> address =
        ParseStoreUrl(url, QStringLiteral("/prog/"), &error);
    // An error is cut to the length of the expected text, so only its start has to match. A bad
    // address that was accepted would show its Text() here and fail.
    QCOMPARE(address ? address->Text() : error.left(expected.size()), expected);
  }

  void iniNamesTheStore() {
    QTemporaryDir folder;
    const QString programFolder = folder.path() + u'/';
    QString error;
    // The order of choice, weakest first: with neither an address nor an ini file, the default
    // file in the program folder.
    QCOMPARE(ChooseStore({}, programFolder, &error)->path,
             programFolder + QStringLiteral("OrbikData.sqlite"));
    QFile ini(programFolder + QStringLiteral("OrbikData.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\r\nStore=postgresql://collector@db.example/orbik\r\n");
    ini.close();
    QCOMPARE(ChooseStore({}, programFolder, &error)->Text(),
             QStringLiteral("postgresql://collector@db.example:5432/orbik"));
    // The ini file is still there, so this shows that an address given outright wins over it.
    // Being relative, it is taken from the program folder.
    QCOMPARE(ChooseStore(QStringLiteral("x.sqlite"), programFolder, &error)->path,
             programFolder + QStringLiteral("x.sqlite"));
  }
};

// Makes a main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
