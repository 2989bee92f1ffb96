/*
 * Holds the decoding shared by the meter families, as functions that take a block of bytes and
 * return a value or fill the run tables. SlotConfigFrom comes first in the flow: its type codes
 * tell DecodeRecord how many values a record has and how SlotValue is to read each one.
 * Differences between families arrive as parameters, such as an ItemFormat, a text decoder or a
 * name table. Sizes are checked before bytes are read, and dates are converted before the tables
 * are changed.
 */
#include "meters/OrbikCommon.h"

#include <algorithm>

#include "meters/LittleEndian.h"
#include "meters/MeterDate.h"
#include "modbus/Ansi.h"

namespace orbik::orbikcommon {
namespace {

constexpr int kClockBytes = 8;
constexpr std::uint8_t kFirstEndMarker = 0xF0;
constexpr std::uint8_t kOperatingTimeCode = 0xB0;
constexpr std::uint8_t kFlagsCode = 0xC0;
constexpr int kConfigFirstCode = 1;  // byte 0 of the configuration block is not used

struct DefaultSlot {
  std::uint16_t kind = kNoKind;
  QString name;
};

// The kind and default name of `code`; `counter` is the number of the next operating-time
// counter. Only the exact codes B0, C0 and D1 to D6 have a kind among the groups B, C and D.
DefaultSlot DefaultSlotOf(std::uint8_t code, int counter) {
  const QString n = QString::number(ChannelIndexOf(code) + 1);
  const QString k = QString::number(counter);
  switch (GroupOf(code)) {
    case kGroupVolume:
      return {kVolume, QStringLiteral("V") + n};
    case kGroupMass:
      return {kMass, QStringLiteral("G") + n};
    case kGroupTemperature:
      return {kTemperature, QStringLiteral("T") + n};
    case kGroupPressure:
      return {kPressure, QStringLiteral("P") + n};
    case kGroupHeatEnergy:
      return {kHeatEnergy, QStringLiteral("Q") + n};
    // Groups 6 to 9 are tariffs 1 to 4 of the same channels: code 0x72 is channel 3 of tariff 7 -
    // 5 = 2, named "E3 тариф2".
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9:
      return {kElectricEnergy, QStringLiteral("E") + n + QStringLiteral(" тариф") +
                                   QString::number(GroupOf(code) - 5)};
    default:
      break;
  }
  if (code == kOperatingTimeCode) return {kTime, QStringLiteral("Наработка ") + k};
  if (code == kFlagsCode) return {kFlags, QStringLiteral("Ошибки ") + k};
  // D1 to D6; "Tmin " and "Tmax " begin with a Latin T, the others with a Cyrillic Т.
  static const std::array<QString, 6> kTimeCounters = {
      QStringLiteral("Tmin "), QStringLiteral("Tmax "), QStringLiteral("Тdt "),
      QStringLiteral("Тф "),   QStringLiteral("Тэп "),  QStringLiteral("Тнс "),
  };
  if (code >= 0xD1 && code <= 0xD6) return {kTime, kTimeCounters[code - 0xD1] + k};
  // Codes such as B1 or D7 end here, with kNoKind and an empty name; they still occupy a slot and
  // its four bytes in a record.
  return {};
}

constexpr int kValueBytes = 4;
constexpr int kFactoryBytes = 8;

// The record number of a block, when the block holds it.
std::optional<std::int16_t> ItemNumberFrom(const QByteArray& block, const ItemFormat& format) {
  if (block.size() < format.NumberAt + format.NumberBytes) return std::nullopt;
  // The mark for no record follows the width of the number: 255 in a one-byte field is the mark,
  // but in a two-byte field it is an ordinary record number.
  const std::uint16_t none = format.NumberBytes == 1 ? 0xFF : 0xFFFF;
  const std::uint16_t number =
      format.NumberBytes == 1 ? ByteAt(block, format.NumberAt) : Le16At(block, format.NumberAt);
  return number == none ? NO_RECORD : static_cast<std::int16_t>(number);
}

// The moment of a record or entry; the hour only `withHour`, so that a daily record is not
// refused for an hour byte it does not use.
QDateTime ItemTime(const QByteArray& block, const ItemFormat& format, bool withHour) {
  const int at = format.StampAt;
  return MeterDateTime(2000 + ByteAt(block, at + 3), ByteAt(block, at + 2), ByteAt(block, at + 1),
                       withHour ? ByteAt(block, at) : 0);
}

}  // namespace

QString GenericModelName() {
  return QStringLiteral("ОРБИК-30x");
}

ResultCode IdentifyFrom(ResultCode readResult, const QByteArray& answer,
                        std::span<const int> knownModels, QString& name) {
  name = GenericModelName();
  // This test must precede the general failure test, since here a rejected register counts as
  // success and keeps the generic name set above.
  if (readResult == ERR_ANS_REGISTER) return ERR_OK;
  if (readResult != ERR_OK) return readResult;
  if (answer.size() < 2) return ERR_BAD_ANSWER;
  const int code = Le16At(answer, 0);
  if (std::find(knownModels.begin(), knownModels.end(), code) != knownModels.end()) {
    name = QStringLiteral("ОРБИК-") + QString::number(code);
    return ERR_OK;
  }
  name = QStringLiteral("ID = ") + QString::number(code);
  return ERR_UNKNOWN_ID;
}

std::optional<QDateTime> ClockFrom(const QByteArray& block) {
  if (block.size() < kClockBytes) return std::nullopt;
  return MeterDateTime(Le16At(block, 6), ByteAt(block, 5), ByteAt(block, 3), ByteAt(block, 2),
                       ByteAt(block, 1), ByteAt(block, 0));
}

QByteArray StartPositionBytes(const QDateTime& start) {
  const QDate date = start.date();
  QByteArray bytes;
  bytes.append(static_cast<char>(start.time().hour()));
  bytes.append(static_cast<char>(date.day()));
  bytes.append(static_cast<char>(date.month()));
  // The mask keeps the year in one byte: 2024 gives 24, and 1999 gives 255.
  bytes.append(static_cast<char>((date.year() - 2000) & 0xFF));
  return bytes;
}

std::optional<SlotConfig> SlotConfigFrom(const QByteArray& block) {
  SlotConfig config;
  config.Count = kMaxSlots;
  int counter = 1;
  for (int i = 0; i < kMaxSlots; ++i) {
    const int at = kConfigFirstCode + i;
    // The test runs only for bytes the list needs, so a short block is accepted if its end marker
    // lies inside it. Bytes 00 11 31 F0 give two slots, V1 and T2; without the F0 the result is
    // none.
    if (at >= block.size()) return std::nullopt;
    const std::uint8_t code = ByteAt(block, at);
    if (code >= kFirstEndMarker) {
      config.Count = i;
      break;
    }
    DefaultSlot slot = DefaultSlotOf(code, counter);
    config.TypeCodes[i] = code;
    config.Kinds[i] = slot.kind;
    config.Names[i] = std::move(slot.name);
    // The count rises after the slot is named, so a flag slot or time counter placed before an
    // operating-time slot carries the same number as that slot: C0, B0, C0 are named with 1, 1 and
    // 2.
    if (code == kOperatingTimeCode) ++counter;
  }
  return config;
}

std::optional<double> SlotValue(std::uint8_t typeCode, std::uint32_t word, double timeDivisor) {
  const int group = GroupOf(typeCode);
  if (group >= kGroupVolume && group <= 0x9) return SingleFromWord(word);
  // The divisor turns the stored unit into hours: 90 minutes / 60 and 900 tenths of a minute / 600
  // both give 1.5. The division is in floating point, so the fraction is kept.
  if (group == kGroupOperatingTime || group == kGroupTimeCounters) return word / timeDivisor;
  if (group == kGroupFlags) return static_cast<double>(word);
  return std::nullopt;
}

ResultCode DecodeRecord(const QByteArray& block, ArchiveKind kind, const ItemFormat& format,
                        const SlotConfig& config, RunTables& tables) {
  const std::optional<std::int16_t> number = ItemNumberFrom(block, format);
  if (!number) return ERR_BAD_ANSWER;
  // Only the number is written here; the values and time in the tables stay as they were, so a
  // caller has to test RecordNumber before using them.
  if (*number == NO_RECORD) {
    tables.RecordNumber = NO_RECORD;
    return ERR_OK;
  }
  // Each slot takes four bytes, even one whose value is not decoded. With contents from byte 18
  // and 3 slots the block needs 30 bytes. In the families' formats the date lies just before the
  // contents, so this test covers it too.
  if (block.size() < format.ContentsAt + kValueBytes * config.Count) return ERR_BAD_ANSWER;
  // The conversion can throw, so it is done before the first write to the tables; a bad date then
  // leaves them unchanged.
  const QDateTime time = ItemTime(block, format, kind == ArchiveKind::Hourly);
  tables.RecordNumber = *number;
  for (int i = 0; i < config.Count; ++i) {
    const std::uint32_t word = Le32At(block, format.ContentsAt + kValueBytes * i);
    // A slot without a decoded value keeps what ParamValues held before.
    if (const auto value = SlotValue(config.TypeCodes[i], word, format.TimeDivisor))
      tables.ParamValues[i] = *value;
  }
  tables.RecordTime = time;
  return ERR_OK;
}

ResultCode DecodeEntry(const QByteArray& block, const ItemFormat& format, EntryTextDecoder textOf,
                       RunTables& tables) {
  const std::optional<std::int16_t> number = ItemNumberFrom(block, format);
  if (!number) return ERR_BAD_ANSWER;
  if (*number == NO_RECORD) {
    tables.RecordNumber = NO_RECORD;
    return ERR_OK;
  }
  if (block.size() < format.ContentsAt) return ERR_BAD_ANSWER;
  // As for a record, the date is converted before any table is written. An entry uses its hour
  // whatever the journal.
  const QDateTime time = ItemTime(block, format, true);
  tables.RecordNumber = *number;
  tables.RecordTime = time;
  tables.EntryText = textOf(block.mid(format.ContentsAt));
  return ERR_OK;
}

std::optional<QString> FactoryNumberFrom(const QByteArray& block, int firstByte) {
  if (block.size() < firstByte + kFactoryBytes) return std::nullopt;
  return FromAnsi(block.mid(firstByte, kFactoryBytes));
}

// With the 30x table, flags 0x30 give "НС Vmin, НС Vmax". Bit 19 alone, which has no name there,
// gives "Ok", while bits 16 and 19 give "Авария Pmin, ".
QString FlagsText(std::uint32_t flags, const FlagNames& names) {
  QString text;
  for (int bit = 0; bit < 32; ++bit) {
    if ((flags & (std::uint32_t{1} << bit)) == 0) continue;
    if (!text.isEmpty()) text += QStringLiteral(", ");
    if (names[bit]) text += QString::fromUtf8(names[bit]);
  }
  return text.isEmpty() ? QStringLiteral("Ok") : text;
}

}  // namespace orbik::orbikcommon
