// The store read for reports and charts, on both engines: meters and who read them (kept from the
// schema's second version on, a first-version store upgraded), slots on a day, records with their
// flags, journal entries, records per day; and values at the meter's precision.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <limits>

#include "store/RecordStore.h"
#include "store/StoreReader.h"
#include "tests/support/TestStores.h"

using namespace orbik;

namespace {

// Times are in UTC, so comparing them with times read back does not depend on the machine's time
// zone. At(4, 13) is 4 February 2024, 13:00.
QDateTime At(int day, int hour = 0) {
  return QDateTime(QDate(2024, 2, day), QTime(hour, 0), Qt::UTC);
}

// Fills slots 0, 2 and 5 and leaves gaps between them, so a slot's index differs from its position
// in a list: the second filled slot has index 2.
RunTables Meter() {
  RunTables tables;
  tables.ModelName = QStringLiteral("ОРБИК-307");
  tables.FactoryNumber = QStringLiteral("00012345");
  tables.ParamKinds[0] = kHeatEnergy;
  tables.ParamNames[0] = QStringLiteral("Q1");
  tables.ParamKinds[2] = kTemperature;
  tables.ParamNames[2] = QStringLiteral("Подача");
  tables.ParamKinds[5] = kFlags;
  tables.ParamNames[5] = QStringLiteral("НС");
  return tables;
}

// Runs SQL statements (separated by "|") on the store's database beside the store's own connection.
bool Direct(const StoreAddress& address, const QString& sql) {
  bool done = false;
  {
    const bool sqlite = address.engine == StoreAddress::Engine::Sqlite;
    // The connection has a name of its own, so it does not replace Qt's default connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(
        sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), QStringLiteral("direct"));
    // SQLite takes the file's path as the database name; its driver ignores the host, port and
    // user set below.
    db.setDatabaseName(sqlite ? address.path : address.database);
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    if (db.open()) {
      QSqlQuery query(db);
      // The first failing statement stops the rest, but nothing undoes those already run, since no
      // transaction is opened. If the database does not open, the result stays false.
      done = true;
      // A SELECT is done when it finds a row.
      for (const QString& statement : sql.split(u'|'))
        done = done && query.exec(statement) &&
               (!statement.startsWith(QStringLiteral("SELECT")) || query.next());
      query.finish();
      db.close();
    }
  }
  // Must stay outside the inner block: Qt warns that a connection is still in use if a
  // QSqlDatabase or QSqlQuery on it is alive when it is removed.
  QSqlDatabase::removeDatabase(QStringLiteral("direct"));
  return done;
}

}  // namespace

class TestStoreReader : public QObject {
  Q_OBJECT

  TestStores stores_;

  void engines() {
    QTest::addColumn<QString>("engine");
    for (const QString& engine : TestStores::Engines())
      QTest::newRow(engine.toUtf8().constData()) << engine;
  }
  // Works only in a test whose data has an "engine" column, because QFETCH reads the current row.
  StoreAddress Fresh() {
    QFETCH(QString, engine);
    const std::optional<StoreAddress> address = stores_.Fresh(engine);
    // QVERIFY2 returns without a value, so it cannot be used in a function that returns an
    // address; qFatal ends the whole program instead.
    if (!address) qFatal("%s", qPrintable(QStringLiteral("no store: ") + stores_.Error()));
    return *address;
  }

 private slots:
  void initTestCase() {
    // QtTest runs no test function once initTestCase has failed, so a missing PostgreSQL server is
    // reported here once, with its reason.
    QVERIFY2(stores_.Fresh(QStringLiteral("postgresql")), qPrintable(stores_.Error()));
  }

  void readsWhatWasStored_data() { engines(); }
  void readsWhatWasStored() {
    RecordStore store(Fresh());
    QVERIFY2(store.Open(), qPrintable(store.Problem()));
    const RunTables meter = Meter();
    const auto id = store.MeterId(meter.ModelName, meter.FactoryNumber, DeviceFamily::Orbik30x);
    QVERIFY(id);
    QVERIFY(store.PutConfiguration(*id, QDate(2024, 2, 1), meter));
    QVERIFY(store.PutReader(*id, QStringLiteral("Котельная"), 5, QDate(2024, 2, 1)));
    QVERIFY(store.PutReader(*id, QString(), 7, QDate(2024, 2, 3)));
    // Repeats the first reader's profile and address with a later date. It must move that reader's
    // last date to 9 February and not add a third reader.
    QVERIFY(store.PutReader(*id, QStringLiteral("Котельная"), 5, QDate(2024, 2, 9)));
    // Day 3 is left out so that the counts per day have a zero between filled days.
    for (const int day : {1, 2, 4}) {
      RunTables record = meter;
      // The cast gives the nearest float, about 6.19999980926514 as a double, which must still be
      // shown as 6,2 further down.
      record.ParamValues[0] = static_cast<float>(6.2);
      record.ParamValues[2] = day;
      record.ParamValues[5] = day == 4 ? 3 : 0;
      QCOMPARE(store.PutRecord(*id, ArchiveKind::Daily, {At(day), 0}, record),
               RecordStore::Put::Added);
    }
    RunTables entry = meter;
    entry.EntryText = QStringLiteral("Отключение питания");
    QCOMPARE(store.PutRecord(*id, ArchiveKind::EventJournal, {At(4, 13), 0}, entry),
             RecordStore::Put::Added);

    StoreReader reader(store);
    const auto meters = reader.Meters();
    QVERIFY2(meters && meters->size() == 1, qPrintable(reader.Problem()));
    const StoredMeter& found = meters->front();
    QCOMPARE(found.Name(), QStringLiteral("ОРБИК-307/00012345"));
    QCOMPARE(found.readers.size(), std::size_t{2});
    QCOMPARE(found.readers[0].profile, QStringLiteral("Котельная"));
    QCOMPARE(found.readers[0].address, 5);
    QCOMPARE(found.readers[0].lastRead, QDate(2024, 2, 9));
    QCOMPARE(found.readers[1].address, 7);
    // A miss returns an empty result, and the problem text must quote the name that was asked for.
    QVERIFY(!reader.FindMeter(QStringLiteral("ОРБИК-307/1")));
    QVERIFY(reader.Problem().contains(QStringLiteral("ОРБИК-307/1")));

    // The configuration was stored for 1 February and must still be found when asked for on the
    // 29th.
    const auto configured = reader.Slots(found.id, QDate(2024, 2, 29));
    QVERIFY(configured);
    QCOMPARE(configured->size(), std::size_t{3});
    QCOMPARE((*configured)[1].index, 2);
    QCOMPARE((*configured)[1].kind, std::uint16_t{kTemperature});
    QCOMPARE((*configured)[1].name, QStringLiteral("Подача"));

    const auto records =
        reader.Records(found.id, ArchiveKind::Daily, QDate(2024, 2, 1), QDate(2024, 2, 29));
    QVERIFY(records);
    QCOMPARE(records->size(), std::size_t{3});
    QCOMPARE(records->back().time, At(4));
    QCOMPARE(records->back().flags, std::optional<std::uint32_t>(3));
    // Values are indexed by slot number, not by position among the filled slots: the temperature
    // is the second filled slot, yet its value is at 2.
    QCOMPARE(records->back().values[2], 4.0);
    QCOMPARE(MeterNumberText(records->back().values[0]), QStringLiteral("6,2"));

    const auto entries =
        reader.Entries(found.id, ArchiveKind::EventJournal, QDate(2024, 2, 1), QDate(2024, 2, 29));
    QVERIFY(entries && entries->size() == 1);
    QCOMPARE(entries->front().text, QStringLiteral("Отключение питания"));
    QCOMPARE(entries->front().time, At(4, 13));

    // Any day selects its whole month, here the 29 days of February 2024. Index 0 is the 1st, so
    // index 2 is the empty 3rd and index 3 the 4th, where the journal entry is not counted as a
    // daily record.
    const auto counts = reader.DayCounts(found.id, ArchiveKind::Daily, QDate(2024, 2, 17));
    QVERIFY(counts);
    QCOMPARE(counts->size(), std::size_t{29});
    QCOMPARE((*counts)[0], 1);
    QCOMPARE((*counts)[2], 0);
    QCOMPARE((*counts)[3], 1);
  }

  // A store of an earlier version gains the tables of the later ones when it is opened, once.
  void earlierVersionsUpgraded_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("version");
    for (const QString& engine : TestStores::Engines())
      for (const int version : {1, 2})
        QTest::addRow("%s from %d", qPrintable(engine), version) << engine << version;
  }
  void earlierVersionsUpgraded() {
    QFETCH(int, version);
    const StoreAddress address = Fresh();
    {
      // The block closes the store before its tables are dropped over the other connection.
      RecordStore store(address);
      QVERIFY(store.Open());
    }
    const QString laterTables = QStringLiteral(
        "DROP TABLE channel_collections|DROP TABLE channels|DROP TABLE collectors|"
        "DROP TABLE collection_rounds|");
    // Winds the new store back to the wanted version: version 2 keeps meter_readers, version 1
    // loses it too, and the stored version number is lowered to match.
    QVERIFY(Direct(address, laterTables +
                                (version == 1 ? QStringLiteral("DROP TABLE meter_readers|") : "") +
                                QStringLiteral("UPDATE store_info SET value = '%1' WHERE name = "
                                               "'schema_version'")
                                    .arg(version)));
    // The first opening upgrades the store; the second must accept it as already upgraded.
    // PutReader needs meter_readers, so for version 1 it also shows that the table is back.
    for (int opening = 0; opening < 2; ++opening) {
      RecordStore store(address);
      QVERIFY2(store.Open(), qPrintable(store.Problem()));
      const auto id =
          store.MeterId(QStringLiteral("ТИЛЬ-1"), QStringLiteral("77"), DeviceFamily::Til);
      QVERIFY(id);
      QVERIFY2(store.PutReader(*id, QString(), 1, QDate(2024, 2, 1)), qPrintable(store.Problem()));
    }
    // The first SELECT finds a row only if the version is 3. A count gives a row even for an empty
    // table, so the second only checks that the table exists.
    QVERIFY(Direct(address, QStringLiteral("SELECT 1 FROM store_info WHERE name = "
                                           "'schema_version' AND value = '3'|"
                                           "SELECT count(*) FROM channel_collections")));
  }

  void meterPrecision_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("resolution");
    // The resolution is the weight of the last digit shown: 6,2 gives 0.1 and 1234,567 gives
    // 0.001.
    QTest::newRow("float 6.2") << double(6.2f) << "6,2" << 0.1;
    QTest::newRow("float 25.7") << double(25.7f) << "25,7" << 0.1;
    QTest::newRow("float 1234.567") << double(1234.567f) << "1234,567" << 0.001;
    QTest::newRow("float whole") << double(30.0f) << "30" << 1.0;
    QTest::newRow("float as the store keeps it") << 6.19999980926514 << "6,2" << 0.1;
    // One digit shorter than the row above and no longer taken for the float 6.2, so all its 13
    // decimals stay.
    QTest::newRow("double keeps 15 digits") << 6.1999998092651 << "6,1999998092651" << 1e-13;
    QTest::newRow("double 0.1") << 0.1 << "0,1" << 0.1;
    QTest::newRow("zero") << 0.0 << "0" << 0.0;
    QTest::newRow("negative float") << double(-3.3f) << "-3,3" << 0.1;
    // The last digit of 1,5E20 stands for 1e19.
    QTest::newRow("big float") << double(1.5e20f) << "1,5E20" << 1e19;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "INF" << 0.0;
  }
  void meterPrecision() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, resolution);
    QCOMPARE(MeterNumberText(value), text);
    // qFuzzyCompare is relative and cannot match a small number against 0, so 1 is added to both
    // sides for the rows that expect 0.
    QVERIFY2(qFuzzyCompare(1 + ValueResolution(value), 1 + resolution) ||
                 qFuzzyCompare(ValueResolution(value), resolution),
             qPrintable(QString::number(ValueResolution(value))));
  }

  void quantities() {
    QCOMPARE(QuantityOf('q'), Quantity::Heat);
    QCOMPARE(QuantityText('m'), QStringLiteral("Масса"));
    QVERIFY(IsSummed(QuantityOf('h')) && IsSummed(QuantityOf('e')) && IsSummed(QuantityOf('v')));
    QVERIFY(IsAveraged(QuantityOf('t')) && IsAveraged(QuantityOf('p')));
    // Flags are neither summed nor averaged.
    QVERIFY(!IsSummed(QuantityOf('f')) && !IsAveraged(QuantityOf('f')));
    // A flag word is padded with zeros to eight digits.
    QCOMPARE(MeterValueText(5, kFlags, DeviceFamily::Til), QStringLiteral("00000005"));
  }
};

// Runs the tests on a QCoreApplication, without a display. The .moc include is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestStoreReader)
#include "tst_store_reader.moc"
