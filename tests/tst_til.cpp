// The ТИЛЬ driver against the simulated meter as a separate process, through the program's own
// transport over loopback TCP: identification, clock, factory numbers, slot names and kinds, the
// command block on the wire, archive walks until the meter's end, short answers and bad dates.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "meters/Til_drv.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

// Meter 7 holds the cases; 10, 11 and 12 are the same meter whose answers the simulator cuts
// short: register 256 to 10 data bytes at 10, to 2 at 11, every answer to 1 byte at 12.
const char kScenario[] = R"(
meter 7 10 11 12
model 4
clock 2017-06-05 13:30:133   # bit 7 of the second byte set
factory 1 2 3 4 5 6 7 8
name 0 "F1"
name 1 "H1"
name 4 "V1"
name 5 "X"
name 14 "G2"
name 30 "ABCD"               # fills its four bytes: the next slot's name follows at once
name 31 "EF"
name 59 "\xCF\xD0\xC5\xD1"   # ПРЕС in Windows-1251, at the very end of the block
hourly 2017-06-05 12 4=1
hourly 2017-06-05 13 0=131073 1=1.0 4=0.5 59=-2.25
hourly 2017-06-05 14 0=0x80000000 30=7 31=8
daily 2017-06-04 0 4=10
daily 2017-06-05 0 4=11
daily 2017-06-06 0 4=12
monthly 2017-05-01 0 4=100
monthly 2017-06-05 13 4=200

meter 8
model none
factory 0 12 0 0 0 0 0 1

meter 9
clock 2017-13-05 10:00:00
name 4 "V1"
hourly 2017-06-05 24 4=1
)";

// Names and records are both read from register 256, so the rules for 10 and 11 shorten either of
// them. The rule for 12 names no register and so reaches the model, clock and factory number as
// well.
const QStringList kRules = {
    "--rule", "count=10,addr=10,reg=256",  // a record block cut after two slots
    "--rule", "count=2,addr=11,reg=256",   // nothing but the record number
    "--rule", "count=1,addr=12",           // one data byte in every answer
};

// UTC keeps the expected times independent of the machine's zone and of daylight-saving gaps, in
// which a local time may not exist.
QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The driver with its tables and transport, talking to one simulator started with kScenario.
struct Rig {
  // Declared first and so destroyed last: the directory with the scenario file outlives the
  // simulator process.
  QTemporaryDir folder;
  LogCapture capture;
  TModBusdrv bus{capture.Log()};
  SimProcess sim;
  RunTables tables;
  bool stop = false;
  // Has to stay below bus, capture, tables and stop. Members are initialised in the order of
  // declaration, and the context is built from those four.
  TilDriver driver{DriverContext{bus, capture.Log(), tables, stop}};

  // The order matters: the scenario file is complete before its path goes to the simulator, and
  // ApplyTo fills the transport settings from a simulator that has started. False means a file
  // error or a failed start, and initTestCase then stops the run.
  bool Start() {
    QFile file(folder.filePath(QStringLiteral("til.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(kScenario) < 0) return false;
    // Closing flushes the buffered text; without it the other process could read an incomplete
    // scenario.
    file.close();
    QStringList arguments = {"--tcp", "0", "--family", "til", "--scenario", file.fileName()};
    if (!sim.Start(arguments + kRules)) return false;
    sim.ApplyTo(bus.Settings);
    bus.Settings.GlobalTimeOut = 3000;
    bus.Settings.LocalTimeOut = 300;
    bus.Settings.AnswerPause = 0;
    bus.Settings.Retries = 1;
    // commandsOnTheWire and kindsWithoutArchiveSendNothing judge the traffic by the ">>" lines of
    // this log.
    bus.Settings.ShowLog = 1;
    return true;
  }

  // Only the address changes. The driver object stays the same, so the slot names it has kept
  // carry over to the next meter; the tests of short answers rely on that.
  void Address(int address) { bus.Settings.MeterAddress = static_cast<std::uint8_t>(address); }

  // Tables holding values that an operation must not touch.
  void FillTables() {
    // Clock and FactoryNumber are not filled here; clock() and factoryNumber() set their own old
    // values before reading.
    tables.ModelName = QStringLiteral("old");
    tables.RecordNumber = 99;
    tables.RecordTime = At(2001, 1, 1);
    tables.ParamKinds.fill('z');
    tables.ParamNames.fill(QStringLiteral("old"));
    // No record in kScenario carries -5.5, so a slot that still shows it was not written.
    tables.ParamValues.fill(-5.5);
  }
};

// A copy of one record, needed because the next read overwrites the tables.
struct Row {
  QDateTime time;
  std::array<double, kSlotCount> values;
};

}  // namespace

// Lets ArchiveKind be a column of a QtTest data table. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(ArchiveKind)

class TstTil : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void identify_data();
  void identify();
  void clock_data();
  void clock();
  void invalidClockThrows();
  void factoryNumber_data();
  void factoryNumber();
  void slotNamesAndKinds();
  void shortNameBlockChangesNothing();
  void commandsOnTheWire();
  void archiveWalks_data();
  void archiveWalks();
  void recordValuesAndTheEnd();
  void shortRecords_data();
  void shortRecords();
  void invalidRecordDateThrows();
  void kindsWithoutArchiveSendNothing();
  void flagWords();

 private:
  // SetArchiveStart and reads until NO_RECORD (at most 20); every record read.
  std::vector<Row> Walk(ArchiveKind kind, const QDateTime& start);
  void ReadConfigOf(int address);

  std::unique_ptr<Rig> rig_;
};

// One simulator and one driver serve the whole run, so the driver's kept names and the meter's
// archive position pass from test to test. A test that depends on names therefore calls
// ReadConfigOf first, and one that reads records sets the archive start itself.
void TstTil::initTestCase() {
  rig_ = std::make_unique<Rig>();
  // A failure here makes QtTest skip the test functions, so none of them runs without a simulator.
  QVERIFY2(rig_->Start(), qPrintable(rig_->sim.Error()));
}

// QtTest calls this before each test function and before each data row, so a row starts from old
// table values, an empty log and meter 7, whatever the previous one left.
void TstTil::init() {
  rig_->FillTables();
  rig_->capture.Clear();
  rig_->Address(7);
}

// ReadParamConfig must come first: it fetches the block from the meter, while ReadParamNames sends
// nothing and hands out the names the driver kept from it. commandsOnTheWire shows this, with one
// write and one read for both calls.
void TstTil::ReadConfigOf(int address) {
  rig_->Address(address);
  QCOMPARE(rig_->driver.ReadParamConfig(), ERR_OK);
  QCOMPARE(rig_->driver.ReadParamNames(), ERR_OK);
}

// The end is tested before a row is stored, so the closing NO_RECORD answer adds no row. A refused
// start gives an empty list, and a failed read gives the rows collected up to then.
std::vector<Row> TstTil::Walk(ArchiveKind kind, const QDateTime& start) {
  std::vector<Row> rows;
  if (rig_->driver.SetArchiveStart(kind, start) != ERR_OK) return rows;
  ResultCode rc = rig_->driver.ReadFirstRecord(kind);
  // The limit of 20 ends the loop even if the end of the archive is never reported; the longest
  // walk here has three records.
  while (rc == ERR_OK && rig_->tables.RecordNumber != NO_RECORD && rows.size() < 20) {
    rows.push_back({rig_->tables.RecordTime, rig_->tables.ParamValues});
    rc = rig_->driver.ReadNextRecord(kind);
  }
  if (rc != ERR_OK) qWarning("walk ended with %d", rc);
  return rows;
}

void TstTil::identify_data() {
  QTest::addColumn<int>("address");
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("name");
  QTest::newRow("bytes 0, 4") << 7 << int(ERR_OK) << QStringLiteral("ТИЛЬ-4");
  // Meter 8 has no model in the scenario and rejects the register. The error code is returned, yet
  // the placeholder name is still stored.
  QTest::newRow("register rejected") << 8 << int(ERR_ANS_REGISTER) << QStringLiteral("ТИЛЬ-x");
  QTest::newRow("one byte") << 12 << int(ERR_BAD_ANSWER) << QStringLiteral("ТИЛЬ-x");
}

// init has put "old" into ModelName, so the failing rows also prove that Identify overwrites the
// name when it fails.
void TstTil::identify() {
  QFETCH(int, address);
  QFETCH(int, result);
  QFETCH(QString, name);
  rig_->Address(address);
  QCOMPARE(rig_->driver.Identify(), result);
  QCOMPARE(rig_->tables.ModelName, name);
}

void TstTil::clock_data() {
  QTest::addColumn<int>("address");
  QTest::addColumn<int>("result");
  QTest::addColumn<QDateTime>("clock");
  // The meter sends 133 for the seconds, which is 128 + 5; without bit 7 it is 5.
  QTest::newRow("bit 7 of the second dropped") << 7 << int(ERR_OK) << At(2017, 6, 5, 13, 30, 5);
  QTest::newRow("one byte") << 12 << int(ERR_BAD_ANSWER) << QDateTime();
}

void TstTil::clock() {
  QFETCH(int, address);
  QFETCH(int, result);
  QFETCH(QDateTime, clock);
  // A valid old time, so that the row with one byte proves that a failed read resets Clock to a
  // null QDateTime instead of leaving the old value.
  rig_->tables.Clock = At(2001, 1, 1);
  rig_->Address(address);
  QCOMPARE(rig_->driver.ReadClock(), result);
  QCOMPARE(rig_->tables.Clock, clock);
}

// Meter 9 sends enough bytes but month 13. A short answer is reported by a result code, an
// impossible date by an exception.
void TstTil::invalidClockThrows() {
  rig_->Address(9);
  QVERIFY_THROWS_EXCEPTION(ConversionError, rig_->driver.ReadClock());
}

void TstTil::factoryNumber_data() {
  QTest::addColumn<int>("address");
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("number");
  // Within each pair of bytes the second is written first: 1, 2 gives "21" and 7, 8 gives "87".
  QTest::newRow("bytes 1 to 8") << 7 << int(ERR_OK) << QStringLiteral("21436587");
  QTest::newRow("bytes 0, 12, 0, 0, 0, 0, 0, 1") << 8 << int(ERR_OK) << QStringLiteral("120000010");
  QTest::newRow("one byte") << 12 << int(ERR_BAD_ANSWER) << QString();
}

void TstTil::factoryNumber() {
  QFETCH(int, address);
  QFETCH(int, result);
  QFETCH(QString, number);
  // The row with one byte expects an empty string, so a failed read has to clear the old number.
  rig_->tables.FactoryNumber = QStringLiteral("old");
  rig_->Address(address);
  QCOMPARE(rig_->driver.ReadFactoryNumber(), result);
  QCOMPARE(rig_->tables.FactoryNumber, number);
}

void TstTil::slotNamesAndKinds() {
  ReadConfigOf(7);
  // The last digit of the slot decides the kind: 0 and 30 are flags, 1 and 31 time, 59 pressure.
  // At last digits 4 and 5 the first letter decides, so V1 is volume, G2 mass, and X has no kind.
  const std::map<int, std::pair<std::uint16_t, QString>> named = {
      {0, {kFlags, "F1"}},  {1, {kTime, "H1"}},
      {4, {kVolume, "V1"}}, {5, {kNoKind, "X"}},
      {14, {kMass, "G2"}},  {30, {kFlags, "ABCD"}},
      {31, {kTime, "EF"}},  {59, {kPressure, QStringLiteral("ПРЕС")}},
  };
  // The unnamed slots are checked too: init left 'z' and "old" in them, and a whole block must
  // replace both with no kind and an empty name.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const auto found = named.find(slot);
    const auto expected =
        found == named.end() ? std::pair<std::uint16_t, QString>(kNoKind, "") : found->second;
    QCOMPARE(rig_->tables.ParamKinds[slot], expected.first);
    QCOMPARE(rig_->tables.ParamNames[slot], expected.second);
  }
}

void TstTil::shortNameBlockChangesNothing() {
  ReadConfigOf(7);
  // Puts 'z' back over the kinds just read, so that a kind taken from a shortened block would
  // show.
  rig_->FillTables();
  for (const int address : {10, 11, 12}) {
    rig_->Address(address);
    QCOMPARE(rig_->driver.ReadParamConfig(), ERR_BAD_ANSWER);
    // Succeeds after the failed read because the names come from the driver and not from the
    // meter.
    QCOMPARE(rig_->driver.ReadParamNames(), ERR_OK);
    for (int slot = 0; slot < kSlotCount; ++slot)
      QCOMPARE(rig_->tables.ParamKinds[slot], std::uint16_t('z'));
  }
  // The names are still those of the last configuration that was read whole.
  QCOMPARE(rig_->tables.ParamNames[30], QStringLiteral("ABCD"));
}

// Four frames are expected: a write and a read for the configuration, then a write and a read for
// the first record. Only the beginning of each line is compared.
void TstTil::commandsOnTheWire() {
  ReadConfigOf(7);
  QCOMPARE(rig_->driver.SetArchiveStart(ArchiveKind::Daily, At(2017, 6, 5)), ERR_OK);
  QCOMPARE(rig_->driver.ReadFirstRecord(ArchiveKind::Daily), ERR_OK);
  const QStringList sent = rig_->capture.LinesStartingWith(QStringLiteral(">>"));
  QCOMPARE(sent.size(), 4);
  // Writes the value 16 to register 6 before the block is read.
  QVERIFY2(sent[0].startsWith(">>  07 10 00 06 00 01 02 00 10 "), qPrintable(sent[0]));
  // Function 4 from register 0x0100 = 256 for 0x7A = 122 registers. That is 244 bytes: four at the
  // front and four for each of the slots 0 to 59.
  QVERIFY2(sent[1].startsWith(">>  07 04 01 00 00 7A "), qPrintable(sent[1]));
  // Seven registers, hence 0x0E = 14 bytes: 17, 6, 5 and hour 0 for the start, 0x1B = 27 for the
  // daily archive and 0x62 = 98 at the end.
  QVERIFY2(
      sent[2].startsWith(">>  07 10 00 00 00 07 0E 11 06 05 00 00 00 00 1B 00 00 00 00 00 62 "),
      qPrintable(sent[2]));
  // Names and records are fetched by the same request. What the block holds depends on the command
  // written before it, so the order of write and read must be kept.
  QCOMPARE(sent[3], sent[1]);
}

void TstTil::archiveWalks_data() {
  QTest::addColumn<ArchiveKind>("kind");
  QTest::addColumn<QDateTime>("start");
  QTest::addColumn<QList<QDateTime>>("times");
  QTest::addColumn<QList<double>>("slot4");

  QTest::newRow("hourly from 13:00")
      << ArchiveKind::Hourly << At(2017, 6, 5, 13)
      << QList<QDateTime>{At(2017, 6, 5, 13), At(2017, 6, 5, 14)} << QList<double>{0.5, 0};
  // The command carries no minutes, so 12:45 goes out as hour 12 and the 12:00 record is included.
  // The record of 14:00 sets no slot 4, which therefore reads as 0.
  QTest::newRow("hourly from 12:45")
      << ArchiveKind::Hourly << At(2017, 6, 5, 12, 45)
      << QList<QDateTime>{At(2017, 6, 5, 12), At(2017, 6, 5, 13), At(2017, 6, 5, 14)}
      << QList<double>{1, 0.5, 0};
  QTest::newRow("daily from 05.06.2017 00:00")
      << ArchiveKind::Daily << At(2017, 6, 5) << QList<QDateTime>{At(2017, 6, 5), At(2017, 6, 6)}
      << QList<double>{11, 12};
  // The June record's bytes begin 17, 6, 5, 13, as the hourly one's at 13:00.
  QTest::newRow("monthly dated on day 1")
      << ArchiveKind::Monthly << At(2017, 5, 20) << QList<QDateTime>{At(2017, 5, 1), At(2017, 6, 1)}
      << QList<double>{100, 200};
  QTest::newRow("nothing from the start on")
      << ArchiveKind::Hourly << At(2017, 6, 5, 15) << QList<QDateTime>{} << QList<double>{};
}

void TstTil::archiveWalks() {
  QFETCH(ArchiveKind, kind);
  QFETCH(QDateTime, start);
  QFETCH(QList<QDateTime>, times);
  QFETCH(QList<double>, slot4);
  ReadConfigOf(7);
  const std::vector<Row> rows = Walk(kind, start);
  // Compared before the loop, so that a walk with too many rows fails here instead of indexing
  // past the expected lists.
  QCOMPARE(rows.size(), std::size_t(times.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QCOMPARE(rows[i].time, times[i]);
    QCOMPARE(rows[i].values[4], slot4[i]);
  }
  // init left 99 here, so this tells a walk that reached the meter's end from one whose start was
  // refused or that stopped at a failed read.
  QCOMPARE(rig_->tables.RecordNumber, NO_RECORD);
}

void TstTil::recordValuesAndTheEnd() {
  ReadConfigOf(7);
  const std::vector<Row> rows = Walk(ArchiveKind::Hourly, At(2017, 6, 5, 13));
  QCOMPARE(rows.size(), std::size_t(2));
  // Slot 0 is read as an unsigned integer, 2 × 65536 + 1, while slots 1 and 59 below are floating
  // point.
  QCOMPARE(rows[0].values[0], 131073.0);
  QCOMPARE(rows[0].values[1], 1.0);
  QCOMPARE(rows[0].values[59], -2.25);
  // 0x80000000 has only the top bit set: a signed reading would be negative, and a floating-point
  // one would be minus zero.
  QCOMPARE(rows[1].values[0], 2147483648.0);
  QCOMPARE(rows[1].values[30], 7.0);
  QCOMPARE(rows[1].values[31], 8.0);
  QCOMPARE(rows[1].values[2], -5.5);  // a slot without a name is not read
  // The block that ends the archive changes nothing but the record number.
  QCOMPARE(rig_->tables.RecordTime, rows[1].time);
  QCOMPARE(rig_->tables.ParamValues, rows[1].values);
  // And so does every further read: the meter stays at its end.
  QCOMPARE(rig_->driver.ReadNextRecord(ArchiveKind::Hourly), ERR_OK);
  QCOMPARE(rig_->tables.RecordNumber, NO_RECORD);
  QCOMPARE(rig_->tables.ParamValues, rows[1].values);
}

void TstTil::shortRecords_data() {
  QTest::addColumn<int>("address");
  // From 13:00 on, meter 7's scenario has two hourly records. Each rejected answer still moves the
  // meter on, so two reads fail and the third finds the end.
  QTest::addColumn<QList<int>>("results");  // of the reads after the command, in order
  // Ten bytes hold the date and slot 0 and half of slot 1, while slot 59 has a name; two bytes
  // are too few for any record, and just enough for the end.
  QTest::newRow("cut after two slots") << 10 << QList<int>{ERR_BAD_ANSWER, ERR_BAD_ANSWER, ERR_OK};
  QTest::newRow("record number only") << 11 << QList<int>{ERR_BAD_ANSWER, ERR_BAD_ANSWER, ERR_OK};
}

void TstTil::shortRecords() {
  QFETCH(int, address);
  QFETCH(QList<int>, results);
  ReadConfigOf(7);  // the driver keeps these names for the meter that cuts its records
  rig_->Address(address);
  QCOMPARE(rig_->driver.SetArchiveStart(ArchiveKind::Hourly, At(2017, 6, 5, 13)), ERR_OK);
  for (const int result : results) {
    // Filled again for each read, so a value written by one cannot hide in the check of the next.
    rig_->FillTables();
    QCOMPARE(rig_->driver.ReadNextRecord(ArchiveKind::Hourly), result);
    if (result == ERR_OK) {
      QCOMPARE(rig_->tables.RecordNumber, NO_RECORD);
    } else {
      QCOMPARE(rig_->tables.RecordNumber, std::int16_t(99));
      QCOMPARE(rig_->tables.RecordTime, At(2001, 1, 1));
    }
    // Checked for both outcomes: neither a rejected record nor the end of the archive may write a
    // value, not even slot 0, which arrives whole from meter 10.
    for (const double value : rig_->tables.ParamValues) QCOMPARE(value, -5.5);
  }
}

// The record of meter 9 is dated hour 24. The number must still be 99 afterwards, so the date is
// checked before the record number is stored.
void TstTil::invalidRecordDateThrows() {
  ReadConfigOf(9);
  QCOMPARE(rig_->driver.SetArchiveStart(ArchiveKind::Hourly, At(2017, 6, 5)), ERR_OK);
  QVERIFY_THROWS_EXCEPTION(ConversionError, rig_->driver.ReadFirstRecord(ArchiveKind::Hourly));
  QCOMPARE(rig_->tables.RecordNumber, std::int16_t(99));
}

// init cleared the log, so the empty list of ">>" lines shows that these kinds are refused before
// anything is sent.
void TstTil::kindsWithoutArchiveSendNothing() {
  for (const ArchiveKind kind : {ArchiveKind::IntegralMonthly, ArchiveKind::EmergencyDaily,
                                 ArchiveKind::EventJournal, ArchiveKind::ProtectedJournal})
    QCOMPARE(rig_->driver.SetArchiveStart(kind, At(2017, 6, 5)), ERR_BAD_PARAM);
  for (const ArchiveKind kind : {ArchiveKind::EventJournal, ArchiveKind::ProtectedJournal}) {
    QCOMPARE(rig_->driver.ReadFirstEntry(kind), ERR_BAD_PARAM);
    QCOMPARE(rig_->driver.ReadNextEntry(kind), ERR_BAD_PARAM);
  }
  QCOMPARE(rig_->capture.LinesStartingWith(QStringLiteral(">>")), QStringList());
  QCOMPARE(rig_->tables.RecordNumber, std::int16_t(99));
}

void TstTil::flagWords() {
  QCOMPARE(rig_->driver.FlagsToText(0), QStringLiteral("00000000"));
  QCOMPARE(rig_->driver.FlagsToText(6699), QStringLiteral("00001A2B"));
}

// Provides a QCoreApplication, and with it an event loop, without needing a display.
QTEST_GUILESS_MAIN(TstTil)
#include "tst_til.moc"
