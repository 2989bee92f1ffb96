// The ОРБИК-213 driver against simulated meters in the simulator process, through the program's
// own transport over loopback TCP: identification, clock, factory number, slot configuration and
// names, the start position, the four archives and the event journal with their one-byte record
// numbers, answers too short for their blocks, the kinds the family lacks, and the flag texts.
#include <QtTest>
#include <cmath>
#include <limits>

#include "meters/Orbik213_drv.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

// Goes into the scenario's meter line and into the bus settings, so both ends agree on the
// address. startPosition repeats it as the literal byte 07 in the request it expects, and must
// change with it.
constexpr std::uint8_t kAddress = 7;

// The result is labelled UTC because the tests expect the meter's date and time digits unshifted:
// 17:54 on the meter is 17:54 here, whatever the time zone of the machine.
QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// A driver with its transport, log and tables, and the simulated meters it talks to.
class MeterOnLine {
 public:
  // Members are initialised in the order of their declarations, not in the order written here.
  // `capture` must therefore stay declared above `bus`, and `bus`, `tables` and `stop` above
  // `driver`, whose context is built from them.
  MeterOnLine() : bus(capture.Log()), driver(DriverContext{bus, capture.Log(), tables, stop}) {
    bus.Settings.GlobalTimeOut = 3000;
    bus.Settings.LocalTimeOut = 300;
    bus.Settings.AnswerPause = 0;
    bus.Settings.Retries = 3;
    // Requests() and startPosition check what was sent through the ">>" lines of the captured log.
    // meterReadsThrough checks no requests and switches this off.
    bus.Settings.ShowLog = 1;
    bus.Settings.MeterAddress = kAddress;
  }

  // Starts the simulator with `body` describing the meter at kAddress.
  bool Start(const QString& body, const QStringList& rules = {}) {
    QFile file(folder.filePath(QStringLiteral("scenario.txt")));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The meter line comes first, so what `body` holds describes that meter. A body may contain
    // Cyrillic factory numbers, hence the explicit UTF-8.
    file.write((QStringLiteral("meter %1\n").arg(kAddress) + body).toUtf8());
    // Closing flushes the scenario to disk, so it is complete before the simulator process is
    // started with its path.
    file.close();
    QStringList arguments = {QStringLiteral("--scenario"), file.fileName()};
    // One "--rule" per rule, for example "count=7,reg=0" to cut the answer for register 0 to seven
    // bytes, or "exception=4,reg=0" to have it refused.
    for (const QString& rule : rules) arguments << QStringLiteral("--rule") << rule;
    return StartWith(arguments);
  }

  // Starts the simulator of the family with `arguments` added.
  bool StartWith(QStringList arguments) {
    arguments << QStringLiteral("--tcp") << QStringLiteral("0") << QStringLiteral("--family")
              << QStringLiteral("orbik213");
    // A failed start returns before ApplyTo, so the bus settings stay as the constructor left
    // them, and START reports the simulator's error text.
    if (!sim.Start(arguments)) return false;
    sim.ApplyTo(bus.Settings);
    return true;
  }

  // The requests sent so far, each as "register/count" (for a write, the count of registers).
  // A refused request is sent again by the transport; `distinct` counts it once.
  QStringList Requests(bool distinct = false) const {
    QStringList requests;
    // A logged frame is hex bytes after ">>": address, function, then register and count, high
    // byte first. " 07 10 20 60 00 02 ..." gives word(2) = 0x2060 = 8288 and word(4) = 2, hence
    // "8288/2".
    for (const QString& line : capture.LinesStartingWith(QStringLiteral(">>"))) {
      const QStringList bytes = line.mid(2).split(' ', Qt::SkipEmptyParts);
      auto word = [&](int at) {
        return bytes[at].toInt(nullptr, 16) * 256 + bytes[at + 1].toInt(nullptr, 16);
      };
      requests << QStringLiteral("%1/%2").arg(word(2)).arg(word(4));
    }
    // Equal requests collapse wherever they stand in the list, not just neighbouring ones. Tests
    // that count repeated reads of one register, such as archiveWalk, must take the full list.
    if (distinct) requests.removeDuplicates();
    return requests;
  }

  // The first read of `kind` when `first`, else a following one.
  ResultCode Read(ArchiveKind kind, bool first) {
    // The driver has separate operations for journals and archives, and this picks the one that
    // fits the kind. kindsTheFamilyLacks calls the driver directly because it needs mismatched
    // pairs that can't be made here.
    if (IsJournal(kind)) return first ? driver.ReadFirstEntry(kind) : driver.ReadNextEntry(kind);
    return first ? driver.ReadFirstRecord(kind) : driver.ReadNextRecord(kind);
  }

  LogCapture capture;
  TModBusdrv bus;
  RunTables tables;
  // Part of the driver's context; it stays false in all these tests.
  bool stop = false;
  Orbik213Driver driver;
  SimProcess sim;
  // Holds the scenario file and is deleted with the object, so every test row writes its own
  // scenario.
  QTemporaryDir folder;
};

// A macro and not a function because QVERIFY2 returns from the function it stands in: on a failed
// start it has to leave the test itself. Inside a helper the test would carry on without a meter.
#define START(meter, ...) QVERIFY2((meter).Start(__VA_ARGS__), qPrintable((meter).sim.Error()))

// Codes are hex bytes in slot order. The end marker F0 is not added here; callers write it
// themselves, so that config can also test a list that has none.
QString Config(const QString& codes) {
  return QStringLiteral("config %1\n").arg(codes);
}

}  // namespace

// Qt Test runs each private slot as a test and calls a slot named with `_data` first to get the
// rows for its partner, which then runs once per row. Tests build their own MeterOnLine, so
// tables, log and simulator do not carry over from row to row.
class TestOrbik213 : public QObject {
  Q_OBJECT

 private slots:
  void identify_data();
  void identify();
  void clock_data();
  void clock();
  void factoryNumber_data();
  void factoryNumber();
  void config_data();
  void config();
  void startPosition_data();
  void startPosition();
  void archiveWalk_data();
  void archiveWalk();
  void valueEncodings();
  void recordTimes_data();
  void recordTimes();
  void recordsWithoutSlots();
  void eventTexts_data();
  void eventTexts();
  void journalWalk();
  void answersWithoutARecord_data();
  void answersWithoutARecord();
  void kindsTheFamilyLacks();
  void flagTexts_data();
  void flagTexts();
  void meterReadsThrough_data();
  void meterReadsThrough();
};

// --- Identification, clock, factory number ---------------------------------------------------

void TestOrbik213::identify_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("name");

  QTest::newRow("bytes 213, 0") << "model 213" << QStringList() << 0 << "ОРБИК-213";
  // The same two bytes swapped: 213 * 256 = 54528. The low byte comes first in the answer, and the
  // driver must not accept the other order as a 213; it reports the number it decoded.
  QTest::newRow("bytes 0, 213") << "model 54528" << QStringList() << int(ERR_UNKNOWN_ID)
                                << "ID = 54528";
  QTest::newRow("an ОРБИК-307") << "model 307" << QStringList() << int(ERR_UNKNOWN_ID)
                                << "ID = 307";
  // Exception 2, an illegal data address in Modbus, counts as success here: the meter has no model
  // register and gets the general family name. Exception 4 in the next row yields the same name
  // but returns an error.
  QTest::newRow("register rejected with exception 2")
      << "model none" << QStringList() << 0 << "ОРБИК-30x";
  QTest::newRow("exception 4") << "model 213" << QStringList{"exception=4,reg=1800"}
                               << int(ERR_ANS_INTERNAL) << "ОРБИК-30x";
  // The model number takes two bytes, so an answer cut to one is a bad answer.
  QTest::newRow("one byte") << "model 213" << QStringList{"count=1,reg=1800"} << int(ERR_BAD_ANSWER)
                            << "ОРБИК-30x";
}

void TestOrbik213::identify() {
  QFETCH(QString, body);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(QString, name);

  MeterOnLine meter;
  START(meter, body, rules);
  // A leftover name shows that Identify() replaces it in every row, including those that return an
  // error.
  meter.tables.ModelName = QStringLiteral("from the meter before");
  QCOMPARE(meter.driver.Identify(), code);
  QCOMPARE(meter.tables.ModelName, name);
  // The distinct list is used because a refused request is repeated by the transport, and the
  // number of repeats is not under test.
  QCOMPARE(meter.Requests(true), QStringList{"1800/1"});
}

void TestOrbik213::clock_data() {
  QTest::addColumn<QString>("clock");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<QDateTime>("expected");  // invalid with code 0: the read throws

  QTest::newRow("afternoon") << "2017-06-05 17:54:06" << QStringList() << 0
                             << At(2017, 6, 5, 17, 54, 6);
  // Every field but the year is at or near its upper end, and 29 February exists only because 2024
  // is a leap year.
  QTest::newRow("leap day, last second")
      << "2024-02-29 23:59:59" << QStringList() << 0 << At(2024, 2, 29, 23, 59, 59);
  QTest::newRow("refused") << "2017-06-05 17:54:06" << QStringList{"exception=4,reg=8290"}
                           << int(ERR_ANS_INTERNAL) << QDateTime();
  QTest::newRow("seven bytes") << "2017-06-05 17:54:06" << QStringList{"count=7,reg=8290"}
                               << int(ERR_BAD_ANSWER) << QDateTime();
  // This row and the three after it answer correctly at the protocol level but hold an impossible
  // date or time. That is a ConversionError, not a result code, so they carry code 0 with an
  // invalid date.
  QTest::newRow("month 13") << "2017-13-05 17:54:06" << QStringList() << 0 << QDateTime();
  QTest::newRow("31 April") << "2017-04-31 17:54:06" << QStringList() << 0 << QDateTime();
  QTest::newRow("hour 24") << "2017-06-05 24:00:00" << QStringList() << 0 << QDateTime();
  QTest::newRow("second 60") << "2017-06-05 12:00:60" << QStringList() << 0 << QDateTime();
}

void TestOrbik213::clock() {
  QFETCH(QString, clock);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(QDateTime, expected);

  MeterOnLine meter;
  START(meter, QStringLiteral("clock %1\n").arg(clock), rules);
  // A valid but wrong time. Rows with an error code expect an invalid QDateTime afterwards, so a
  // failed read must clear the clock and not leave this value.
  meter.tables.Clock = At(2000, 1, 1);
  // Code 0 with no valid time marks the throwing rows. They end here, since there is no return
  // code to compare.
  if (code == ERR_OK && !expected.isValid()) {
    QVERIFY_THROWS_EXCEPTION(ConversionError, meter.driver.ReadClock());
    return;
  }
  QCOMPARE(meter.driver.ReadClock(), code);
  QCOMPARE(meter.tables.Clock, expected);
  QCOMPARE(meter.Requests(true), QStringList{"8290/1"});
}

void TestOrbik213::factoryNumber_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("expected");

  QTest::newRow("digits") << "factory \"12345678\"" << QStringList() << 0 << "12345678";
  // Zero bytes are part of the number: the text keeps its full eight characters, "1234" and four
  // null characters, and is not cut at the first zero.
  QTest::newRow("four zero bytes")
      << "factory \"1234\"" << QStringList() << 0 << QStringLiteral("1234") + QString(4, QChar(0));
  // Eight characters counting the blanks, which must come through where they stand.
  QTest::newRow("Cyrillic and blanks")
      << "factory \"АБ 1 2 3\"" << QStringList() << 0 << "АБ 1 2 3";
  QTest::newRow("refused") << "factory \"12345678\"" << QStringList{"exception=4,reg=0"}
                           << int(ERR_ANS_INTERNAL) << "";
  // Seven bytes are refused and eight, two rows on, are enough: together they fix the least length
  // the driver accepts.
  QTest::newRow("one byte short") << "factory \"12345678\"" << QStringList{"count=7,reg=0"}
                                  << int(ERR_BAD_ANSWER) << "";
  QTest::newRow("just eight bytes")
      << "factory \"12345678\"" << QStringList{"count=8,reg=0"} << 0 << "12345678";
}

void TestOrbik213::factoryNumber() {
  QFETCH(QString, body);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(QString, expected);

  MeterOnLine meter;
  START(meter, body, rules);
  // Rows with an error expect an empty text, so the number of an earlier meter must not survive a
  // failed read.
  meter.tables.FactoryNumber = QStringLiteral("from the meter before");
  QCOMPARE(meter.driver.ReadFactoryNumber(), code);
  QCOMPARE(meter.tables.FactoryNumber, expected);
  // The request asks for a count of 1 although the answer carries eight bytes or more; the count
  // is not the length of the block.
  QCOMPARE(meter.Requests(true), QStringList{"0/1"});
}

// --- Slot configuration and names ------------------------------------------------------------

void TestOrbik213::config_data() {
  QTest::addColumn<QString>("codes");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("kinds");  // one letter per slot in use, '-' for none
  QTest::addColumn<QStringList>("names");

  const QStringList none;
  // The marker in first place leaves no slot in use. That is a valid configuration, not an error.
  QTest::newRow("end marker at byte 1") << "F0" << none << 0 << "" << QStringList();
  // Without a marker the list simply ends with the block: all 55 codes become slots.
  QTest::newRow("no end marker") << QStringList(55, "15").join(' ') << none << 0 << QString(55, 'v')
                                 << QStringList(55, "V6");
  // The high digit of a code picks the group and the low digit plus one is the number: 0x15 is V6
  // and 0x61 is E2 with тариф1. A0 has neither kind nor name, yet it keeps its place in the list.
  QTest::newRow("codes 15, 61, A0")
      << "15 61 A0 F0" << none << 0 << "ve-" << QStringList{"V6", "E2 тариф1", ""};
  // Counter names are not numbered from the code's low digit but as one plus the B0 codes already
  // passed. The first B0 has none before it and gets 1; C0 and D1 then get 2; the second B0 has
  // one before it and gets 2, and the last C0 gets 3.
  QTest::newRow("B0, C0, D1, B0, C0")
      << "B0 C0 D1 B0 C0 F0" << none << 0 << "hfhhf"
      << QStringList{"Наработка 1", "Ошибки 2", "Tmin 2", "Наработка 2", "Ошибки 3"};
  // Groups 7, 8 and 9 are the same quantity as group 6 under тариф2 to тариф4, so 7B is E12 тариф2
  // (11 + 1). With no B0 in the list the time counters D2 to D6 are all numbered 1.
  QTest::newRow("every group and time counter")
      << "20 3F 4A 5C 7B 8D 9F D2 D3 D4 D5 D6 F0" << none << 0 << "mtpqeeehhhhh"
      << QStringList{"G1",         "T16",    "P11",   "Q13",  "E12 тариф2", "E14 тариф3",
                     "E16 тариф4", "Tmax 1", "Тdt 1", "Тф 1", "Тэп 1",      "Тнс 1"};
  // Any high digit F ends the list, not just F0, so the 11 behind F5 is never a slot. B1, C1, D0
  // and D7 show that a counter needs its exact code to get a kind and a name.
  QTest::newRow("codes without a kind, F5 ends the list")
      << "00 B1 C1 D0 D7 E0 10 F5 11" << none << 0 << "------v"
      << QStringList{"", "", "", "", "", "", "V1"};
  // Four bytes are enough when the marker is among them, because nothing after it matters.
  QTest::newRow("short, end marker inside")
      << "10 11 F0" << QStringList{"count=4,reg=5378"} << 0 << "vv" << QStringList{"V1", "V2"};
  // Here the four bytes end before the marker does, so the length of the list is unknown. The
  // driver must refuse the answer and not settle for the four slots it saw.
  QTest::newRow("short, no end marker inside")
      << "10 11 12 13 F0" << QStringList{"count=4,reg=5378"} << int(ERR_BAD_ANSWER) << ""
      << QStringList();
  QTest::newRow("refused") << "10 F0" << QStringList{"exception=4,reg=5378"}
                           << int(ERR_ANS_INTERNAL) << "" << QStringList();
}

// ParamNames comes from the configuration alone: ReadParamNames sends nothing.
void TestOrbik213::config() {
  QFETCH(QString, codes);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(QString, kinds);
  QFETCH(QStringList, names);

  MeterOnLine meter;
  START(meter, Config(codes), rules);
  // Marks that are no real kind or name: they show which slots the driver writes, and that slots
  // past the end of the list are cleared too.
  meter.tables.ParamKinds.fill('x');
  meter.tables.ParamNames.fill(QStringLiteral("before"));
  QCOMPARE(meter.driver.ReadParamConfig(), code);
  QCOMPARE(meter.Requests(true), QStringList{"5378/1"});
  if (code != ERR_OK) {
    // A failed read leaves the old kinds alone, unlike the clock or the factory number, which are
    // cleared.
    for (const std::uint16_t kind : meter.tables.ParamKinds) QCOMPARE(kind, std::uint16_t('x'));
    return;
  }
  for (int i = 0; i < kSlotCount; ++i) {
    const char letter = i < kinds.size() ? kinds[i].toLatin1() : '-';
    // Kinds are stored as the character code of their letter, and 0 stands for a slot without one.
    QCOMPARE(meter.tables.ParamKinds[i], std::uint16_t(letter == '-' ? 0 : letter));
  }
  // Empties the log, so the check after ReadParamNames() sees only what that call sends, not the
  // configuration request.
  meter.capture.Clear();
  QCOMPARE(meter.driver.ReadParamNames(), ERR_OK);
  QCOMPARE(meter.Requests(), QStringList());
  for (int i = 0; i < kSlotCount; ++i)
    QCOMPARE(meter.tables.ParamNames[i], i < names.size() ? names[i] : QString());
}

// --- Start position and archives -------------------------------------------------------------

void TestOrbik213::startPosition_data() {
  QTest::addColumn<QDateTime>("start");
  QTest::addColumn<QString>("written");  // the request's data bytes
  QTest::addColumn<int>("firstNumber");

  // The four bytes are hour, day, month and year less 2000, in hex: 17, 5, 6, 17 gives 11 05 06
  // 11. Minutes are dropped, so 17:54 still finds the record of 17:00, which is number 2.
  QTest::newRow("5 June 2017 17:54") << At(2017, 6, 5, 17, 54) << "11 05 06 11" << 2;
  QTest::newRow("midnight") << At(2017, 6, 5) << "00 05 06 11" << 1;
  QTest::newRow("after the last record") << At(2017, 6, 6) << "00 06 06 11" << int(NO_RECORD);
  // 1999 - 2000 = -1 goes out as the byte FF. The read then finds no record, although the
  // requested start lies before all three.
  QTest::newRow("year 1999") << At(1999, 12, 31, 23) << "17 1F 0C FF" << int(NO_RECORD);
}

void TestOrbik213::startPosition() {
  QFETCH(QDateTime, start);
  QFETCH(QString, written);
  QFETCH(int, firstNumber);

  MeterOnLine meter;
  START(meter, Config("10 F0") +
                   "hourly 2017-06-05 16 1\nhourly 2017-06-05 17 2\nhourly 2017-06-05 18 3\n");
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  meter.capture.Clear();
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::Hourly, start), ERR_OK);
  const QStringList sent = meter.capture.LinesStartingWith(QStringLiteral(">>"));
  QCOMPARE(sent.size(), 1);
  // Address 7, function 0x10 (write registers), register 0x2060 = 8288, two registers, four data
  // bytes. The blank after `written` makes the match end on a whole byte.
  QVERIFY2(sent[0].contains(QStringLiteral(" 07 10 20 60 00 02 04 ") + written + ' '),
           qPrintable(sent[0]));
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::Hourly), ERR_OK);
  QCOMPARE(int(meter.tables.RecordNumber), firstNumber);
}

void TestOrbik213::archiveWalk_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<int>("firstRegister");
  QTest::addColumn<bool>("withHour");

  // Archives start 16 registers apart. The first read goes to this register and later ones to the
  // register above it. `withHour` is false where the driver must report midnight whatever hour the
  // record holds.
  QTest::newRow("hourly") << int(ArchiveKind::Hourly) << "hourly" << 8192 << true;
  QTest::newRow("daily") << int(ArchiveKind::Daily) << "daily" << 8208 << false;
  QTest::newRow("monthly") << int(ArchiveKind::Monthly) << "monthly" << 8224 << false;
  QTest::newRow("integral monthly")
      << int(ArchiveKind::IntegralMonthly) << "integral" << 8240 << false;
}

// Every archive holds three records of its own; each kind reads exactly its own three and then
// NO_RECORD, which leaves the last record's values and time in place.
void TestOrbik213::archiveWalk() {
  QFETCH(int, kind);
  QFETCH(QString, keyword);
  QFETCH(int, firstRegister);
  QFETCH(bool, withHour);

  static const QStringList kKeywords = {"hourly", "daily", "monthly", "integral"};
  QString body = Config("10 B0 C0 30 F0");
  // Record i of archive s: V1 = 100 s + i + 0.5, operating time (i + 1.5) hours in tenths of a
  // minute, flags i, T1 = 20.25 + i; on day 5 + i at 10 + i o'clock.
  auto v1 = [](int s, int i) { return 100.0 * s + i + 0.5; };
  // All four archives are filled, with values that differ between them, so a read from the wrong
  // one shows up in V1. The second monthly record (s = 2, i = 1) holds 201.5, and its operating
  // time is 600 + 900 = 1500, or 2.5 hours.
  for (int s = 0; s < kKeywords.size(); ++s)
    for (int i = 0; i < 3; ++i)
      body += QStringLiteral("%1 2017-06-%2 %3 %4 %5 %6 %7\n")
                  .arg(kKeywords[s])
                  .arg(5 + i, 2, 10, QChar('0'))
                  .arg(10 + i)
                  .arg(v1(s, i))
                  .arg(600 * i + 900)
                  .arg(i)
                  .arg(20.25 + i);
  MeterOnLine meter;
  START(meter, body);
  const auto archive = static_cast<ArchiveKind>(kind);
  const int s = static_cast<int>(kKeywords.indexOf(keyword));
  // The slot kinds must be known before a record is read, since they decide how its four-byte
  // values are decoded.
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  meter.capture.Clear();
  QCOMPARE(meter.driver.SetArchiveStart(archive, At(2017, 6, 1)), ERR_OK);

  // One read more than there are records. The fourth also returns ERR_OK; the end of the archive
  // shows only in RecordNumber.
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(meter.Read(archive, i == 0), ERR_OK);
    const int last = std::min(i, 2);  // what the tables hold after the read
    QCOMPARE(int(meter.tables.RecordNumber), i < 3 ? i + 1 : int(NO_RECORD));
    QCOMPARE(meter.tables.ParamValues[0], v1(s, last));
    QCOMPARE(meter.tables.ParamValues[1], last + 1.5);
    QCOMPARE(meter.tables.ParamValues[2], double(last));
    QCOMPARE(meter.tables.ParamValues[3], 20.25 + last);
    QCOMPARE(meter.tables.RecordTime, At(2017, 6, 5 + last, withHour ? 10 + last : 0));
  }
  const QString first = QString::number(firstRegister);
  const QString following = QString::number(firstRegister + 1) + "/120";
  // The start position is written once, then come one first read and three following ones. The
  // last of these is the read that finds no record, so the end is learned by asking the meter.
  QCOMPARE(meter.Requests(),
           (QStringList{"8288/2", first + "/1", following, following, following}));
}

void TestOrbik213::valueEncodings() {
  struct Slot {
    const char* code;
    const char* stored;
    double value;  // NaN: the slot keeps its value
  };
  // NaN serves as a mark in the table only. It equals nothing, itself included, so the comparison
  // further down swaps it for the fill value.
  const double kept = std::nan("");
  // Time counters are divided by 600, so 900 gives 1.5. C0 and CF are unsigned whole numbers, so
  // 0x80000000 must not turn negative. The others are 32-bit floats, which is why the expected
  // values are floats widened to double: 25.7 itself would not match. 0x7F800000 is the float
  // pattern for infinity and passes through.
  const Slot cases[] = {
      {"B0", "3600", 6.0},  // the bytes 16, 14, 0, 0
      {"D1", "900", 1.5},
      {"D7", "300", 0.5},  // a time counter without a name is still divided
      {"B5", "1", 1.0 / 600},
      {"C0", "0x80000000", 2147483648.0},
      {"CF", "7", 7.0},
      {"10", "25.7", double(25.7f)},
      {"9F", "-0.001", double(-0.001f)},
      {"50", "0x7F800000", std::numeric_limits<double>::infinity()},
      {"00", "1", kept},
      {"A0", "1", kept},
      {"E0", "1", kept},
  };
  QStringList codes;
  QStringList stored;
  for (const Slot& slot : cases) {
    codes << slot.code;
    stored << slot.stored;
  }
  MeterOnLine meter;
  START(meter, Config(codes.join(' ') + " F0") + "daily 2017-06-05 0 " + stored.join(' ') + '\n');
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::Daily, At(2017, 6, 1)), ERR_OK);
  // Any slot that still holds 99 after the read was not written.
  meter.tables.ParamValues.fill(99.0);
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::Daily), ERR_OK);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const double expected = std::isnan(cases[i].value) ? 99.0 : cases[i].value;
    // Compared with == because QCOMPARE accepts doubles that are merely close, and the decoding
    // has to be exact. The message adds the slot and its code, which a plain comparison would not
    // show.
    QVERIFY2(meter.tables.ParamValues[i] == expected,
             qPrintable(QStringLiteral("slot %1 (%2): %3, expected %4")
                            .arg(i)
                            .arg(cases[i].code)
                            .arg(meter.tables.ParamValues[i], 0, 'g', 17)
                            .arg(expected, 0, 'g', 17)));
  }
  for (int i = static_cast<int>(std::size(cases)); i < kSlotCount; ++i)
    QCOMPARE(meter.tables.ParamValues[i], 99.0);
}

void TestOrbik213::recordTimes_data() {
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("date");
  QTest::addColumn<int>("hour");
  QTest::addColumn<QDateTime>("expected");  // invalid: the read throws

  const int hourly = int(ArchiveKind::Hourly);
  const int daily = int(ArchiveKind::Daily);
  const int events = int(ArchiveKind::EventJournal);
  // Bytes 6 to 9 = 13, 5, 6, 17.
  QTest::newRow("hourly, 13 5 6 17")
      << "hourly" << hourly << "2017-06-05" << 13 << At(2017, 6, 5, 13);
  // Same bytes as the hourly row, but the hour 13 is dropped and the time is midnight.
  QTest::newRow("daily, 13 5 6 17") << "daily" << daily << "2017-06-05" << 13 << At(2017, 6, 5);
  QTest::newRow("daily, hour 24 ignored")
      << "daily" << daily << "2017-06-05" << 24 << At(2017, 6, 5);
  QTest::newRow("integral monthly, hour 99 ignored")
      << "integral" << int(ArchiveKind::IntegralMonthly) << "2017-06-01" << 99 << At(2017, 6, 1);
  QTest::newRow("entry, hour 23") << "events" << events << "2017-06-05" << 23 << At(2017, 6, 5, 23);
  // An hour of 24 is an error only where the hour is used, in hourly records and journal entries;
  // the daily row with the same byte succeeds.
  QTest::newRow("hourly, hour 24") << "hourly" << hourly << "2017-06-05" << 24 << QDateTime();
  QTest::newRow("entry, hour 24") << "events" << events << "2017-06-05" << 24 << QDateTime();
  QTest::newRow("daily, 29 February 2017") << "daily" << daily << "2017-02-29" << 0 << QDateTime();
  QTest::newRow("monthly, month 0")
      << "monthly" << int(ArchiveKind::Monthly) << "2017-00-01" << 0 << QDateTime();
  QTest::newRow("daily, month 13") << "daily" << daily << "2017-13-05" << 0 << QDateTime();
  QTest::newRow("daily, day 0") << "daily" << daily << "2017-06-00" << 0 << QDateTime();
}

void TestOrbik213::recordTimes() {
  QFETCH(QString, keyword);
  QFETCH(int, kind);
  QFETCH(QString, date);
  QFETCH(int, hour);
  QFETCH(QDateTime, expected);

  const auto archive = static_cast<ArchiveKind>(kind);
  // A journal entry needs an event code and an archive record a value for its single slot.
  const QString contents = IsJournal(archive) ? QStringLiteral("5") : QStringLiteral("1");
  MeterOnLine meter;
  START(meter, Config("10 F0") +
                   QStringLiteral("%1 %2 %3 %4\n").arg(keyword, date).arg(hour).arg(contents));
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  // Earlier than every date in the rows, so the one stored record is found even when its own date
  // is impossible.
  QCOMPARE(meter.driver.SetArchiveStart(archive, At(2000, 1, 1)), ERR_OK);
  meter.tables.RecordNumber = 77;
  meter.tables.RecordTime = At(2001, 1, 1);
  if (!expected.isValid()) {
    QVERIFY_THROWS_EXCEPTION(ConversionError, meter.Read(archive, true));
    // The exception must come before anything is stored: number and time both keep their marks, so
    // no half-read record is left in the tables.
    QCOMPARE(meter.tables.RecordNumber, std::int16_t(77));
    QCOMPARE(meter.tables.RecordTime, At(2001, 1, 1));
    return;
  }
  QCOMPARE(meter.Read(archive, true), ERR_OK);
  QCOMPARE(meter.tables.RecordNumber, std::int16_t(1));
  QCOMPARE(meter.tables.RecordTime, expected);
}

// A configuration whose byte 1 is F0 has no slots: a record sets its number and time, no value.
void TestOrbik213::recordsWithoutSlots() {
  MeterOnLine meter;
  // The record line ends after the hour because there is no slot to hold a value.
  START(meter, Config("F0") + "hourly 2017-06-05 13\n");
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::Hourly, At(2017, 6, 5)), ERR_OK);
  meter.tables.ParamValues.fill(99.0);
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::Hourly), ERR_OK);
  QCOMPARE(meter.tables.RecordNumber, std::int16_t(1));
  QCOMPARE(meter.tables.RecordTime, At(2017, 6, 5, 13));
  for (const double value : meter.tables.ParamValues) QCOMPARE(value, 99.0);
}

// --- The event journal -----------------------------------------------------------------------

void TestOrbik213::eventTexts_data() {
  QTest::addColumn<QString>("codes");
  QTest::addColumn<QString>("text");

  QTest::newRow("5, 0, 8: the 0 ends the list") << "5 0 8"
                                                << "Vmin";
  // A code without a name adds an empty item, but the comma goes in only when the text already
  // holds something. So 2 in first place leaves no trace, while in the next row the same 2 between
  // two names gives a double comma.
  QTest::newRow("2, 5, 9") << "2 5 9"
                           << "Vmin,T1max";
  QTest::newRow("5, 2, 9") << "5 2 9"
                           << "Vmin,,T1max";
  QTest::newRow("0 first") << "0 5"
                           << "";
  QTest::newRow("no codes") << ""
                            << "";
  QTest::newRow("every name")
      << "5 6 7 8 9 10 11 12 13 14 15 16"
      << "Vmin,Vmax,Verr,T1min,T1max,T2min,T2max,T1err,T2err,Tdtmax,Tdtmin,Tdt<3";
  QTest::newRow("unnamed codes first") << "1 4 17 19"
                                       << "";
  // Four unnamed codes after a name give four commas and nothing else, by the same joining rule.
  QTest::newRow("unnamed codes after a name") << "5 1 4 17 19"
                                              << "Vmin,,,,";
  // Codes past the name table keep their numbers.
  QTest::newRow("codes 20, 255 and 37") << "20 255 5 37"
                                        << "20,255,Vmin,37";
  // The list may also end with its last byte: twenty codes without a 0 all appear in the text.
  QTest::newRow("twenty codes, no 0")
      << QStringList(20, "6").join(' ') << QStringList(20, "Vmax").join(',');
}

void TestOrbik213::eventTexts() {
  QFETCH(QString, codes);
  QFETCH(QString, text);

  MeterOnLine meter;
  START(meter, QStringLiteral("events 2017-06-05 13 %1\n").arg(codes));
  // No configuration is read first: entries carry codes and not slot values, so the journal does
  // not depend on it.
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::EventJournal, At(2017, 6, 5)), ERR_OK);
  // Rows that expect an empty text prove with this mark that the driver wrote it and did not just
  // skip the field.
  meter.tables.EntryText = QStringLiteral("before");
  QCOMPARE(meter.driver.ReadFirstEntry(ArchiveKind::EventJournal), ERR_OK);
  QCOMPARE(meter.tables.RecordNumber, std::int16_t(1));
  QCOMPARE(meter.tables.EntryText, text);
}

void TestOrbik213::journalWalk() {
  const QStringList stored = {"7", "5 6", "16", "8"};
  const QStringList expected = {"Verr", "Vmin,Vmax", "Tdt<3", "T1min"};
  // An hourly record in the same span of hours; the journal walk must not pick it up.
  QString body = Config("10 F0") + "hourly 2017-06-05 12 1.5\n";
  for (int i = 0; i < stored.size(); ++i)
    body += QStringLiteral("events 2017-06-05 %1 %2\n").arg(10 + i).arg(stored[i]);

  MeterOnLine meter;
  START(meter, body);
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::EventJournal, At(2017, 6, 5, 11)), ERR_OK);
  for (int i = 1; i <= stored.size(); ++i) {
    QCOMPARE(meter.Read(ArchiveKind::EventJournal, i == 1), ERR_OK);
    // Entries lie at 10 to 13 o'clock and the start is 11, so read 1 returns entry number 2, index
    // 1. Read 4 finds nothing more, and the tables keep index 3.
    const int last = std::min(i, 3);  // the start position skips the first entry
    QCOMPARE(int(meter.tables.RecordNumber), i < stored.size() ? i + 1 : int(NO_RECORD));
    QCOMPARE(meter.tables.EntryText, expected[last]);
    QCOMPARE(meter.tables.RecordTime, At(2017, 6, 5, 10 + last));
  }
  QCOMPARE(meter.Requests(), (QStringList{"8288/2", "8272/1", "8273/120", "8273/120", "8273/120"}));
}

// --- Answers that carry no record ------------------------------------------------------------

void TestOrbik213::answersWithoutARecord_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QDateTime>("start");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("number");  // 77: the tables are untouched
  QTest::addColumn<QString>("text");

  const int hourly = int(ArchiveKind::Hourly);
  const int events = int(ArchiveKind::EventJournal);
  const QDateTime before = At(2017, 6, 1);
  const QDateTime after = At(2017, 6, 6);
  const int untouched = 77;
  QTest::newRow("record refused") << hourly << before << QStringList{"exception=4,reg=8192"}
                                  << int(ERR_ANS_INTERNAL) << untouched << "";
  QTest::newRow("record without its number") << hourly << before << QStringList{"count=0,reg=8192"}
                                             << int(ERR_BAD_ANSWER) << untouched << "";
  // Bytes count from 0 and the year is byte 9, so nine bytes stop just short of it.
  QTest::newRow("record without its year") << hourly << before << QStringList{"count=9,reg=8192"}
                                           << int(ERR_BAD_ANSWER) << untouched << "";
  // Ten bytes come before the values and two slots take four each: 10 + 2 * 4 = 18. Seventeen cut
  // the last value and the whole record is refused; eighteen, in the next row, are enough.
  QTest::newRow("record without its last value")
      << hourly << before << QStringList{"count=17,reg=8192"} << int(ERR_BAD_ANSWER) << untouched
      << "";
  QTest::newRow("record with just its values")
      << hourly << before << QStringList{"count=18,reg=8192"} << 0 << 1 << "";
  // With no record to decode only the number byte is needed, so a single byte is a full answer.
  QTest::newRow("no record in one byte")
      << hourly << after << QStringList{"count=1,reg=8192"} << 0 << int(NO_RECORD) << "";
  QTest::newRow("entry without its year") << events << before << QStringList{"count=9,reg=8272"}
                                          << int(ERR_BAD_ANSWER) << untouched << "";
  QTest::newRow("entry with no codes")
      << events << before << QStringList{"count=10,reg=8272"} << 0 << 1 << "";
  // Event codes start at byte 10, so eleven bytes hold just the first, 8. Unlike slot values, a
  // shortened list of codes is accepted and the 9 is simply missing.
  QTest::newRow("entry codes cut by the answer")
      << events << before << QStringList{"count=11,reg=8272"} << 0 << 1 << "T1min";
  QTest::newRow("no entry in one byte")
      << events << after << QStringList{"count=1,reg=8272"} << 0 << int(NO_RECORD) << "";
}

void TestOrbik213::answersWithoutARecord() {
  QFETCH(int, kind);
  QFETCH(QDateTime, start);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(int, number);
  QFETCH(QString, text);

  MeterOnLine meter;
  START(meter, Config("10 30 F0") + "hourly 2017-06-05 10 1.5 2.5\nevents 2017-06-05 10 8 9\n",
        rules);
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  const auto archive = static_cast<ArchiveKind>(kind);
  // The rules name only the registers of the first reads, so setting the start position succeeds
  // in every row.
  QCOMPARE(meter.driver.SetArchiveStart(archive, start), ERR_OK);
  const QDateTime earlier = At(2001, 1, 1);
  meter.tables.RecordNumber = 77;
  meter.tables.RecordTime = earlier;
  meter.tables.ParamValues.fill(99.0);
  meter.tables.EntryText = QStringLiteral("before");
  QCOMPARE(meter.Read(archive, true), code);
  QCOMPARE(int(meter.tables.RecordNumber), number);
  // Only rows that return a real record number may change the tables. After an error, and equally
  // after NO_RECORD, time, values and text must keep their marks.
  const bool decoded = number != 77 && number != NO_RECORD;
  QCOMPARE(meter.tables.RecordTime, decoded ? At(2017, 6, 5, 10) : earlier);
  if (IsJournal(archive)) {
    QCOMPARE(meter.tables.EntryText, decoded ? text : QStringLiteral("before"));
  } else {
    QCOMPARE(meter.tables.ParamValues[0], decoded ? 1.5 : 99.0);
    QCOMPARE(meter.tables.ParamValues[1], decoded ? 2.5 : 99.0);
  }
}

// The emergency daily archive and the protected journal: refused without a request, as are the
// kinds of the other operation.
void TestOrbik213::kindsTheFamilyLacks() {
  MeterOnLine meter;  // no simulator: nothing may be sent
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::EmergencyDaily, At(2017, 6, 5)),
           ERR_BAD_PARAM);
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::ProtectedJournal, At(2017, 6, 5)),
           ERR_BAD_PARAM);
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::EmergencyDaily), ERR_BAD_PARAM);
  QCOMPARE(meter.driver.ReadNextRecord(ArchiveKind::EmergencyDaily), ERR_BAD_PARAM);
  QCOMPARE(meter.driver.ReadFirstEntry(ArchiveKind::ProtectedJournal), ERR_BAD_PARAM);
  QCOMPARE(meter.driver.ReadNextEntry(ArchiveKind::ProtectedJournal), ERR_BAD_PARAM);
  // The event journal exists, but not for the record operation, and the hourly archive not for the
  // entry operation. Both are refused like the kinds that are absent.
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::EventJournal), ERR_BAD_PARAM);
  QCOMPARE(meter.driver.ReadNextEntry(ArchiveKind::Hourly), ERR_BAD_PARAM);
  QCOMPARE(meter.Requests(), QStringList());
}

// --- Flag texts ------------------------------------------------------------------------------

void TestOrbik213::flagTexts_data() {
  QTest::addColumn<quint32>("flags");
  QTest::addColumn<QString>("text");

  QTest::newRow("0") << quint32(0) << "Ok";
  QTest::newRow("4") << quint32(4) << "Авария Gvtp";
  QTest::newRow("12") << quint32(12) << "Авария Gvtp, Авария V";
  // Bit 0 has no text, and a result that stays empty becomes "Ok", the same as with no flags at
  // all.
  QTest::newRow("1") << quint32(1) << "Ok";
  // 68 = 4 + 64. Bit 6 has no text either, but because bit 2 has already written one, its
  // separator is still added.
  QTest::newRow("68 (bits 2 and 6)") << quint32(68) << "Авария Gvtp, ";
  // Pins each text to its bit. Bits 0 and 1 leave nothing, then bits 2 to 31 give one item each,
  // empty ones included, so Установка времени is the item of bit 28.
  QTest::newRow("every bit")
      << quint32(0xFFFFFFFF)
      << "Авария Gvtp, Авария V, НС Vmin, НС Vmax, , , Авария Tmin, Авария Tmax, Авария T, "
         "Авария Тdt, НС Tmin, НС Tmax, , НС Тdt, Авария Qgtp, Авария Uбат, "
         "Авария теплосчетчика, , , НС Uбат, , , , , , , Установка времени, , Очистка архивов, "
         "Включение прибора";
}

void TestOrbik213::flagTexts() {
  QFETCH(quint32, flags);
  QFETCH(QString, text);
  // No simulator is started: the text is built from the flags alone.
  MeterOnLine meter;
  QCOMPARE(meter.driver.FlagsToText(flags), text);
}

// --- Meters read through ---------------------------------------------------------------------

void TestOrbik213::meterReadsThrough_data() {
  QTest::addColumn<QString>("body");  // empty: the simulator's own demo meters
  QTest::addColumn<QString>("model");
  QTest::newRow("demo meter") << ""
                              << "ОРБИК-213";
  QTest::newRow("without the model register") << "demo\nmodel none\n"
                                              << "ОРБИК-30x";
}

// A meter reads through every kind of the family like a real one, and a meter that rejects the
// model register is read with this driver all the same.
void TestOrbik213::meterReadsThrough() {
  QFETCH(QString, body);
  QFETCH(QString, model);

  MeterOnLine meter;
  if (body.isEmpty()) {
    QVERIFY2(meter.StartWith({}), qPrintable(meter.sim.Error()));
  } else {
    START(meter, body);
  }
  meter.bus.Settings.ShowLog = 0;
  QCOMPARE(meter.driver.Identify(), ERR_OK);
  QCOMPARE(meter.tables.ModelName, model);
  QCOMPARE(meter.driver.ReadClock(), ERR_OK);
  const QDateTime now = QDateTime::currentDateTime();
  // The meter's clock holds local wall time while the driver labels it UTC, so the local digits
  // get the same label before the two are compared. The two minutes leave room for a slow start.
  QVERIFY(qAbs(meter.tables.Clock.secsTo(QDateTime(now.date(), now.time(), Qt::UTC))) < 120);
  QCOMPARE(meter.driver.ReadFactoryNumber(), ERR_OK);
  QCOMPARE(meter.tables.FactoryNumber, QStringLiteral("21300007"));
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  QCOMPARE(meter.driver.ReadParamNames(), ERR_OK);
  QCOMPARE(meter.tables.ParamNames[0], QStringLiteral("V1"));
  // Follows the numbering that config checks: the B0 in slot 7 is counter 1, and the slot after it
  // already counts as 2.
  QCOMPARE(meter.tables.ParamNames[7], QStringLiteral("Наработка 1"));
  QCOMPARE(meter.tables.ParamNames[8], QStringLiteral("Ошибки 2"));

  for (const ArchiveKind kind : {ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly,
                                 ArchiveKind::IntegralMonthly, ArchiveKind::EventJournal}) {
    // Sixty days of hourly records would be about 1440 reads, far past the limit of the loop
    // below; six hours keep it short.
    const QDateTime start = kind == ArchiveKind::Hourly ? now.addSecs(-6 * 3600) : now.addDays(-60);
    QCOMPARE(meter.driver.SetArchiveStart(kind, start), ERR_OK);
    int records = 0;
    // The walk ends on the record number, not on the code, as reading past the end also returns
    // ERR_OK.
    for (ResultCode code = meter.Read(kind, true); meter.tables.RecordNumber != NO_RECORD;
         code = meter.Read(kind, false)) {
      QCOMPARE(code, ERR_OK);
      // Record times are local digits labelled UTC and can run ahead of true UTC by the zone's
      // offset. The extra day covers that.
      QVERIFY(meter.tables.RecordTime <= QDateTime::currentDateTime().toUTC().addDays(1));
      ++records;
      // Stops the test if the walk never reaches NO_RECORD.
      QVERIFY(records < 100);
    }
    // Also catches a failed first read: the number would still be NO_RECORD from the kind before,
    // so the loop would end at once without looking at the code.
    QVERIFY2(records > 0, qPrintable(QStringLiteral("kind %1 is empty").arg(int(kind))));
  }
}

// Gives the test a QCoreApplication, so it needs no display. The moc include has to follow because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOrbik213)
#include "tst_orbik213.moc"
