// The simulated ТИЛЬ meter on its own: the bytes of its blocks as the family lays them out, the
// requests it refuses, where an archive command starts, the demo meter and scenario errors.
#include <QtTest>
#include <initializer_list>

#include "sim/TilModel.h"

using namespace orbik::sim;

namespace {

// Takes int so that values above 127, such as 133 or 0xFF, can stand in the braces without a
// narrowing error; the cast keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (const int value : values) bytes.append(static_cast<char>(value));
  return bytes;
}

// Start and count go high byte first: register 842 becomes 3, 74 (3 * 256 + 74). The meter address
// is not part of the PDU; it is passed to Answer separately.
QByteArray ReadPdu(int first, int count, int function = 4) {
  return Bytes({function, first >> 8, first & 0xFF, count >> 8, count & 0xFF});
}

// Both counts come from the data length, so 14 bytes give 7 registers and a byte count of 14. The
// high byte of the register count is fixed at 0 and the byte count is a single byte, so the data
// must be even in length and at most 254 bytes.
QByteArray WritePdu(int first, const QByteArray& data) {
  const int count = static_cast<int>(data.size() / 2);
  return Bytes({16, first >> 8, first & 0xFF, 0, count, 2 * count}) + data;
}

QByteArray Command(std::initializer_list<int> bytes) {
  return WritePdu(0, Bytes(bytes));
}

// The data bytes of a read answer; the answer itself when it is no read answer.
QByteArray DataOf(const QByteArray& answer) {
  // The length byte is read as unsigned because a full block has 244 data bytes, which a signed
  // char would turn into -12. A refusal such as 84 02 comes back whole, so a failed comparison
  // shows it.
  if (answer.size() < 2 || answer[0] != 4 || answer.size() != 2 + quint8(answer[1])) return answer;
  return answer.mid(2);
}

// qFatal ends the run on a bad scenario, so the optional holds a value when it is dereferenced.
TilModel Model(const char* scenario) {
  QString error;
  std::optional<TilMeters> meters = ParseTilScenario(QString::fromUtf8(scenario), {}, &error);
  if (!meters) qFatal("scenario: %s", qPrintable(error));
  return TilModel(std::move(*meters));
}

// Meter 7 has two hourly records, so a test can see a read move from one to the next, but a single
// daily and a single monthly one. Meter 8 has neither a model nor a factory number, for the cases
// that need them absent.
const char kMeter[] = R"(
meter 7
model 4
clock 2017-06-05 13:30:133
factory 1 2 3 4 5 6 7 8
name 4 "V1"
name 59 "PPPP"
hourly 2017-06-05 12 4=2
hourly 2017-06-05 13 0=131073 1=1.0 5=0x01020304 59=0xAABBCCDD
daily 2017-06-05 0 4=3
monthly 2017-06-05 13 4=4
meter 8
model none
)";

}  // namespace

// Each slot with a _data partner runs once per row of it. Every run that needs a model builds a
// new one, so no selection or archive position carries over between rows.
class TstTilModel : public QObject {
  Q_OBJECT

 private slots:
  void fixedBlocks();
  void recordBlockLayout();
  void nameBlockLayout();
  void archiveStartAndEnd_data();
  void archiveStartAndEnd();
  void refusals_data();
  void refusals();
  void demoMeter();
  void scenarioErrors_data();
  void scenarioErrors();
};

void TstTilModel::fixedBlocks() {
  TilModel model = Model(kMeter);
  QCOMPARE(DataOf(model.Answer(7, ReadPdu(842, 1))), Bytes({0, 4}));
  // The year is sent as an offset from 2000. The 133 seconds of the scenario come back unchanged,
  // which shows that the clock bytes are not brought into the range of a real time.
  QCOMPARE(DataOf(model.Answer(7, ReadPdu(0, 3))), Bytes({17, 6, 5, 13, 30, 133}));
  QCOMPARE(DataOf(model.Answer(7, ReadPdu(834, 4))), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  // Without a factory line the number shows as 0000000 and the address.
  QCOMPARE(DataOf(model.Answer(8, ReadPdu(834, 4))), Bytes({0, 0, 0, 0, 0, 0, 8, 0}));
}

void TstTilModel::recordBlockLayout() {
  TilModel model = Model(kMeter);
  // The command holds year, month, day and hour, then the archive code in the eighth byte (26
  // hourly, 27 daily, 28 monthly) and 98 as the last byte.
  const QByteArray written = Command({17, 6, 5, 13, 0, 0, 0, 26, 0, 0, 0, 0, 0, 98});
  QCOMPARE(model.Answer(7, written), written.left(5));
  // 122 registers are 244 bytes: a four-byte time and 60 slots of four bytes, so slot n starts at
  // byte 4 + 4 * n, for example slot 5 at 24.
  const QByteArray block = DataOf(model.Answer(7, ReadPdu(256, 122)));
  QCOMPARE(block.size(), 244);
  QCOMPARE(block.left(4), Bytes({17, 6, 5, 13}));
  QCOMPARE(block.mid(4, 4), Bytes({0, 1, 0, 2}));                // 131073: first register low half
  QCOMPARE(block.mid(8, 4), Bytes({0, 0, 63, 128}));             // 1.0: 3F800000
  QCOMPARE(block.mid(24, 4), Bytes({3, 4, 1, 2}));               // 0x01020304
  QCOMPARE(block.mid(240, 4), Bytes({0xCC, 0xDD, 0xAA, 0xBB}));  // slot 59
}

void TstTilModel::nameBlockLayout() {
  TilModel model = Model(kMeter);
  QCOMPARE(model.Answer(7, ReadPdu(256, 122)), Bytes({0x84, 2}));  // nothing selected yet
  QCOMPARE(model.Answer(7, WritePdu(6, Bytes({0, 16}))), WritePdu(6, Bytes({0, 16})).left(5));
  // Slots without a name stay zero, and so does the rest of a short name: "V1" is followed by two
  // zero bytes. Each replace below swaps equal lengths, which keeps the 244 bytes.
  QByteArray expected(244, '\0');
  expected.replace(0, 4, "****");  // bytes the block does not use hold 2A hex
  expected.replace(4 + 4 * 4, 2, "V1");
  expected.replace(4 + 4 * 59, 4, "PPPP");
  QCOMPARE(DataOf(model.Answer(7, ReadPdu(256, 122))), expected);
  QCOMPARE(DataOf(model.Answer(7, ReadPdu(256, 122))), expected);  // it stays selected
}

void TstTilModel::archiveStartAndEnd_data() {
  QTest::addColumn<QByteArray>("command");
  QTest::addColumn<QList<QByteArray>>("starts");  // the first four bytes of each read, in order
  // The end is told by FF FF in place of the year and month; the two bytes after it are filler.
  const QByteArray end = Bytes({255, 255, 0x2A, 0x2A});
  // The end is listed twice because further reads past the last record must keep giving it.
  QTest::newRow("hourly from 12:00")
      << Command({17, 6, 5, 12, 0, 0, 0, 26, 0, 0, 0, 0, 0, 98})
      << QList<QByteArray>{Bytes({17, 6, 5, 12}), Bytes({17, 6, 5, 13}), end, end};
  QTest::newRow("hourly from 13:00") << Command({17, 6, 5, 13, 0, 0, 0, 26, 0, 0, 0, 0, 0, 98})
                                     << QList<QByteArray>{Bytes({17, 6, 5, 13}), end};
  QTest::newRow("hourly after the last")
      << Command({17, 6, 5, 14, 0, 0, 0, 26, 0, 0, 0, 0, 0, 98}) << QList<QByteArray>{end};
  QTest::newRow("daily: the hour does not count")
      << Command({17, 6, 5, 23, 0, 0, 0, 27, 0, 0, 0, 0, 0, 98})
      << QList<QByteArray>{Bytes({17, 6, 5, 0}), end};
  QTest::newRow("monthly: the day does not count")
      << Command({17, 6, 30, 0, 0, 0, 0, 28, 0, 0, 0, 0, 0, 98})
      << QList<QByteArray>{Bytes({17, 6, 5, 13}), end};
  QTest::newRow("monthly from July")
      << Command({17, 7, 1, 0, 0, 0, 0, 28, 0, 0, 0, 0, 0, 98}) << QList<QByteArray>{end};
}

void TstTilModel::archiveStartAndEnd() {
  QFETCH(QByteArray, command);
  QFETCH(QList<QByteArray>, starts);
  TilModel model = Model(kMeter);
  QCOMPARE(model.Answer(7, command), command.left(5));
  // Each read moves the model on by one record, so the order of the starts matters and a block can
  // be read only once.
  for (const QByteArray& start : starts) {
    const QByteArray block = DataOf(model.Answer(7, ReadPdu(256, 122)));
    QCOMPARE(block.size(), 244);
    QCOMPARE(block.left(4), start);
  }
}

// A refusal is the function code plus 80 hex and an exception number: 1 for the function, 2 for
// registers or a count not served, 3 for contents that do not fit.
void TstTilModel::refusals_data() {
  QTest::addColumn<int>("address");
  QTest::addColumn<QByteArray>("pdu");
  QTest::addColumn<QByteArray>("answer");
  QTest::newRow("holding registers") << 7 << ReadPdu(842, 1, 3) << Bytes({0x83, 1});
  QTest::newRow("model of a meter without one") << 8 << ReadPdu(842, 1) << Bytes({0x84, 2});
  QTest::newRow("wrong count") << 7 << ReadPdu(834, 3) << Bytes({0x84, 2});
  QTest::newRow("unknown register") << 7 << ReadPdu(100, 1) << Bytes({0x84, 2});
  QTest::newRow("register 6 not 16") << 7 << WritePdu(6, Bytes({0, 17})) << Bytes({0x90, 3});
  QTest::newRow("archive code 29")
      << 7 << Command({17, 6, 5, 0, 0, 0, 0, 29, 0, 0, 0, 0, 0, 98}) << Bytes({0x90, 3});
  QTest::newRow("no 98 at the end")
      << 7 << Command({17, 6, 5, 0, 0, 0, 0, 27, 0, 0, 0, 0, 0, 16}) << Bytes({0x90, 3});
  QTest::newRow("minutes in the command")
      << 7 << Command({17, 6, 5, 0, 30, 0, 0, 27, 0, 0, 0, 0, 0, 98}) << Bytes({0x90, 3});
  // Twelve bytes make six registers instead of seven. The count is refused with 2, although the
  // contents end in 98 as they should.
  QTest::newRow("six registers") << 7 << Command({17, 6, 5, 0, 0, 0, 0, 27, 0, 0, 0, 98})
                                 << Bytes({0x90, 2});
  // Built by hand because WritePdu derives the byte count from the register count and could not
  // produce this mismatch.
  QTest::newRow("byte count not twice the count")
      << 7 << (Bytes({16, 0, 6, 0, 1, 3}) + Bytes({0, 16, 0})) << Bytes({0x90, 3});
  // An empty answer stands for silence: no meter at the address means no refusal either.
  QTest::newRow("no meter at the address") << 9 << ReadPdu(842, 1) << QByteArray();
}

void TstTilModel::refusals() {
  QFETCH(int, address);
  QFETCH(QByteArray, pdu);
  QFETCH(QByteArray, answer);
  TilModel model = Model(kMeter);
  QCOMPARE(model.Answer(static_cast<std::uint8_t>(address), pdu), answer);
}

void TstTilModel::demoMeter() {
  const QDateTime now(QDate(2024, 3, 5), QTime(17, 54));
  // The records are made from `now`, while the clock registers follow the function given here. The
  // two times differ so that the check below shows which one is used.
  TilModel model({{1, DemoTilMeter(now)}},
                 [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7)); });
  QCOMPARE(DataOf(model.Answer(1, ReadPdu(0, 3))), Bytes({24, 3, 5, 9, 8, 7}));
  const QByteArray today = Command({24, 3, 5, 0, 0, 0, 0, 27, 0, 0, 0, 0, 0, 98});
  QCOMPARE(model.Answer(1, today), today.left(5));
  QCOMPARE(DataOf(model.Answer(1, ReadPdu(256, 122))).left(4), Bytes({24, 3, 5, 0}));
  QCOMPARE(DataOf(model.Answer(1, ReadPdu(256, 122))).left(2), Bytes({255, 255}));
  // At 17:54 the latest hourly record is the one stamped 17:00. This command also starts a new
  // selection after the daily archive has run to its end.
  const QByteArray lastHour = Command({24, 3, 5, 17, 0, 0, 0, 26, 0, 0, 0, 0, 0, 98});
  QCOMPARE(model.Answer(1, lastHour), lastHour.left(5));
  QCOMPARE(DataOf(model.Answer(1, ReadPdu(256, 122))).left(4), Bytes({24, 3, 5, 17}));
  QCOMPARE(DataOf(model.Answer(1, ReadPdu(256, 122))).left(2), Bytes({255, 255}));
}

void TstTilModel::scenarioErrors_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QString>("error");
  // This error names no line, since no single line is at fault.
  QTest::newRow("empty") << "# nothing\n"
                         << "the scenario describes no meter";
  QTest::newRow("no meter line") << "model 4"
                                 << "scenario line 1: no \"meter\" line before this";
  // The range 6-8 covers address 7, so overlaps are found address by address and not only between
  // equal lines.
  QTest::newRow("address twice") << "meter 7\nmeter 6-8"
                                 << "scenario line 2: address 7 is described twice";
  QTest::newRow("name of five bytes") << "meter 7\nname 4 \"ABCDE\""
                                      << "scenario line 2: the name is longer than 4 bytes";
  QTest::newRow("name unquoted") << "meter 7\nname 4 V1"
                                 << "scenario line 2: a text in double quotes is missing";
  QTest::newRow("slot 60") << "meter 7\nhourly 2017-06-05 13 60=1"
                           << "scenario line 2: bad slot \"60\" (0 to 59)";
  QTest::newRow("value") << "meter 7\ndaily 2017-06-05 0 1=abc"
                         << "scenario line 2: bad value \"abc\"";
  // Slot 10 takes no fraction, whereas slot 1 accepts 1.0 in the scenario above: what counts as a
  // value depends on the slot.
  QTest::newRow("fraction in a flag word") << "meter 7\ndaily 2017-06-05 0 10=1.5"
                                           << "scenario line 2: bad value \"1.5\"";
  // The upper limit follows from the single year byte: 2000 + 255 = 2255.
  QTest::newRow("year before 2000") << "meter 7\nmonthly 1999-12-01 0"
                                    << "scenario line 2: bad year \"1999\" (2000 to 2255)";
  QTest::newRow("factory of three bytes") << "meter 7\nfactory 1 2 3"
                                          << "scenario line 2: factory expects 8 words";
  QTest::newRow("unknown keyword") << "meter 7\nevents 2017-06-05 0 \"x\""
                                   << "scenario line 2: unknown keyword \"events\"";
}

void TstTilModel::scenarioErrors() {
  QFETCH(QString, scenario);
  QFETCH(QString, error);
  QString why;
  // A failed parse returns an empty optional and leaves its reason in `why`.
  QVERIFY(!ParseTilScenario(scenario, {}, &why));
  QCOMPARE(why, error);
}

QTEST_APPLESS_MAIN(TstTilModel)
#include "tst_til_model.moc"
