/*
 * Turns the raw bytes of a meter's answers into names, dates and values, and packs an archive
 * request into bytes; nothing here talks to the meter or keeps state between calls. The name block
 * and the record block place their slots alike, so SlotOffset serves both. SlotConfigFrom yields
 * the slot names, and DecodeRecord needs them back to know which slots of a record to read. Sizes
 * are checked before the bytes are read, since Byte checks no bounds itself.
 */
#include "meters/TilBlocks.h"

#include <bit>

#include "meters/MeterDate.h"
#include "modbus/Ansi.h"

namespace orbik::til {
namespace {

constexpr int kClockBytes = 6;
constexpr int kFactoryBytes = 8;
constexpr int kNameBytes = 4;
constexpr int kFirstSlotOffset = 4;  // the name block and the record block alike
constexpr int kSlotsPerGroup = 10;
constexpr int kRecordNumberBytes = 2;
constexpr int kRecordDateBytes = 4;
constexpr int kCommandBytes = 2 * kCommandCount;
constexpr int kSecondMask = 0x7F;

int Byte(const QByteArray& bytes, int at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

int SlotOffset(int slot) {
  return kFirstSlotOffset + kNameBytes * slot;
}

std::uint32_t Unsigned32(const QByteArray& bytes, int at) {
  // The bytes 12 34 56 78 (hex) give low 0x1234 and high 0x5678, so the result is 0x56781234.
  const std::uint32_t low = (Byte(bytes, at) << 8) | Byte(bytes, at + 1);
  const std::uint32_t high = (Byte(bytes, at + 2) << 8) | Byte(bytes, at + 3);
  return low | (high << 16);
}

std::uint16_t KindAt(int position, char firstLetter) {
  switch (position) {
    case 0:
      return kFlags;
    case 1:
      return kTime;
    case 2:
    case 3:
      return kHeatEnergy;
    case 4:
    case 5:
      switch (firstLetter) {
        case 'V':
          return kVolume;
        case 'G':
          return kMass;
        case 'E':
          return kElectricEnergy;
        default:
          return kNoKind;
      }
    case 6:
    case 7:
      return kTemperature;
    default:
      return kPressure;
  }
}

std::optional<std::uint8_t> ArchiveCode(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Hourly:
      return 26;
    case ArchiveKind::Daily:
      return 27;
    case ArchiveKind::Monthly:
      return 28;
    default:
      return std::nullopt;
  }
}

}  // namespace

QString UnknownModelName() {
  return QStringLiteral("ТИЛЬ-x");
}

std::optional<QString> ModelNameFrom(const QByteArray& answer) {
  if (answer.size() < 2) return std::nullopt;
  return QStringLiteral("ТИЛЬ-") + QString::number(Byte(answer, 1));
}

std::optional<QDateTime> ClockFrom(const QByteArray& answer) {
  if (answer.size() < kClockBytes) return std::nullopt;
  return MeterDateTime(2000 + Byte(answer, 0), Byte(answer, 1), Byte(answer, 2), Byte(answer, 3),
                       Byte(answer, 4), Byte(answer, 5) & kSecondMask);
}

std::optional<QString> FactoryNumberFrom(const QByteArray& answer) {
  if (answer.size() < kFactoryBytes) return std::nullopt;
  QString number;
  // Goes register by register: the bytes 12 and 5 add "5" and then "12", giving "512".
  for (int reg = 0; reg < kFactoryBytes; reg += 2)
    number += QString::number(Byte(answer, reg + 1)) + QString::number(Byte(answer, reg));
  return number;
}

std::optional<SlotConfig> SlotConfigFrom(const QByteArray& nameBlock) {
  // The offset one past the last slot is the block's end: 4 + 4 * 60 = 244 bytes, all of the 122
  // registers.
  if (nameBlock.size() < SlotOffset(kSlotCount)) return std::nullopt;
  SlotConfig config;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const QByteArray field = nameBlock.mid(SlotOffset(slot), kNameBytes);
    const qsizetype end = field.indexOf('\0');
    const QByteArray name = end < 0 ? field : field.left(end);
    if (name.isEmpty()) continue;
    config.Kinds[slot] = KindAt(slot % kSlotsPerGroup, name[0]);
    config.Names[slot] = FromAnsi(name);
  }
  return config;
}

std::optional<QByteArray> ArchiveCommandFor(ArchiveKind kind, const QDateTime& start) {
  const std::optional<std::uint8_t> code = ArchiveCode(kind);
  if (!code) return std::nullopt;
  const QDate date = start.date();
  QByteArray command(kCommandBytes, '\0');
  command[0] = static_cast<char>((date.year() - 2000) & 0xFF);
  command[1] = static_cast<char>(date.month());
  command[2] = static_cast<char>(date.day());
  command[3] = static_cast<char>(start.time().hour());
  // An odd index is a register's low byte: 7 belongs to register 3 and 13 to register 6. Bytes not
  // set here stay 0.
  command[7] = static_cast<char>(*code);
  command[13] = static_cast<char>(kArchiveCommand);
  return command;
}

ResultCode DecodeRecord(const QByteArray& block, ArchiveKind kind,
                        const std::array<QString, kSlotCount>& names, RunTables& tables) {
  if (block.size() < kRecordNumberBytes) return ERR_BAD_ANSWER;
  // The number is read low byte first, from the same two bytes that hold the year and the month:
  // 24 and 3 give 24 + 3 * 256 = 792. The signed 16-bit cast is what turns 255, 255 into -1.
  const auto number = static_cast<std::int16_t>(Byte(block, 0) | (Byte(block, 1) << 8));
  if (number == NO_RECORD) {
    tables.RecordNumber = NO_RECORD;
    return ERR_OK;
  }

  int needed = kRecordDateBytes;
  // Slots run upward, so the last named one sets the size: with slots 0 and 12 named, 4 + 4 * 13 =
  // 56 bytes must be there.
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (!names[slot].isEmpty()) needed = SlotOffset(slot + 1);
  if (block.size() < needed) return ERR_BAD_ANSWER;

  const int year = 2000 + Byte(block, 0);
  // Built before the tables are changed, so a date that throws leaves them as they were.
  const QDateTime time = kind == ArchiveKind::Monthly
                             ? MeterDateTime(year, Byte(block, 1), 1)
                             : MeterDateTime(year, Byte(block, 1), Byte(block, 2), Byte(block, 3));
  tables.RecordNumber = number;
  tables.RecordTime = time;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (names[slot].isEmpty()) continue;
    const std::uint32_t bits = Unsigned32(block, SlotOffset(slot));
    // Position 0 holds a flag word, a plain integer that a double keeps exactly; the other
    // positions hold the bit pattern of a float.
    tables.ParamValues[slot] = slot % kSlotsPerGroup == 0
                                   ? static_cast<double>(bits)
                                   : static_cast<double>(std::bit_cast<float>(bits));
  }
  return ERR_OK;
}

QString FlagWordText(std::uint32_t flags) {
  return QStringLiteral("%1").arg(flags, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace orbik::til
