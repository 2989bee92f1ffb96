// The ТИЛЬ family's blocks as bytes: the model name, clock, factory number, slot names and kinds,
// the archive command, record decoding, answers too short for their layout, flag words.
#include <QtTest>
#include <initializer_list>

#include "meters/TilBlocks.h"
#include "modbus/Ansi.h"
#include "modbus/RunErrors.h"

using namespace orbik;

namespace {

// Takes int so that values above 127 can be written plainly; the cast keeps the bit pattern, so
// 255 becomes the byte FF even where char is signed.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (const int value : values) bytes.append(static_cast<char>(value));
  return bytes;
}

// UTC, so that equality does not depend on the zone of the machine running the tests.
QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// A whole name or record block, zero but for `bytes` written at `offset`.
QByteArray Block(int offset = 0, const QByteArray& bytes = {}) {
  // As many bytes are replaced as are put in, so the length stays the same as long as offset and
  // bytes fit. Bytes running past the end would lengthen the block.
  QByteArray block(til::kBlockBytes, '\0');
  block.replace(offset, bytes.size(), bytes);
  return block;
}

// Four bytes stand before the slots, and each slot takes four: slot 7 begins at 32 and slot 59 at
// 240.
int SlotOffset(int slot) {
  return 4 + 4 * slot;
}

// Tables holding values a decode must not touch.
RunTables FilledTables() {
  // The same values on every call, so the tests call it again to get the expected state. They
  // differ from zero because a zeroed block decodes to zeros.
  RunTables tables;
  tables.RecordNumber = 7;
  tables.RecordTime = At(2020, 1, 2, 3);
  tables.ParamValues.fill(-5.5);
  return tables;
}

// DecodeRecord reads a slot only if its name is not empty, so this list chooses which slots take
// part; the text of the name has no effect on the value.
std::array<QString, kSlotCount> NamesOf(std::initializer_list<int> named) {
  std::array<QString, kSlotCount> names;
  for (const int slot : named) names[slot] = QStringLiteral("S%1").arg(slot);
  return names;
}

}  // namespace

Q_DECLARE_METATYPE(ArchiveKind)

class TstTilBlocks : public QObject {
  Q_OBJECT

 private slots:
  void modelName_data();
  void modelName();
  void clock_data();
  void clock();
  void invalidClockThrows_data();
  void invalidClockThrows();
  void factoryNumber_data();
  void factoryNumber();
  void slotNamesAndKinds_data();
  void slotNamesAndKinds();
  void shortNameBlockGivesNothing();
  void archiveCommand_data();
  void archiveCommand();
  void recordTime_data();
  void recordTime();
  void recordValues();
  void recordNumber_data();
  void recordNumber();
  void noRecordChangesNothingElse();
  void shortRecordChangesNothing_data();
  void shortRecordChangesNothing();
  void invalidRecordDateThrowsAndChangesNothing();
  void flagWords_data();
  void flagWords();
};

void TstTilBlocks::modelName_data() {
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QString>("name");  // empty: too short
  QTest::newRow("0, 4") << Bytes({0, 4}) << QStringLiteral("ТИЛЬ-4");
  QTest::newRow("byte 0 not used") << Bytes({9, 0}) << QStringLiteral("ТИЛЬ-0");
  // The byte counts as unsigned; read as a signed char it would give -1.
  QTest::newRow("255") << Bytes({0, 255}) << QStringLiteral("ТИЛЬ-255");
  QTest::newRow("longer answer") << Bytes({0, 12, 1, 2}) << QStringLiteral("ТИЛЬ-12");
  QTest::newRow("one byte") << Bytes({4}) << QString();
  QTest::newRow("nothing") << QByteArray() << QString();
}

void TstTilBlocks::modelName() {
  QFETCH(QByteArray, answer);
  QFETCH(QString, name);
  // A decoded name begins with "ТИЛЬ-" and so is never empty, which lets the empty string stand
  // for no result.
  QCOMPARE(til::ModelNameFrom(answer).value_or(QString()), name);
  QCOMPARE(til::UnknownModelName(), QStringLiteral("ТИЛЬ-x"));
}

void TstTilBlocks::clock_data() {
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QDateTime>("clock");  // null: too short
  QTest::newRow("bit 7 of the second dropped")
      << Bytes({17, 6, 5, 13, 30, 133}) << At(2017, 6, 5, 13, 30, 5);
  QTest::newRow("plain") << Bytes({24, 2, 29, 23, 59, 59}) << At(2024, 2, 29, 23, 59, 59);
  // The year byte is added to 2000, so 255 gives 2255. The seconds byte 128 is bit 7 alone and
  // becomes 0.
  QTest::newRow("year 2255") << Bytes({255, 12, 31, 0, 0, 128}) << At(2255, 12, 31);
  QTest::newRow("five bytes") << Bytes({17, 6, 5, 13, 30}) << QDateTime();
}

void TstTilBlocks::clock() {
  QFETCH(QByteArray, answer);
  QFETCH(QDateTime, clock);
  // A null QDateTime can stand only for a short answer, because a complete answer with an
  // impossible date throws instead of returning.
  QCOMPARE(til::ClockFrom(answer).value_or(QDateTime()), clock);
}

void TstTilBlocks::invalidClockThrows_data() {
  QTest::addColumn<QByteArray>("answer");
  // Year 2000 would be valid; it is month 0 and day 0 that make the date impossible.
  QTest::newRow("all zero") << Bytes({0, 0, 0, 0, 0, 0});
  QTest::newRow("month 13") << Bytes({17, 13, 5, 13, 30, 5});
  QTest::newRow("29 February 2017") << Bytes({17, 2, 29, 13, 30, 5});
  QTest::newRow("hour 24") << Bytes({17, 6, 5, 24, 0, 0});
  QTest::newRow("minute 60") << Bytes({17, 6, 5, 13, 60, 0});
  // 188 - 128 = 60, so the range check must see the seconds after bit 7 is dropped.
  QTest::newRow("second 60 after the mask") << Bytes({17, 6, 5, 13, 30, 188});
}

void TstTilBlocks::invalidClockThrows() {
  QFETCH(QByteArray, answer);
  QVERIFY_THROWS_EXCEPTION(ConversionError, til::ClockFrom(answer));
}

void TstTilBlocks::factoryNumber_data() {
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QString>("number");  // empty: too short
  QTest::newRow("1 to 8") << Bytes({1, 2, 3, 4, 5, 6, 7, 8}) << QStringLiteral("21436587");
  // Each pair is swapped and each byte written in decimal without leading zeros: 0, 12 gives
  // "120", the two zero pairs give "00" each, and 0, 1 gives "10". The result has nine characters,
  // so its length is not fixed.
  QTest::newRow("zeros without padding")
      << Bytes({0, 12, 0, 0, 0, 0, 0, 1}) << QStringLiteral("120000010");
  // The pair 255, 100 gives "100255", and the six zero bytes that follow give one "0" each.
  QTest::newRow("three-digit values")
      << Bytes({255, 100, 0, 0, 0, 0, 0, 0}) << QStringLiteral("100255000000");
  QTest::newRow("seven bytes") << Bytes({1, 2, 3, 4, 5, 6, 7}) << QString();
}

void TstTilBlocks::factoryNumber() {
  QFETCH(QByteArray, answer);
  QFETCH(QString, number);
  QCOMPARE(til::FactoryNumberFrom(answer).value_or(QString()), number);
}

// The kind depends on the slot's last digit, called position in the row names: 0 is flags, 1 time,
// 2 and 3 heat, 6 and 7 temperature, 8 and 9 pressure. At 4 and 5 the first letter decides: V
// volume, G mass, E electric energy, anything else no kind.
void TstTilBlocks::slotNamesAndKinds_data() {
  QTest::addColumn<int>("slot");
  QTest::addColumn<QByteArray>("bytes");  // written from the slot's first byte on
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("nextName");  // the following slot's name

  const QByteArray none;
  QTest::newRow("position 0 flags") << 0 << QByteArray("F1") << int(kFlags) << "F1"
                                    << "";
  QTest::newRow("position 1 time") << 11 << QByteArray("H") << int(kTime) << "H"
                                   << "";
  QTest::newRow("position 2 heat") << 22 << QByteArray("Q1") << int(kHeatEnergy) << "Q1"
                                   << "";
  QTest::newRow("position 3 heat") << 33 << QByteArray("Q2") << int(kHeatEnergy) << "Q2"
                                   << "";
  QTest::newRow("V1 at 4") << 4 << QByteArray("V1") << int(kVolume) << "V1"
                           << "";
  QTest::newRow("G at 15") << 15 << QByteArray("G2") << int(kMass) << "G2"
                           << "";
  QTest::newRow("E at 54") << 54 << QByteArray("E") << int(kElectricEnergy) << "E"
                           << "";
  QTest::newRow("X at 5 keeps its name") << 5 << QByteArray("X") << int(kNoKind) << "X"
                                         << "";
  // The letter is compared with its case: v is not V, so the slot keeps its name but gets no kind.
  QTest::newRow("lower-case v at 44") << 44 << QByteArray("v1") << int(kNoKind) << "v1"
                                      << "";
  // In Windows-1251 this letter is a single byte above 127, different from the Latin letters that
  // select a kind.
  QTest::newRow("Cyrillic В at 4")
      << 4 << ToAnsi(QStringLiteral("В1")) << int(kNoKind) << QStringLiteral("В1") << "";
  // ToAnsi gives one byte per letter, so the four letters exactly fill the slot; in UTF-8 they
  // would take eight bytes.
  QTest::newRow("position 6 temperature")
      << 6 << ToAnsi(QStringLiteral("Тпод")) << int(kTemperature) << QStringLiteral("Тпод") << "";
  // Position 7 alone makes this a temperature; the letter and its case do not matter here.
  QTest::newRow("position 7 temperature") << 57 << QByteArray("t2") << int(kTemperature) << "t2"
                                          << "";
  QTest::newRow("position 8 pressure") << 8 << QByteArray("P1") << int(kPressure) << "P1"
                                       << "";
  QTest::newRow("position 9 pressure") << 19 << QByteArray("P2") << int(kPressure) << "P2"
                                       << "";
  // Position 3 would mean heat, but a slot with an empty name has no kind whatever its position.
  QTest::newRow("empty slot") << 3 << none << int(kNoKind) << ""
                              << "";
  // A zero in the first byte means an empty name, so the V behind it must not make the slot a
  // volume.
  QTest::newRow("first byte 0 hides the rest") << 4 << Bytes({0, 'V', '1', 0}) << int(kNoKind) << ""
                                               << "";
  QTest::newRow("name ends at byte 0") << 8 << Bytes({'P', 0, 'Z', 'Z'}) << int(kPressure) << "P"
                                       << "";
  // Six bytes from slot 24 on: the first four fill it without a closing zero, and "V2" falls into
  // slot 25. Reading must stop at the slot's four bytes, or the name would run into the next one.
  QTest::newRow("four bytes cut at the slot's end")
      << 24 << QByteArray("VOLUV2") << int(kVolume) << "VOLU"
      << "V2";
  // These are the last four bytes of the block, with no zero after them, so the name must end by
  // length alone.
  QTest::newRow("four bytes in the last slot")
      << 59 << QByteArray("PPPP") << int(kPressure) << "PPPP"
      << "";
}

void TstTilBlocks::slotNamesAndKinds() {
  QFETCH(int, slot);
  QFETCH(QByteArray, bytes);
  QFETCH(int, kind);
  QFETCH(QString, name);
  QFETCH(QString, nextName);

  const std::optional<til::SlotConfig> config = til::SlotConfigFrom(Block(SlotOffset(slot), bytes));
  // Ends the test when there is no result, before config is dereferenced below.
  QVERIFY(config);
  QCOMPARE(config->Kinds[slot], kind);
  QCOMPARE(config->Names[slot], name);
  for (int other = 0; other < kSlotCount; ++other) {
    if (other == slot) continue;
    QCOMPARE(config->Names[other], other == slot + 1 ? nextName : QString());
    // The kind of the following slot is left out because "V2" in the row for slot 24 makes slot 25
    // a volume; its name is compared just above.
    if (other != slot + 1) QCOMPARE(config->Kinds[other], kNoKind);
  }
}

void TstTilBlocks::shortNameBlockGivesNothing() {
  // One missing byte touches only slot 59, yet the whole block is refused and no partial
  // configuration comes back.
  QVERIFY(!til::SlotConfigFrom(Block().left(til::kBlockBytes - 1)));
  QVERIFY(!til::SlotConfigFrom(QByteArray()));
  QVERIFY(til::SlotConfigFrom(Block() + QByteArray(6, 'A')));  // the surplus is ignored
}

// In the 14 bytes, the first four are year, month, day and hour. Byte 7 selects the archive, 26
// hourly, 27 daily and 28 monthly, and the last byte is 98 for all three.
void TstTilBlocks::archiveCommand_data() {
  QTest::addColumn<ArchiveKind>("kind");
  QTest::addColumn<QDateTime>("start");
  QTest::addColumn<QByteArray>("command");  // empty: not kept by the family
  QTest::newRow("daily") << ArchiveKind::Daily << At(2017, 6, 5)
                         << Bytes({17, 6, 5, 0, 0, 0, 0, 27, 0, 0, 0, 0, 0, 98});
  QTest::newRow("hourly, minutes dropped") << ArchiveKind::Hourly << At(2024, 3, 5, 17, 54, 33)
                                           << Bytes({24, 3, 5, 17, 0, 0, 0, 26, 0, 0, 0, 0, 0, 98});
  // The year byte is the year less 2000: for 1999 that is -1, which wraps to 255. Day and hour are
  // sent for a monthly archive too.
  QTest::newRow("monthly, 1999 modulo 256")
      << ArchiveKind::Monthly << At(1999, 12, 31, 23)
      << Bytes({255, 12, 31, 23, 0, 0, 0, 28, 0, 0, 0, 0, 0, 98});
  QTest::newRow("integral monthly")
      << ArchiveKind::IntegralMonthly << At(2017, 6, 5) << QByteArray();
  QTest::newRow("emergency daily") << ArchiveKind::EmergencyDaily << At(2017, 6, 5) << QByteArray();
  QTest::newRow("event journal") << ArchiveKind::EventJournal << At(2017, 6, 5) << QByteArray();
  QTest::newRow("protected journal")
      << ArchiveKind::ProtectedJournal << At(2017, 6, 5) << QByteArray();
}

void TstTilBlocks::archiveCommand() {
  QFETCH(ArchiveKind, kind);
  QFETCH(QDateTime, start);
  QFETCH(QByteArray, command);
  // A command has 14 bytes, so the empty array can only mean that the kind was refused.
  QCOMPARE(til::ArchiveCommandFor(kind, start).value_or(QByteArray()), command);
}

void TstTilBlocks::recordTime_data() {
  QTest::addColumn<ArchiveKind>("kind");
  QTest::addColumn<QByteArray>("date");
  QTest::addColumn<QDateTime>("time");
  const QByteArray june5 = Bytes({17, 6, 5, 13});
  QTest::newRow("monthly on day 1") << ArchiveKind::Monthly << june5 << At(2017, 6, 1);
  QTest::newRow("hourly") << ArchiveKind::Hourly << june5 << At(2017, 6, 5, 13);
  QTest::newRow("daily keeps the hour") << ArchiveKind::Daily << june5 << At(2017, 6, 5, 13);
  // Day 0 and hour 99 would make an hourly date throw. For a monthly record they are replaced by
  // day 1 and 00:00 before the date is built.
  QTest::newRow("monthly ignores day and hour")
      << ArchiveKind::Monthly << Bytes({17, 2, 0, 99}) << At(2017, 2, 1);
}

void TstTilBlocks::recordTime() {
  QFETCH(ArchiveKind, kind);
  QFETCH(QByteArray, date);
  QFETCH(QDateTime, time);
  RunTables tables = FilledTables();
  QCOMPARE(til::DecodeRecord(Block(0, date), kind, NamesOf({}), tables), ERR_OK);
  QCOMPARE(tables.RecordTime, time);
  // The number is made of the year and month bytes, low byte first: 17 + 6 × 256 = 1553. Records
  // of the same month therefore share a number.
  QCOMPARE(tables.RecordNumber, std::int16_t(date[0] | (date[1] << 8)));
}

void TstTilBlocks::recordValues() {
  QByteArray block = Block(0, Bytes({17, 6, 5, 13}));
  // Each slot is two 16-bit words with the low word first, and the high byte comes first within a
  // word. The bytes 0, 1, 0, 2 are thus the words 0001 and 0002, which make 00020001.
  auto put = [&block](int slot, const QByteArray& bytes) {
    block.replace(SlotOffset(slot), 4, bytes);
  };
  put(0, Bytes({0, 1, 0, 2}));              // unsigned: 1 + 2 × 65536
  put(1, Bytes({0, 0, 63, 128}));           // 3F800000: 1.0
  put(5, Bytes({0x99, 0x9A, 0x41, 0xCD}));  // 41CD999A: the single nearest to 25.7
  put(10, Bytes({255, 255, 255, 255}));     // unsigned at every position 0
  put(11, Bytes({0, 0, 0xBF, 0xC0}));       // BFC00000: -1.5
  put(20, Bytes({0x1A, 0x2B, 0, 0}));       // 6699
  put(30, Bytes({9, 9, 9, 9}));             // a slot without a name is not read

  RunTables tables = FilledTables();
  QCOMPARE(til::DecodeRecord(block, ArchiveKind::Hourly, NamesOf({0, 1, 5, 10, 11, 20}), tables),
           ERR_OK);
  QCOMPARE(tables.ParamValues[0], 131073.0);
  QCOMPARE(tables.ParamValues[1], 1.0);
  // The single-precision value widened to double. QCOMPARE allows doubles a relative difference of
  // only about one in 10^12, so a plain 25.7 would not match.
  QCOMPARE(tables.ParamValues[5], 25.700000762939453);
  // All bits set is the largest unsigned 32-bit value; the same bits read as floating point would
  // not be a number.
  QCOMPARE(tables.ParamValues[10], 4294967295.0);
  QCOMPARE(tables.ParamValues[11], -1.5);
  QCOMPARE(tables.ParamValues[20], 6699.0);
  QCOMPARE(tables.ParamValues[30], -5.5);
  QCOMPARE(tables.ParamValues[2], -5.5);
}

void TstTilBlocks::recordNumber_data() {
  QTest::addColumn<QByteArray>("start");
  QTest::addColumn<int>("number");
  // The remaining bytes are zero and make no valid date, so the end has to be recognised before
  // the date is checked.
  QTest::newRow("255, 255") << Bytes({255, 255}) << int(NO_RECORD);
  QTest::newRow("low byte first") << Bytes({17, 6, 5, 13}) << 0x0611;
  // Only two bytes of 255 mean the end. Here 255 is the year 2255 and 6 the month, and the number
  // is 6 × 256 + 255 = 1791.
  QTest::newRow("255, 6 is a record") << Bytes({255, 6, 5, 13}) << 0x06FF;
}

void TstTilBlocks::recordNumber() {
  QFETCH(QByteArray, start);
  QFETCH(int, number);
  RunTables tables = FilledTables();
  QCOMPARE(til::DecodeRecord(Block(0, start), ArchiveKind::Daily, NamesOf({}), tables), ERR_OK);
  QCOMPARE(tables.RecordNumber, number);
}

void TstTilBlocks::noRecordChangesNothingElse() {
  // The meter's end of an archive may carry anything after the two bytes, or nothing at all.
  for (const QByteArray& block :
       {Block(0, Bytes({255, 255, 99, 99, 1, 2, 3, 4})), Bytes({255, 255})}) {
    RunTables tables = FilledTables();
    QCOMPARE(til::DecodeRecord(block, ArchiveKind::Hourly, NamesOf({0, 59}), tables), ERR_OK);
    QCOMPARE(tables.RecordNumber, NO_RECORD);
    QCOMPARE(tables.RecordTime, FilledTables().RecordTime);
    QCOMPARE(tables.ParamValues, FilledTables().ParamValues);
  }
}

void TstTilBlocks::shortRecordChangesNothing_data() {
  QTest::addColumn<QByteArray>("block");
  QTest::addColumn<QList<int>>("named");
  QTest::addColumn<int>("result");
  const QByteArray june5 = Bytes({17, 6, 5, 13});
  QTest::newRow("nothing") << QByteArray() << QList<int>{0} << int(ERR_BAD_ANSWER);
  // A single 255 is half of the end mark and must not be taken for the end.
  QTest::newRow("one byte 255") << Bytes({255}) << QList<int>{} << int(ERR_BAD_ANSWER);
  QTest::newRow("no whole date") << june5.left(3) << QList<int>{} << int(ERR_BAD_ANSWER);
  QTest::newRow("date enough without names") << june5 << QList<int>{} << int(ERR_OK);
  // Slot 7 takes bytes 32 to 35, and the block is cut to 35 bytes, one fewer than needed.
  QTest::newRow("last named slot cut")
      << Block(0, june5).left(SlotOffset(7) + 3) << QList<int>{0, 7} << int(ERR_BAD_ANSWER);
  // 36 bytes reach exactly to the end of slot 7. The length needed follows from the highest named
  // slot, not from the full size of the block.
  QTest::newRow("up to the last named slot")
      << Block(0, june5).left(SlotOffset(8)) << QList<int>{0, 7} << int(ERR_OK);
  QTest::newRow("slot 59 needs the whole block")
      << Block(0, june5).left(til::kBlockBytes - 1) << QList<int>{59} << int(ERR_BAD_ANSWER);
}

void TstTilBlocks::shortRecordChangesNothing() {
  QFETCH(QByteArray, block);
  QFETCH(QList<int>, named);
  QFETCH(int, result);
  std::array<QString, kSlotCount> names;
  for (const int slot : named) names[slot] = QStringLiteral("N");
  RunTables tables = FilledTables();
  QCOMPARE(til::DecodeRecord(block, ArchiveKind::Hourly, names, tables), result);
  if (result == ERR_OK) {
    QCOMPARE(tables.RecordTime, At(2017, 6, 5, 13));
    // The slots of the block are zero, so 0.0 in place of -5.5 proves that the named slots were
    // really read.
    for (const int slot : named) QCOMPARE(tables.ParamValues[slot], 0.0);
  } else {
    QCOMPARE(tables.RecordNumber, FilledTables().RecordNumber);
    QCOMPARE(tables.RecordTime, FilledTables().RecordTime);
    // In the rows with slot 0 named and a cut block, slot 0 itself arrived whole. It must still
    // keep -5.5, so the length is checked before the first value is stored.
    QCOMPARE(tables.ParamValues, FilledTables().ParamValues);
  }
}

void TstTilBlocks::invalidRecordDateThrowsAndChangesNothing() {
  RunTables tables = FilledTables();
  // Month 13 with bytes in slot 0, which is named: had the values been stored before the date was
  // checked, the comparison at the end would show it.
  const QByteArray block = Block(0, Bytes({17, 13, 5, 13, 1, 2, 3, 4}));
  QVERIFY_THROWS_EXCEPTION(ConversionError,
                           til::DecodeRecord(block, ArchiveKind::Daily, NamesOf({0}), tables));
  QVERIFY_THROWS_EXCEPTION(
      ConversionError,
      til::DecodeRecord(Block(0, Bytes({17, 6, 5, 24})), ArchiveKind::Hourly, NamesOf({}), tables));
  // Both failing calls used the same tables, so one comparison after them covers the two.
  QCOMPARE(tables.RecordNumber, FilledTables().RecordNumber);
  QCOMPARE(tables.RecordTime, FilledTables().RecordTime);
  QCOMPARE(tables.ParamValues, FilledTables().ParamValues);
}

void TstTilBlocks::flagWords_data() {
  QTest::addColumn<quint32>("flags");
  QTest::addColumn<QString>("text");
  QTest::newRow("0") << 0u << "00000000";
  QTest::newRow("6699") << 6699u << "00001A2B";
  QTest::newRow("all bits") << 0xFFFFFFFFu << "FFFFFFFF";
  // The word is unsigned, so the top bit is an ordinary digit and brings no minus sign; the text
  // has eight upper-case hexadecimal digits.
  QTest::newRow("top bit") << 0x80000000u << "80000000";
}

void TstTilBlocks::flagWords() {
  QFETCH(quint32, flags);
  QFETCH(QString, text);
  QCOMPARE(til::FlagWordText(flags), text);
}

// Runs without an application object: the functions under test only turn bytes into values and
// need no event loop.
QTEST_APPLESS_MAIN(TstTilBlocks)
#include "tst_til_blocks.moc"
