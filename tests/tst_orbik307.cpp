// The ОРБИК-306/307/308 driver against simulated meters in the simulator process, through the
// program's own transport over loopback TCP: identification, clock, factory number, slot
// configuration and the meter's own names, the start position, the archives and journals with
// their value encodings and texts, answers too short for their blocks, and the flag texts.
#include <QtTest>
#include <cmath>
#include <limits>

#include "meters/Orbik307_drv.h"
#include "modbus/Ansi.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

// Start() puts this address into the scenario's "meter" line, and startPosition() expects it as
// the byte 05 at the head of the written frame, so a change here must be made there too.
constexpr std::uint8_t kAddress = 5;
// The scenarios describe a meter at kAddress alone, so a request to this address gets no reply and
// ends in ERR_NO_ANSWER.
constexpr std::uint8_t kNoMeterAddress = 9;

// UTC keeps the expected times free of the test machine's time zone and of hours skipped by
// daylight saving. The driver's times are compared with these as points in time, so the two sides
// must use the same label.
QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The pane of the log that also remembers every line that replaced its last one, and asks the
// driver to stop when a given line appears there.
class RecordingPane : public LogCapture {
 public:
  // The line reaches the base class first, so the captured log is up to date before the stop flag
  // goes up. The flag is raised inside the call that shows the line, which means the driver sees
  // it while its own operation is still running.
  void ReplaceLastLine(const QString& line) override {
    LogCapture::ReplaceLastLine(line);
    replaced << line;
    if (line == stopAt) stop = true;
  }

  // Nothing here empties the list, so it covers the whole life of the pane. names() compares it as
  // a whole, and therefore also relies on ReadParamConfig() replacing no line.
  QStringList replaced;
  QString stopAt;
  // The driver is given this flag when it is constructed, and the flag is not lowered again after
  // a stop. A test that wants to go on reading has to reset it itself.
  bool stop = false;
};

// A driver with its transport, log and tables, and the simulated meters it talks to.
class MeterOnLine {
 public:
  // The driver works on the members of this object and not on globals, so each test that builds a
  // MeterOnLine starts with fresh tables, a fresh log and a lowered stop flag.
  MeterOnLine() : bus(pane.Log()), driver(DriverContext{bus, pane.Log(), tables, pane.stop}) {
    bus.Settings.GlobalTimeOut = 3000;
    bus.Settings.LocalTimeOut = 300;
    bus.Settings.AnswerPause = 0;
    bus.Settings.Retries = 1;  // every request is sent once: the tests count them
    // Requests() takes its list from the request lines in the pane, so it needs this setting. The
    // tests that turn it off check other things and do not call Requests().
    bus.Settings.ShowLog = 1;
    bus.Settings.MeterAddress = kAddress;
  }

  // Starts the simulator with `body` describing the meter at kAddress.
  bool Start(const QString& body, const QStringList& rules = {}) {
    // The file lies in a folder that is a member, so it stays on disk for as long as the simulator
    // may want to read it. It is closed before the process starts, which brings the buffered text
    // to disk first.
    QFile file(folder.filePath(QStringLiteral("scenario.txt")));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write((QStringLiteral("meter %1\n").arg(kAddress) + body).toUtf8());
    file.close();
    QStringList arguments = {QStringLiteral("--tcp"),      QStringLiteral("0"),
                             QStringLiteral("--family"),   QStringLiteral("orbik30x"),
                             QStringLiteral("--scenario"), file.fileName()};
    // Each rule becomes a "--rule" pair of its own. "exception=4,reg=98" makes the meter answer a
    // request for register 98 with exception 4; "count=7,reg=98" cuts the data of that answer to 7
    // bytes.
    for (const QString& rule : rules) arguments << QStringLiteral("--rule") << rule;
    if (!sim.Start(arguments)) return false;
    // The connection settings come from the running simulator, so they can be copied only after a
    // successful start. Until then the transport has nothing to connect to.
    sim.ApplyTo(bus.Settings);
    return true;
  }

  // A meter that is not there answers nothing: give up soon.
  void Impatient() { bus.Settings.GlobalTimeOut = 500; }

  // The requests sent so far, each as "register/count" (for a write, the count of registers).
  QStringList Requests() const {
    // The bytes after ">>" are the address, the function, then the register and the count, each as
    // two bytes with the high one first. "05 03 07 08 00 01" gives 7 * 256 + 8 = 1800 and so
    // "1800/1"; a write of the start position gives "96/2". The function is not part of the text,
    // so a read and a write of the same register and count look alike.
    QStringList requests;
    for (const QString& line : pane.LinesStartingWith(QStringLiteral(">>"))) {
      const QStringList bytes = line.mid(2).split(' ', Qt::SkipEmptyParts);
      auto word = [&](int at) {
        return bytes[at].toInt(nullptr, 16) * 256 + bytes[at + 1].toInt(nullptr, 16);
      };
      requests << QStringLiteral("%1/%2").arg(word(2)).arg(word(4));
    }
    return requests;
  }

  // The order of these members matters: they are built from top to bottom, and the transport takes
  // the log of the pane, while the driver takes the transport, the log, the tables and the stop
  // flag. Moving the driver up would hand it members that do not exist yet.
  RecordingPane pane;
  TModBusdrv bus;
  RunTables tables;
  Orbik307Driver driver;
  SimProcess sim;
  QTemporaryDir folder;
};

// This has to be a macro: QVERIFY2 leaves the function it stands in, and from a helper function it
// would leave just the helper, so the test would go on without a meter. The variable arguments let
// a test omit the rules.
#define START(meter, ...) QVERIFY2((meter).Start(__VA_ARGS__), qPrintable((meter).sim.Error()))

// The codes are hexadecimal, one per slot. The end marker F0 is not added here, because some tests
// need a list without it or with another one.
QString Config(const QString& codes) {
  return QStringLiteral("config %1\n").arg(codes);
}

}  // namespace

// A test starts a simulated meter, calls one or more driver operations and compares three things:
// the result code, the tables the driver filled and the requests it sent. Tables are preset with
// values no meter would give, which shows whether a failed read cleared them or left them alone.
// Reading names or archive records needs ReadParamConfig() first, as the slot codes decide how
// they are decoded; journals are read without it. Rows come from the function of the same name
// ending in _data.
class TestOrbik307 : public QObject {
  Q_OBJECT

 private slots:
  void identify_data();
  void identify();
  void clock_data();
  void clock();
  void invalidClock_data();
  void invalidClock();
  void factoryNumber_data();
  void factoryNumber();
  void config_data();
  void config();
  void names_data();
  void names();
  void progressLineGoesToThePaneOnly();
  void startPosition_data();
  void startPosition();
  void archiveWalk_data();
  void archiveWalk();
  void valueEncodings();
  void recordTimes_data();
  void recordTimes();
  void journalWalk_data();
  void journalWalk();
  void answersWithoutARecord_data();
  void answersWithoutARecord();
  void kindsOfTheOtherOperation();
  void flagTexts_data();
  void flagTexts();
  void demoMeterReadsThrough();
};

// --- Identification, clock, factory number ---------------------------------------------------

void TestOrbik307::identify_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("address");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("name");

  const int a = kAddress;
  QTest::newRow("306") << "model 306" << QStringList() << a << 0 << "ОРБИК-306";
  QTest::newRow("307") << "model 307" << QStringList() << a << 0 << "ОРБИК-307";
  QTest::newRow("308") << "model 308" << QStringList() << a << 0 << "ОРБИК-308";
  // The read itself succeeds here. The number goes into the model name as text, so the user can
  // see which code the meter gave even though the result is ERR_UNKNOWN_ID.
  QTest::newRow("unknown model 310")
      << "model 310" << QStringList() << a << int(ERR_UNKNOWN_ID) << "ID = 310";
  // Bytes 00 01: the code is stored low byte first.
  QTest::newRow("bytes 0, 1") << "model 256" << QStringList() << a << int(ERR_UNKNOWN_ID)
                              << "ID = 256";
  // Exception 2, an illegal data address, is taken as a meter of the family that has no model
  // register: the result is 0 and the name is the general one. Exception 4 in the next row leaves
  // the same name but is reported as an error.
  QTest::newRow("register rejected with exception 2")
      << "model none" << QStringList() << a << 0 << "ОРБИК-30x";
  QTest::newRow("exception 4") << "model 307" << QStringList{"exception=4,reg=1800"} << a
                               << int(ERR_ANS_INTERNAL) << "ОРБИК-30x";
  // The model code takes two bytes, so an answer with one of them is ERR_BAD_ANSWER and no number
  // is built from the half that did arrive.
  QTest::newRow("one byte") << "model 307" << QStringList{"count=1,reg=1800"} << a
                            << int(ERR_BAD_ANSWER) << "ОРБИК-30x";
  QTest::newRow("no meter") << "model 307" << QStringList() << int(kNoMeterAddress)
                            << int(ERR_NO_ANSWER) << "ОРБИК-30x";
}

void TestOrbik307::identify() {
  QFETCH(QString, body);
  QFETCH(QStringList, rules);
  QFETCH(int, address);
  QFETCH(int, code);
  QFETCH(QString, name);

  MeterOnLine meter;
  START(meter, body, rules);
  // The address is changed after the start, so the scenario still describes a meter at kAddress.
  // That is how the "no meter" row gets a running simulator that stays silent.
  meter.bus.Settings.MeterAddress = static_cast<std::uint8_t>(address);
  if (code == ERR_NO_ANSWER) meter.Impatient();
  // A name left from an earlier meter must not survive: every row expects it to be replaced, the
  // rows with an error included.
  meter.tables.ModelName = QStringLiteral("from the meter before");
  QCOMPARE(meter.driver.Identify(), code);
  QCOMPARE(meter.tables.ModelName, name);
  // Only the first request is fixed here. The clock and factory number tests compare the whole
  // list and so also rule out further requests.
  QCOMPARE(meter.Requests().first(), QStringLiteral("1800/1"));
}

// In the rows with an error the expected clock is an invalid QDateTime: a failed read has to clear
// the earlier time and not leave it standing as if it had just been read.
void TestOrbik307::clock_data() {
  QTest::addColumn<QString>("clock");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<QDateTime>("expected");

  QTest::newRow("afternoon") << "2024-03-05 17:54:06" << QStringList() << 0
                             << At(2024, 3, 5, 17, 54, 6);
  QTest::newRow("midnight") << "2024-03-05 00:00:00" << QStringList() << 0 << At(2024, 3, 5);
  QTest::newRow("leap day, last second")
      << "2024-02-29 23:59:59" << QStringList() << 0 << At(2024, 2, 29, 23, 59, 59);
  // The last year accepted; invalidClock() has 10000 and 0 as the nearest years outside the range.
  QTest::newRow("year 9999") << "9999-12-31 00:00:00" << QStringList() << 0 << At(9999, 12, 31);
  QTest::newRow("refused") << "2024-03-05 17:54:06" << QStringList{"exception=4,reg=98"}
                           << int(ERR_ANS_INTERNAL) << QDateTime();
  QTest::newRow("seven bytes") << "2024-03-05 17:54:06" << QStringList{"count=7,reg=98"}
                               << int(ERR_BAD_ANSWER) << QDateTime();
}

void TestOrbik307::clock() {
  QFETCH(QString, clock);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(QDateTime, expected);

  MeterOnLine meter;
  START(meter, QStringLiteral("clock %1\n").arg(clock), rules);
  meter.tables.Clock = At(2000, 1, 1);
  QCOMPARE(meter.driver.ReadClock(), code);
  QCOMPARE(meter.tables.Clock, expected);
  // The request names one register although the answer has to carry more than seven bytes. The
  // count in the request therefore says nothing about the length of the block, and the length must
  // be checked on the answer itself.
  QCOMPARE(meter.Requests(), QStringList{"98/1"});
}

// Each row breaks one field and leaves the others valid, apart from the first, so a missing check
// of a single field shows up by name. The two dates past the end of a month need a check against
// the calendar, as day 29 or 31 is in range by itself.
void TestOrbik307::invalidClock_data() {
  QTest::addColumn<QString>("clock");
  QTest::newRow("all zero") << "0000-00-00 00:00:00";
  QTest::newRow("year 0") << "0000-03-05 12:00:00";
  QTest::newRow("year 10000") << "10000-03-05 12:00:00";
  QTest::newRow("month 0") << "2024-00-05 12:00:00";
  QTest::newRow("month 13") << "2024-13-05 12:00:00";
  QTest::newRow("day 0") << "2024-03-00 12:00:00";
  QTest::newRow("29 February 2023") << "2023-02-29 12:00:00";
  QTest::newRow("31 April") << "2024-04-31 12:00:00";
  QTest::newRow("hour 24") << "2024-03-05 24:00:00";
  QTest::newRow("minute 60") << "2024-03-05 12:60:00";
  QTest::newRow("second 60") << "2024-03-05 12:00:60";
}

void TestOrbik307::invalidClock() {
  QFETCH(QString, clock);
  MeterOnLine meter;
  START(meter, QStringLiteral("clock %1\n").arg(clock));
  // An impossible time arrives in a well-formed answer, so it is reported by an exception and not
  // by a result code. Callers of ReadClock() have to handle both ways.
  QVERIFY_THROWS_EXCEPTION(ConversionError, meter.driver.ReadClock());
}

void TestOrbik307::factoryNumber_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("expected");

  QTest::newRow("digits") << "factory \"12345678\"" << QStringList() << 0 << "12345678";
  // The number keeps all eight characters, zero ones included, so the text is 8 long and not 4.
  // Slot names behave differently: they end at the first zero byte.
  QTest::newRow("four zero bytes")
      << "factory \"1234\"" << QStringList() << 0 << QStringLiteral("1234") + QString(4, QChar(0));
  QTest::newRow("Cyrillic and blanks")
      << "factory \"АБ 1 2 3\"" << QStringList() << 0 << "АБ 1 2 3";
  QTest::newRow("refused") << "factory \"12345678\"" << QStringList{"exception=4,reg=257"}
                           << int(ERR_ANS_INTERNAL) << "";
  // Eight bytes are one too few although the number has eight characters, so the driver needs a
  // longer block than the text alone would fill.
  QTest::newRow("one byte short") << "factory \"12345678\"" << QStringList{"count=8,reg=257"}
                                  << int(ERR_BAD_ANSWER) << "";
}

void TestOrbik307::factoryNumber() {
  QFETCH(QString, body);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(QString, expected);

  MeterOnLine meter;
  START(meter, body, rules);
  // As with the model name, the old number has to go even if the read fails; the rows with an
  // error expect an empty text.
  meter.tables.FactoryNumber = QStringLiteral("from the meter before");
  QCOMPARE(meter.driver.ReadFactoryNumber(), code);
  QCOMPARE(meter.tables.FactoryNumber, expected);
  QCOMPARE(meter.Requests(), QStringList{"257/1"});
}

// --- Slot configuration and names ------------------------------------------------------------

void TestOrbik307::config_data() {
  // The high digit of a code selects the group, the low digit the channel less one: 11 is V2, 3F
  // is T16. Heat by tariff has the groups 6 to 9, so 62 is E3 with tariff 1 and 9F is E16 with
  // tariff 4. The tables keep the kind as the letter's character code.
  QTest::addColumn<QString>("codes");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("kinds");  // one letter per slot in use, '-' for none
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QStringList>("nameReads");

  const QStringList none;
  QTest::newRow("end marker at byte 1")
      << "F0" << none << 0 << "" << QStringList() << QStringList{"1538/1"};
  // Three name blocks are read for five slots, because the heat slots with a tariff have no name
  // of their own in the meter. Register 1538 with the counter names is asked first, whatever slots
  // there are.
  QTest::newRow("channels and tariffs") << "10 11 20 62 9F F0" << none << 0 << "vvmee"
                                        << QStringList{"V1", "V2", "G1", "E3 тариф1", "E16 тариф4"}
                                        << QStringList{"1538/1", "513/1", "514/1", "545/1"};
  // The name registers follow from the code as well: T starts at 769, P at 1025 and Q at 1281. 3F
  // is thus 769 + 15 = 784, 4A is 1025 + 10 = 1035 and 5C is 1281 + 12 = 1293.
  QTest::newRow("every channel group, high channels")
      << "3F 4A 5C 7B 8D F0" << none << 0 << "tpqee"
      << QStringList{"T16", "P11", "Q13", "E12 тариф2", "E14 тариф3"}
      << QStringList{"1538/1", "784/1", "1035/1", "1293/1"};
  // B0 alone moves the counter number on; the other codes use the number the next B0 will get.
  // Here C0 comes before any B0 and gets 1, B0 gets 1, D1 gets 2 and the second B0 also gets 2.
  QTest::newRow("C0 B0 D1 B0") << "C0 B0 D1 B0 F0" << none << 0 << "fhhh"
                               << QStringList{"Ошибки 1", "Наработка 1", "Tmin 2", "Наработка 2"}
                               << QStringList{"1538/1"};
  QTest::newRow("every time counter")
      << "B0 C0 D1 D2 D3 D4 D5 D6 B0 C0 F0" << none << 0 << "hfhhhhhhhf"
      << QStringList{"Наработка 1", "Ошибки 2", "Tmin 2", "Tmax 2",      "Тdt 2",
                     "Тф 2",        "Тэп 2",    "Тнс 2",  "Наработка 2", "Ошибки 3"}
      << QStringList{"1538/1"};
  // Codes without a kind take a slot; F5 ends the list as F0 does.
  QTest::newRow("codes without a kind")
      << "00 A0 B1 C1 D0 D7 E0 10 F5 11" << none << 0 << "-------v"
      << QStringList{"", "", "", "", "", "", "", "V1"} << QStringList{"1538/1", "513/1"};
  // A full list of 55 codes needs no end marker. The marker is required when the answer is shorter
  // than that, as the two rows after this one show with four bytes.
  QTest::newRow("no end marker") << QStringList(55, "60").join(' ') << none << 0 << QString(55, 'e')
                                 << QStringList(55, "E1 тариф1") << QStringList{"1538/1"};
  QTest::newRow("short, end marker inside")
      << "10 11 F0" << QStringList{"count=4,reg=262"} << 0 << "vv" << QStringList{"V1", "V2"}
      << QStringList{"1538/1", "513/1", "514/1"};
  // With the answer cut to 10 11 12 13 nobody can tell whether more slots follow, so the four
  // known ones are not used either.
  QTest::newRow("short, no end marker inside")
      << "10 11 12 13 F0" << QStringList{"count=4,reg=262"} << int(ERR_BAD_ANSWER) << ""
      << QStringList() << QStringList();
  QTest::newRow("refused") << "10 F0" << QStringList{"exception=4,reg=262"} << int(ERR_ANS_INTERNAL)
                           << "" << QStringList() << QStringList();
}

void TestOrbik307::config() {
  QFETCH(QString, codes);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(QString, kinds);
  QFETCH(QStringList, names);
  QFETCH(QStringList, nameReads);

  MeterOnLine meter;
  START(meter, Config(codes), rules);
  // The preset kinds show both outcomes: a failed read must leave every one of them, and a
  // successful read must overwrite every one, with 0 in the slots that are not in use.
  meter.tables.ParamKinds.fill('x');
  meter.tables.ParamNames.fill(QStringLiteral("before"));
  QCOMPARE(meter.driver.ReadParamConfig(), code);
  QCOMPARE(meter.Requests(), QStringList{"262/1"});
  // Without a configuration there is nothing to name, so the rows with an error end here and their
  // name columns are empty.
  if (code != ERR_OK) {
    for (const std::uint16_t kind : meter.tables.ParamKinds) QCOMPARE(kind, std::uint16_t('x'));
    return;
  }
  for (int i = 0; i < kSlotCount; ++i) {
    const char letter = i < kinds.size() ? kinds[i].toLatin1() : '-';
    QCOMPARE(meter.tables.ParamKinds[i], std::uint16_t(letter == '-' ? 0 : letter));
  }
  // Clearing the pane drops the request for register 262, so the next list holds what
  // ReadParamNames() sent and nothing else.
  meter.pane.Clear();
  QCOMPARE(meter.driver.ReadParamNames(), ERR_OK);
  QCOMPARE(meter.Requests(), nameReads);
  for (int i = 0; i < kSlotCount; ++i)
    QCOMPARE(meter.tables.ParamNames[i], i < names.size() ? names[i] : QString());
}

void TestOrbik307::names_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<QString>("stopAt");
  QTest::addColumn<int>("code");
  QTest::addColumn<QStringList>("names");  // empty: ParamNames untouched
  QTest::addColumn<QStringList>("reads");
  QTest::addColumn<QStringList>("progress");

  const QStringList none;
  // The last name fills all ten characters of its field, so it has no blank or zero byte to end
  // at.
  QTest::newRow("every group's own name")
      << Config("10 21 32 43 54 F0") +
             "volume 1 \"Подача\"\nmass 2 \"Масса\"\ntemperature 3 \"Т3\"\n"
             "pressure 4 \"Давление\"\nheat 5 \"ABCDEFGHIJ\"\n"
      << none << "" << 0 << QStringList{"Подача", "Масса", "Т3", "Давление", "ABCDEFGHIJ"}
      << QStringList{"1538/1", "513/1", "546/1", "771/1", "1028/1", "1285/1"}
      << QStringList{"------> 1 из 5", "------> 2 из 5", "------> 3 из 5", "------> 4 из 5",
                     "------> 5 из 5"};
  // The second counter name is padded with blanks to ten characters, and the padding must not
  // reach the slot name. C0 and the first B0 share ТС1, by the same numbering as without names.
  QTest::newRow("counter names ТС1 and ТС2 with C0, B0, B0")
      << Config("C0 B0 B0 F0") + "counter \"ТС1\"\ncounter \"ТС2       \"\n"
      << none << "" << 0 << QStringList{"Ошибки ТС1", "Наработка ТС1", "Наработка ТС2"}
      << QStringList{"1538/1"} << QStringList{"------> 1 из 3", "------> 2 из 3", "------> 3 из 3"};
  // The last C0 follows two B0 and so asks for a third name. The meter has just two, and the slot
  // falls back to its number: "Ошибки 3".
  QTest::newRow("flags after counters, names running out")
      << Config("B0 C0 B0 C0 F0") + "counter \"ТС1\"\ncounter \"ТС2\"\n"
      << none << "" << 0 << QStringList{"Наработка ТС1", "Ошибки ТС2", "Наработка ТС2", "Ошибки 3"}
      << QStringList{"1538/1"}
      << QStringList{"------> 1 из 4", "------> 2 из 4", "------> 3 из 4", "------> 4 из 4"};
  // Blanks alone, a channel the scenario does not name and a zero byte at the start all count as
  // no name and give V1, V2 and V3. Otherwise the text ends at the first zero byte and loses the
  // blanks at its end, while blanks at the front stay.
  QTest::newRow("blank, empty and partly blank channel names")
      << Config("10 11 12 13 14 F0") +
             "volume 1 \"          \"\nvolume 3 \"\\x00ABC\"\nvolume 4 \"  Вход  \"\n"
             "volume 5 \"AB\\x00CD\"\n"
      << none << "" << 0 << QStringList{"V1", "V2", "V3", "  Вход", "AB"}
      << QStringList{"1538/1", "513/1", "514/1", "515/1", "516/1", "517/1"}
      << QStringList{"------> 1 из 5", "------> 2 из 5", "------> 3 из 5", "------> 4 из 5",
                     "------> 5 из 5"};
  // Losing the counter names is not an error: the slots get numbers and the channel names are
  // still read. A refused channel block, further down, ends the whole operation.
  QTest::newRow("counter-name block refused")
      << Config("B0 C0 10 F0") + "counter \"ТС1\"\nvolume 1 \"Подача\"\n"
      << QStringList{"exception=2,reg=1538"} << "" << 0
      << QStringList{"Наработка 1", "Ошибки 2", "Подача"} << QStringList{"1538/1", "513/1"}
      << QStringList{"------> 1 из 3", "------> 2 из 3", "------> 3 из 3"};
  // The second name is cut after five of its ten bytes: it counts as empty.
  QTest::newRow("counter-name block cut inside a name")
      << Config("B0 B0 F0") + "counter \"ТС1\"\ncounter \"ТС2 подача\"\n"
      << QStringList{"count=15,reg=1538"} << "" << 0 << QStringList{"Наработка ТС1", "Наработка 2"}
      << QStringList{"1538/1"} << QStringList{"------> 1 из 2", "------> 2 из 2"};
  // The progress line of a slot appears before its block is requested, so it reads 2 of 3 when the
  // second block fails. The third is not requested, and the name already read for the first slot
  // is not stored: the names go into the tables together or not at all.
  QTest::newRow("channel block refused")
      << Config("10 11 12 F0") << QStringList{"exception=4,reg=514"} << "" << int(ERR_ANS_INTERNAL)
      << QStringList() << QStringList{"1538/1", "513/1", "514/1"}
      << QStringList{"------> 1 из 3", "------> 2 из 3"};
  // Unlike the counter names, a channel name cut short is an error, and there is no fallback to
  // V1.
  QTest::newRow("channel block cut inside the name")
      << Config("10 F0") + "volume 1 \"Подача1234\"\n"
      << QStringList{"count=25,reg=513"} << "" << int(ERR_BAD_ANSWER) << QStringList()
      << QStringList{"1538/1", "513/1"} << QStringList{"------> 1 из 1"};
  // The stop is raised by the progress line of the second slot, so the request for 514 still goes
  // out and the one for 515 does not. The result is 0 although no name was stored; a caller that
  // needs to know must look at the stop flag as well.
  QTest::newRow("stop request during the names")
      << Config("10 11 12 F0") << none << "------> 2 из 3" << 0 << QStringList()
      << QStringList{"1538/1", "513/1", "514/1"} << QStringList{"------> 1 из 3", "------> 2 из 3"};
}

void TestOrbik307::names() {
  QFETCH(QString, body);
  QFETCH(QStringList, rules);
  QFETCH(QString, stopAt);
  QFETCH(int, code);
  QFETCH(QStringList, names);
  QFETCH(QStringList, reads);
  QFETCH(QStringList, progress);

  MeterOnLine meter;
  START(meter, body, rules);
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  // The tables are preset and the stop line is set after the configuration has been read, so
  // neither can be touched or triggered by that first step.
  meter.tables.ParamNames.fill(QStringLiteral("before"));
  meter.pane.Clear();
  meter.pane.stopAt = stopAt;
  QCOMPARE(meter.driver.ReadParamNames(), code);
  QCOMPARE(meter.Requests(), reads);
  QCOMPARE(meter.pane.replaced, progress);
  for (int i = 0; i < kSlotCount; ++i) {
    const QString expected =
        names.isEmpty() ? QStringLiteral("before") : (i < names.size() ? names[i] : QString());
    QCOMPARE(meter.tables.ParamNames[i], expected);
  }
}

void TestOrbik307::progressLineGoesToThePaneOnly() {
  MeterOnLine meter;
  START(meter, Config("10 11 30 F0"));
  // With the request lines off, the pane holds just the lines this test puts there and the
  // progress line, which makes an exact comparison possible.
  meter.bus.Settings.ShowLog = 0;
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  meter.pane.Clear();
  meter.pane.Log().Write(QStringLiteral("Чтение имен параметров"));
  // The progress line replaces the last line of the pane. This line is there to be replaced;
  // without it the first progress text would overwrite the heading.
  meter.pane.AddLine(QStringLiteral("---"));
  QCOMPARE(meter.driver.ReadParamNames(), ERR_OK);
  QCOMPARE(meter.pane.Lines(), (QStringList{"Чтение имен параметров", "------> 3 из 3"}));
  QFile logFile(meter.pane.Log().FileName(QDateTime::currentDateTime()));
  QVERIFY(logFile.open(QIODevice::ReadOnly));
  const QByteArray logged = logFile.readAll();
  // The log file is written in the ANSI code page, so the Cyrillic text is converted before the
  // search. The progress text is looked for by its ASCII arrow, which is the same in both.
  QVERIFY(logged.contains(ToAnsi(QStringLiteral("Чтение имен параметров"))));
  QVERIFY(!logged.contains("------>"));
}

// --- Start position and archives -------------------------------------------------------------

void TestOrbik307::startPosition_data() {
  // The data bytes are hour, day, month and year less 2000: 17 o'clock on 5 March 2024 is 11 05 03
  // 18. Minutes are not sent, so a start at 17:54 still finds the record of 17:00, which is number
  // 2.
  QTest::addColumn<QDateTime>("start");
  QTest::addColumn<QString>("written");  // the request's data bytes
  QTest::addColumn<int>("firstNumber");

  QTest::newRow("5 March 2024 17:54") << At(2024, 3, 5, 17, 54) << "11 05 03 18" << 2;
  QTest::newRow("midnight") << At(2024, 3, 5) << "00 05 03 18" << 1;
  QTest::newRow("after the last record") << At(2024, 3, 6) << "00 06 03 18" << int(NO_RECORD);
  // Just the low byte of the year's difference is sent: 1999 - 2000 = -1 becomes FF, the same byte
  // that 2255 - 2000 = 255 gives in the next row. For the meter both lie after its last record.
  QTest::newRow("year 1999") << At(1999, 12, 31, 23) << "17 1F 0C FF" << int(NO_RECORD);
  QTest::newRow("year 2255") << At(2255, 1, 2, 3) << "03 02 01 FF" << int(NO_RECORD);
}

void TestOrbik307::startPosition() {
  QFETCH(QDateTime, start);
  QFETCH(QString, written);
  QFETCH(int, firstNumber);

  MeterOnLine meter;
  START(meter, Config("10 F0") +
                   "hourly 2024-03-05 16 1\nhourly 2024-03-05 17 2\nhourly 2024-03-05 18 3\n");
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  meter.pane.Clear();
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::Hourly, start), ERR_OK);
  const QStringList sent = meter.pane.LinesStartingWith(QStringLiteral(">>"));
  QCOMPARE(sent.size(), 1);
  // The frame is the address, function 10, register 0060, two registers and four data bytes. The
  // blank after the data makes the match end at a whole byte and needs more bytes to follow it.
  QVERIFY2(sent[0].contains(QStringLiteral(" 05 10 00 60 00 02 04 ") + written + ' '),
           qPrintable(sent[0]));
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::Hourly), ERR_OK);
  QCOMPARE(int(meter.tables.RecordNumber), firstNumber);
}

// The archives lie 16 registers apart. The last column tells whether the hour of a record counts:
// the scenario gives all five archives the same hours, yet the four without it must come out at
// midnight.
void TestOrbik307::archiveWalk_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<int>("firstRegister");
  QTest::addColumn<bool>("withHour");

  QTest::newRow("hourly") << int(ArchiveKind::Hourly) << "hourly" << 0 << true;
  QTest::newRow("daily") << int(ArchiveKind::Daily) << "daily" << 16 << false;
  QTest::newRow("monthly") << int(ArchiveKind::Monthly) << "monthly" << 32 << false;
  QTest::newRow("integral monthly")
      << int(ArchiveKind::IntegralMonthly) << "integral" << 48 << false;
  QTest::newRow("emergency daily")
      << int(ArchiveKind::EmergencyDaily) << "emergency" << 64 << false;
}

// Every archive holds three records of its own; each kind reads exactly its own three and then
// NO_RECORD, which leaves the last record's values and time in place.
void TestOrbik307::archiveWalk() {
  // The position of a keyword in kKeywords only serves to make the values of the archives differ.
  // It is looked up by name and need not agree with the numbers of ArchiveKind.
  QFETCH(int, kind);
  QFETCH(QString, keyword);
  QFETCH(int, firstRegister);
  QFETCH(bool, withHour);

  static const QStringList kKeywords = {"hourly", "daily", "monthly", "integral", "emergency"};
  QString body = Config("10 B0 C0 30 F0");
  // Record i of archive s: V1 = 100 s + i + 0.5, operating time (i + 1.5) hours, flags i,
  // T1 = 20.25 + i; on day 5 + i at 10 + i o'clock.
  auto v1 = [](int s, int i) { return 100.0 * s + i + 0.5; };
  // V1 is the value that tells the archives apart: record 2 of "daily" has 100 + 2 + 0.5 = 102.5.
  // The operating time is written in minutes, 60 * 2 + 90 = 210, and has to come back as 3.5
  // hours. Halves and quarters are exact in single precision, so no rounding enters the
  // comparison.
  for (int s = 0; s < kKeywords.size(); ++s)
    for (int i = 0; i < 3; ++i)
      body += QStringLiteral("%1 2024-03-%2 %3 %4 %5 %6 %7\n")
                  .arg(kKeywords[s])
                  .arg(5 + i, 2, 10, QChar('0'))
                  .arg(10 + i)
                  .arg(v1(s, i))
                  .arg(60 * i + 90)
                  .arg(i)
                  .arg(20.25 + i);
  MeterOnLine meter;
  START(meter, body);
  const auto archive = static_cast<ArchiveKind>(kind);
  const int s = static_cast<int>(kKeywords.indexOf(keyword));
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  meter.pane.Clear();
  QCOMPARE(meter.driver.SetArchiveStart(archive, At(2024, 3, 1)), ERR_OK);

  // Three reads bring the records and the fourth meets the end, which is no error: the code stays
  // ERR_OK and the number becomes NO_RECORD. A loop over an archive must therefore test the number
  // too.
  for (int i = 0; i < 4; ++i) {
    const ResultCode code =
        i == 0 ? meter.driver.ReadFirstRecord(archive) : meter.driver.ReadNextRecord(archive);
    QCOMPARE(code, ERR_OK);
    const int last = std::min(i, 2);  // what the tables hold after the read
    QCOMPARE(int(meter.tables.RecordNumber), i < 3 ? i + 1 : int(NO_RECORD));
    QCOMPARE(meter.tables.ParamValues[0], v1(s, last));
    QCOMPARE(meter.tables.ParamValues[1], last + 1.5);
    QCOMPARE(meter.tables.ParamValues[2], double(last));
    QCOMPARE(meter.tables.ParamValues[3], 20.25 + last);
    QCOMPARE(meter.tables.RecordTime, At(2024, 3, 5 + last, withHour ? 10 + last : 0));
  }
  const QString first = QString::number(firstRegister);
  // The first record is asked from the archive's own register with a count of 1, the following
  // ones from five registers further with a count of 120. The read that finds the end looks like
  // the others.
  const QString following = QString::number(firstRegister + 5) + "/120";
  QCOMPARE(meter.Requests(), (QStringList{"96/2", first + "/1", following, following, following}));
}

// One daily record holds a value for each code, and the stored column is given either as a number
// or as the raw 32 bits. The kinds of the slots do not decide here: D7, B5 and CF have no kind or
// name, yet are decoded like the rest of their groups.
void TestOrbik307::valueEncodings() {
  struct Slot {
    const char* code;
    const char* stored;
    double value;  // NaN: the slot keeps its value
  };
  // NaN serves as the mark because it cannot be an expected value itself. It is unequal even to
  // itself, so the loop below has to ask with std::isnan.
  const double kept = std::nan("");
  // Groups B and D are minutes and are divided by 60, so 90 gives 1.5. Group C is an unsigned
  // 32-bit word: 0x80000000 must become 2147483648 and not a negative number. The measured
  // channels are single-precision numbers, and an infinity is passed on as it is.
  const Slot cases[] = {
      {"B0", "90", 1.5},
      {"D1", "90", 1.5},
      {"D7", "30", 0.5},  // a time counter without a name is still divided
      {"B5", "1", 1.0 / 60},
      {"C0", "0x80000000", 2147483648.0},
      {"C0", "0xFFFFFFFF", 4294967295.0},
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
  START(meter, Config(codes.join(' ') + " F0") + "daily 2024-03-05 0 " + stored.join(' ') + '\n');
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::Daily, At(2024, 3, 1)), ERR_OK);
  meter.tables.ParamValues.fill(99.0);
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::Daily), ERR_OK);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const double expected = std::isnan(cases[i].value) ? 99.0 : cases[i].value;
    // The comparison is exact, without the tolerance QCOMPARE allows for doubles. The message
    // prints 17 digits, enough to tell any two different doubles apart.
    QVERIFY2(meter.tables.ParamValues[i] == expected,
             qPrintable(QStringLiteral("slot %1 (%2): %3, expected %4")
                            .arg(i)
                            .arg(cases[i].code)
                            .arg(meter.tables.ParamValues[i], 0, 'g', 17)
                            .arg(expected, 0, 'g', 17)));
  }
  QVERIFY(meter.tables.ParamValues[7] != 25.7);  // the single-precision number, not the text
  // Slots after the end marker keep what they held, so a caller may not take a value as read
  // without looking at the configuration.
  for (int i = static_cast<int>(std::size(cases)); i < kSlotCount; ++i)
    QCOMPARE(meter.tables.ParamValues[i], 99.0);
}

// The hour is checked only where it is used: 24 or 99 is ignored in a daily or monthly record but
// throws in an hourly record or a journal entry. The date is checked for all of them.
void TestOrbik307::recordTimes_data() {
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("date");
  QTest::addColumn<int>("hour");
  QTest::addColumn<QDateTime>("expected");  // invalid: the read throws

  const int hourly = int(ArchiveKind::Hourly);
  const int daily = int(ArchiveKind::Daily);
  QTest::newRow("hourly, hour 23")
      << "hourly" << hourly << "2024-03-05" << 23 << At(2024, 3, 5, 23);
  QTest::newRow("daily, hour 23") << "daily" << daily << "2024-03-05" << 23 << At(2024, 3, 5);
  QTest::newRow("daily, hour 24 ignored")
      << "daily" << daily << "2024-03-05" << 24 << At(2024, 3, 5);
  QTest::newRow("monthly, hour 99 ignored")
      << "monthly" << int(ArchiveKind::Monthly) << "2024-03-01" << 99 << At(2024, 3, 1);
  QTest::newRow("event entry, hour 23")
      << "events" << int(ArchiveKind::EventJournal) << "2024-03-05" << 23 << At(2024, 3, 5, 23);
  QTest::newRow("hourly, hour 24") << "hourly" << hourly << "2024-03-05" << 24 << QDateTime();
  QTest::newRow("daily, 29 February 2023") << "daily" << daily << "2023-02-29" << 0 << QDateTime();
  QTest::newRow("daily, month 0") << "daily" << daily << "2024-00-05" << 0 << QDateTime();
  QTest::newRow("daily, month 13") << "daily" << daily << "2024-13-05" << 0 << QDateTime();
  QTest::newRow("hourly, 31 April") << "hourly" << hourly << "2024-04-31" << 10 << QDateTime();
  QTest::newRow("emergency, day 0")
      << "emergency" << int(ArchiveKind::EmergencyDaily) << "2024-03-00" << 0 << QDateTime();
  QTest::newRow("protected entry, hour 24")
      << "protected" << int(ArchiveKind::ProtectedJournal) << "2024-03-05" << 24 << QDateTime();
}

void TestOrbik307::recordTimes() {
  QFETCH(QString, keyword);
  QFETCH(int, kind);
  QFETCH(QString, date);
  QFETCH(int, hour);
  QFETCH(QDateTime, expected);

  const auto archive = static_cast<ArchiveKind>(kind);
  // Journals take a quoted text and archives take values, so the contents have to suit the keyword
  // of the row.
  const QString contents = IsJournal(archive) ? QStringLiteral("\"text\"") : QStringLiteral("1");
  MeterOnLine meter;
  START(meter, Config("10 F0") +
                   QStringLiteral("%1 %2 %3 %4\n").arg(keyword, date).arg(hour).arg(contents));
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  // The start lies long before the records of all rows, so that even one with month 0 or day 0 is
  // found and reaches the driver's own check.
  QCOMPARE(meter.driver.SetArchiveStart(archive, At(2000, 1, 1)), ERR_OK);
  // Archives and journals are read by different operations, and either refuses the kinds of the
  // other. The wrapper also gives the exception macro a single expression to run.
  auto read = [&] {
    return IsJournal(archive) ? meter.driver.ReadFirstEntry(archive)
                              : meter.driver.ReadFirstRecord(archive);
  };
  if (!expected.isValid()) {
    QVERIFY_THROWS_EXCEPTION(ConversionError, read());
    return;
  }
  QCOMPARE(read(), ERR_OK);
  QCOMPARE(meter.tables.RecordNumber, std::int16_t(1));
  QCOMPARE(meter.tables.RecordTime, expected);
}

// --- Journals --------------------------------------------------------------------------------

void TestOrbik307::journalWalk_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("firstRegister");
  QTest::newRow("event journal") << int(ArchiveKind::EventJournal) << 80;
  QTest::newRow("protected journal") << int(ArchiveKind::ProtectedJournal) << 112;
}

void TestOrbik307::journalWalk() {
  QFETCH(int, kind);
  QFETCH(int, firstRegister);

  const QString full = QString(110, QChar(u'Ж')) + QString(110, 'z');  // 220 bytes, no byte 0
  // A semicolon in the stored text has to come out as a comma, also where the text is nothing
  // else. The remaining characters stay as they are.
  const QStringList stored = {"Вскрытие; корпус", full, ";;", "Конец"};
  const QStringList expected = {"Вскрытие, корпус", full, ",,", "Конец"};
  const auto journal = static_cast<ArchiveKind>(kind);
  const QString keyword = journal == ArchiveKind::EventJournal ? "events" : "protected";
  const QString other = journal == ArchiveKind::EventJournal ? "protected" : "events";
  // An entry in the other journal makes a mix-up of the two visible: neither its text nor its time
  // is among the expected ones.
  QString body = QStringLiteral("%1 2024-03-04 9 \"Другой журнал\"\n").arg(other);
  for (int i = 0; i < stored.size(); ++i)
    body += QStringLiteral("%1 2024-03-05 %2 \"%3\"\n").arg(keyword).arg(10 + i).arg(stored[i]);

  MeterOnLine meter;
  START(meter, body);
  // Entries are stored for 10 to 13 o'clock, and the start at 11 passes over the first. The
  // numbers still count from the beginning of the journal, so the first entry read has number 2.
  QCOMPARE(meter.driver.SetArchiveStart(journal, At(2024, 3, 5, 11)), ERR_OK);
  for (int i = 1; i <= stored.size(); ++i) {
    const ResultCode code =
        i == 1 ? meter.driver.ReadFirstEntry(journal) : meter.driver.ReadNextEntry(journal);
    // The fourth read finds the end. Text and time then still belong to the last entry, "Конец" at
    // 13 o'clock, and only the number shows that nothing new was read.
    const int last = std::min(i, 3);  // the start position skips the first entry
    QCOMPARE(code, ERR_OK);
    QCOMPARE(int(meter.tables.RecordNumber), i < stored.size() ? i + 1 : int(NO_RECORD));
    QCOMPARE(meter.tables.EntryText, expected[last]);
    QCOMPARE(meter.tables.RecordTime, At(2024, 3, 5, 10 + last));
  }
  const QString first = QString::number(firstRegister);
  const QString following = QString::number(firstRegister + 5) + "/120";
  QCOMPARE(meter.Requests(), (QStringList{"96/2", first + "/1", following, following, following}));
}

// --- Answers that carry no record ------------------------------------------------------------

void TestOrbik307::answersWithoutARecord_data() {
  // The cuts follow the layout of the block: four bytes are enough to tell the number, 18 reach to
  // the end of the date, and values or text come after that. Each limit is tried just below, where
  // the answer is bad, and in most cases exactly at it.
  QTest::addColumn<int>("kind");
  QTest::addColumn<QDateTime>("start");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("number");  // 77: the tables are untouched
  QTest::addColumn<QString>("text");

  const int hourly = int(ArchiveKind::Hourly);
  const int events = int(ArchiveKind::EventJournal);
  const QDateTime before = At(2024, 3, 1);
  const QDateTime after = At(2024, 3, 6);
  const int untouched = 77;
  QTest::newRow("record refused") << hourly << before << QStringList{"exception=4,reg=0"}
                                  << int(ERR_ANS_INTERNAL) << untouched << "";
  QTest::newRow("record without its number")
      << hourly << before << QStringList{"count=3,reg=0"} << int(ERR_BAD_ANSWER) << untouched << "";
  QTest::newRow("record without its date") << hourly << before << QStringList{"count=17,reg=0"}
                                           << int(ERR_BAD_ANSWER) << untouched << "";
  QTest::newRow("record without its last value")
      << hourly << before << QStringList{"count=25,reg=0"} << int(ERR_BAD_ANSWER) << untouched
      << "";
  // Two slots of four bytes each after the first 18 make 18 + 2 * 4 = 26, the shortest answer that
  // is accepted with this configuration.
  QTest::newRow("record with just its values")
      << hourly << before << QStringList{"count=26,reg=0"} << 0 << 1 << "";
  // The end of an archive is recognised from the number alone, so an answer without date and
  // values is complete in this case.
  QTest::newRow("no record in four bytes")
      << hourly << after << QStringList{"count=4,reg=0"} << 0 << int(NO_RECORD) << "";
  QTest::newRow("entry without its number") << events << before << QStringList{"count=3,reg=80"}
                                            << int(ERR_BAD_ANSWER) << untouched << "";
  QTest::newRow("entry without its date") << events << before << QStringList{"count=17,reg=80"}
                                          << int(ERR_BAD_ANSWER) << untouched << "";
  QTest::newRow("entry with no text")
      << events << before << QStringList{"count=18,reg=80"} << 0 << 1 << "";
  // The text has no fixed length: 22 - 18 leaves four characters, "Вскр", and they are accepted.
  // An archive record cut inside its values is refused instead.
  QTest::newRow("entry text cut by the answer")
      << events << before << QStringList{"count=22,reg=80"} << 0 << 1 << "Вскр";
  QTest::newRow("no entry in four bytes")
      << events << after << QStringList{"count=4,reg=80"} << 0 << int(NO_RECORD) << "";
}

void TestOrbik307::answersWithoutARecord() {
  QFETCH(int, kind);
  QFETCH(QDateTime, start);
  QFETCH(QStringList, rules);
  QFETCH(int, code);
  QFETCH(int, number);
  QFETCH(QString, text);

  MeterOnLine meter;
  START(meter,
        Config("10 30 F0") + "hourly 2024-03-05 10 1.5 2.5\n" +
            "events 2024-03-05 10 \"Вскрытие корпуса\"\n",
        rules);
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  const auto archive = static_cast<ArchiveKind>(kind);
  QCOMPARE(meter.driver.SetArchiveStart(archive, start), ERR_OK);
  const QDateTime earlier = At(2001, 1, 1);
  // The tables are preset after the configuration and the start position, so a change found later
  // comes from the read under test.
  meter.tables.RecordNumber = 77;
  meter.tables.RecordTime = earlier;
  meter.tables.ParamValues.fill(99.0);
  meter.tables.EntryText = QStringLiteral("before");
  const ResultCode result = IsJournal(archive) ? meter.driver.ReadFirstEntry(archive)
                                               : meter.driver.ReadFirstRecord(archive);
  QCOMPARE(result, code);
  QCOMPARE(int(meter.tables.RecordNumber), number);
  // Time and contents may change only when a record was decoded. A bad answer leaves even the
  // number at 77, and the end of the archive changes the number alone.
  const bool decoded = number != 77 && number != NO_RECORD;
  QCOMPARE(meter.tables.RecordTime, decoded ? At(2024, 3, 5, 10) : earlier);
  if (IsJournal(archive)) {
    QCOMPARE(meter.tables.EntryText, decoded ? text : QStringLiteral("before"));
  } else {
    QCOMPARE(meter.tables.ParamValues[0], decoded ? 1.5 : 99.0);
    QCOMPARE(meter.tables.ParamValues[1], decoded ? 2.5 : 99.0);
  }
}

// The kind is checked before anything is sent, so a wrong call costs no time on the line. Archives
// and journals are tried with both the first and the next operation.
void TestOrbik307::kindsOfTheOtherOperation() {
  MeterOnLine meter;  // no simulator: nothing may be sent
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::EventJournal), ERR_BAD_PARAM);
  QCOMPARE(meter.driver.ReadNextRecord(ArchiveKind::ProtectedJournal), ERR_BAD_PARAM);
  QCOMPARE(meter.driver.ReadFirstEntry(ArchiveKind::Hourly), ERR_BAD_PARAM);
  QCOMPARE(meter.driver.ReadNextEntry(ArchiveKind::EmergencyDaily), ERR_BAD_PARAM);
  QCOMPARE(meter.Requests(), QStringList());
}

// --- Flag texts ------------------------------------------------------------------------------

void TestOrbik307::flagTexts_data() {
  QTest::addColumn<quint32>("flags");
  QTest::addColumn<QString>("text");

  // The 1 is unsigned because bit 31 is used as well, and shifting a signed 1 that far would not
  // fit an int.
  auto bit = [](int n) { return quint32(1) << n; };
  QTest::newRow("none") << quint32(0) << "Ok";
  QTest::newRow("bits 0 and 4") << (bit(0) | bit(4)) << "Авария Vmin, НС Vmin";
  // A set bit without a name still adds its separator once there is text before it, hence the ", "
  // at the end. Bits 19 and 20 give no leading one, since nothing had been written when 19 was
  // reached. If the text is still empty after all bits, the result is "Ok".
  QTest::newRow("bits 18 and 19") << (bit(18) | bit(19)) << "Авария P, ";
  QTest::newRow("bit 19 alone") << bit(19) << "Ok";
  QTest::newRow("bits 19 and 20") << (bit(19) | bit(20)) << "НС Pmin";
  QTest::newRow("bits 30 and 31") << (bit(30) | bit(31)) << "НС Q, ";
  QTest::newRow("unnamed bits only") << (bit(19) | bit(23) | bit(24) | bit(31)) << "Ok";
  QTest::newRow("every bit")
      << quint32(0xFFFFFFFF)
      << "Авария Vmin, Авария Vmax, Авария V, Авария Gvtp, НС Vmin, НС Vmax, НС V, НС G, "
         "Авария Tmin, Авария Tmax, Авария T, Авария Тdt, НС Tmin, НС Tmax, НС T, НС Тdt, "
         "Авария Pmin, Авария Pmax, Авария P, , НС Pmin, НС Pmax, НС P, , , , Авария Qgtp, , "
         ", , НС Q, ";
}

void TestOrbik307::flagTexts() {
  QFETCH(quint32, flags);
  QFETCH(QString, text);
  // No simulator is started: the text is made from the flag word alone.
  MeterOnLine meter;
  QCOMPARE(meter.driver.FlagsToText(flags), text);
}

// --- The demo meter --------------------------------------------------------------------------

// The simulator without a scenario: a meter at any address that reads through like a real one.
void TestOrbik307::demoMeterReadsThrough() {
  MeterOnLine meter;
  // MeterOnLine::Start() would write a scenario, so the process is started directly here, and the
  // connection settings have to be copied by hand.
  QVERIFY2(meter.sim.Start({"--tcp", "0", "--family", "orbik30x"}), qPrintable(meter.sim.Error()));
  meter.sim.ApplyTo(meter.bus.Settings);
  meter.bus.Settings.MeterAddress = 17;
  meter.bus.Settings.ShowLog = 0;
  QCOMPARE(meter.driver.Identify(), ERR_OK);
  QCOMPARE(meter.tables.ModelName, QStringLiteral("ОРБИК-307"));
  QCOMPARE(meter.driver.ReadClock(), ERR_OK);
  // The meter's clock shows local wall time, while the driver labels it as UTC. The current date
  // and time get the same label, otherwise the time zone would appear as a difference. Two minutes
  // are allowed for the start of the process and the reads.
  QVERIFY(qAbs(meter.tables.Clock.secsTo(QDateTime(QDateTime::currentDateTime().date(),
                                                   QDateTime::currentDateTime().time(), Qt::UTC))) <
          120);
  QCOMPARE(meter.driver.ReadFactoryNumber(), ERR_OK);
  // The demo meter answers as address 17, and its factory number ends in that address.
  QCOMPARE(meter.tables.FactoryNumber, QStringLiteral("30700017"));
  QCOMPARE(meter.driver.ReadParamConfig(), ERR_OK);
  QCOMPARE(meter.driver.ReadParamNames(), ERR_OK);
  QCOMPARE(meter.tables.ParamNames[0], QStringLiteral("Подача"));
  QCOMPARE(meter.tables.ParamNames[8], QStringLiteral("Ошибки ТС1"));
  QCOMPARE(meter.tables.ParamNames[9], QStringLiteral("Наработка ТС1"));
  QCOMPARE(meter.tables.ParamKinds[10], std::uint16_t(0));

  const QDateTime now = QDateTime::currentDateTime();
  for (int kind = 0; kind < kArchiveKindCount; ++kind) {
    const auto archive = static_cast<ArchiveKind>(kind);
    // Hourly records are asked for six hours back and the other kinds for 60 days, which keeps
    // each walk well below the limit of 100 records.
    const QDateTime start =
        archive == ArchiveKind::Hourly ? now.addSecs(-6 * 3600) : now.addDays(-60);
    QCOMPARE(meter.driver.SetArchiveStart(archive, start), ERR_OK);
    auto read = [&](bool first) {
      if (IsJournal(archive))
        return first ? meter.driver.ReadFirstEntry(archive) : meter.driver.ReadNextEntry(archive);
      return first ? meter.driver.ReadFirstRecord(archive) : meter.driver.ReadNextRecord(archive);
    };
    int records = 0;
    // The end is told by the number, not by the code. A failed read leaves the number alone, so
    // after the first kind a failure at once would find NO_RECORD from the walk before and end the
    // loop; the check for at least one record below catches that.
    for (ResultCode code = read(true); meter.tables.RecordNumber != NO_RECORD; code = read(false)) {
      QCOMPARE(code, ERR_OK);
      // Record times are wall time labelled as UTC and can be ahead of true UTC by the zone's
      // offset, which the extra day covers.
      QVERIFY(meter.tables.RecordTime <= QDateTime::currentDateTime().toUTC().addDays(1));
      ++records;
      QVERIFY(records < 100);
    }
    QVERIFY2(records > 0, qPrintable(QStringLiteral("kind %1 is empty").arg(kind)));
  }

  // The one emergency day: the flag word holds "НС Vmin", the operating time 5048 hours.
  QCOMPARE(meter.driver.SetArchiveStart(ArchiveKind::EmergencyDaily, now.addDays(-60)), ERR_OK);
  // The start position was set again just before, because the walk above had already gone past
  // this record.
  QCOMPARE(meter.driver.ReadFirstRecord(ArchiveKind::EmergencyDaily), ERR_OK);
  // 16 is bit 4, the one FlagsToText() calls "НС Vmin". The flag word is kept in the tables as a
  // plain number, and the operating time after it is already in hours.
  QCOMPARE(meter.tables.ParamValues[8], 16.0);
  QCOMPARE(meter.tables.ParamValues[9], 5048.0);
}

// Processes and sockets need an application object but no window system, so the test also runs on
// a machine without a display.
QTEST_GUILESS_MAIN(TestOrbik307)
#include "tst_orbik307.moc"
