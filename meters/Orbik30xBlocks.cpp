#include "meters/Orbik30xBlocks.h"

#include "meters/LittleEndian.h"
#include "meters/MeterDate.h"
#include "modbus/Ansi.h"

namespace orbik::orbik30x {
namespace {

constexpr int kFactoryFirstByte = 1;
constexpr int kFactoryBytes = 8;
constexpr int kRecordNumberAt = 2;
constexpr int kHourAt = 14;
constexpr int kDayAt = 15;
constexpr int kMonthAt = 16;
constexpr int kYearAt = 17;  // the year minus 2000
constexpr int kHeaderBytes = 18;
constexpr int kValueBytes = 4;
constexpr int kMaxEntryText = 220;
constexpr std::uint16_t kNoRecordWord = 0xFFFF;

// The record number of a block, when the block holds it.
std::optional<std::int16_t> RecordNumberFrom(const QByteArray& block) {
  if (block.size() < kRecordNumberAt + 2) return std::nullopt;
  const std::uint16_t word = Le16At(block, kRecordNumberAt);
  return word == kNoRecordWord ? NO_RECORD : static_cast<std::int16_t>(word);
}

QDateTime BlockTime(const QByteArray& block, bool withHour) {
  return MeterDateTime(2000 + ByteAt(block, kYearAt), ByteAt(block, kMonthAt),
                       ByteAt(block, kDayAt), withHour ? ByteAt(block, kHourAt) : 0);
}

}  // namespace

std::optional<QString> FactoryNumberFrom(const QByteArray& block) {
  if (block.size() < kFactoryFirstByte + kFactoryBytes) return std::nullopt;
  return FromAnsi(block.mid(kFactoryFirstByte, kFactoryBytes));
}

std::optional<ChannelNamePlace> ChannelNamePlaceOf(int typeGroup) {
  switch (typeGroup) {
    case orbikcommon::kGroupVolume:
      return ChannelNamePlace{513, 19};
    case orbikcommon::kGroupMass:
      return ChannelNamePlace{545, 11};
    case orbikcommon::kGroupTemperature:
      return ChannelNamePlace{769, 15};
    case orbikcommon::kGroupPressure:
      return ChannelNamePlace{1025, 23};
    case orbikcommon::kGroupHeatEnergy:
      return ChannelNamePlace{1281, 2};
    default:
      return std::nullopt;
  }
}

std::optional<QString> NameAt(const QByteArray& block, int offset) {
  QByteArray name;
  for (int at = offset; at < offset + kNameBytes; ++at) {
    if (at >= block.size()) return std::nullopt;
    if (block[at] == '\0') break;
    name.append(block[at]);
  }
  while (name.endsWith(' ')) name.chop(1);
  return FromAnsi(name);
}

std::uint16_t FirstRegisterOf(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Hourly:
      return 0;
    case ArchiveKind::Daily:
      return 16;
    case ArchiveKind::Monthly:
      return 32;
    case ArchiveKind::IntegralMonthly:
      return 48;
    case ArchiveKind::EmergencyDaily:
      return 64;
    case ArchiveKind::EventJournal:
      return 80;
    case ArchiveKind::ProtectedJournal:
      return 112;
  }
  return 0;
}

std::uint16_t FollowingRegisterOf(ArchiveKind kind) {
  return FirstRegisterOf(kind) + 5;
}

ResultCode DecodeRecord(const QByteArray& block, ArchiveKind kind,
                        const orbikcommon::SlotConfig& config, RunTables& tables) {
  const std::optional<std::int16_t> number = RecordNumberFrom(block);
  if (!number) return ERR_BAD_ANSWER;
  if (*number == NO_RECORD) {
    tables.RecordNumber = NO_RECORD;
    return ERR_OK;
  }
  if (block.size() < kHeaderBytes + kValueBytes * config.Count) return ERR_BAD_ANSWER;
  const QDateTime time = BlockTime(block, kind == ArchiveKind::Hourly);
  tables.RecordNumber = *number;
  for (int i = 0; i < config.Count; ++i) {
    const std::uint32_t word = Le32At(block, kHeaderBytes + kValueBytes * i);
    if (const auto value = orbikcommon::SlotValue(config.TypeCodes[i], word, kTimeDivisor))
      tables.ParamValues[i] = *value;
  }
  tables.RecordTime = time;
  return ERR_OK;
}

ResultCode DecodeEntry(const QByteArray& block, RunTables& tables) {
  const std::optional<std::int16_t> number = RecordNumberFrom(block);
  if (!number) return ERR_BAD_ANSWER;
  if (*number == NO_RECORD) {
    tables.RecordNumber = NO_RECORD;
    return ERR_OK;
  }
  if (block.size() < kHeaderBytes) return ERR_BAD_ANSWER;
  const QDateTime time = BlockTime(block, true);
  QString text;
  const qsizetype end = std::min<qsizetype>(block.size(), kHeaderBytes + kMaxEntryText);
  for (qsizetype at = kHeaderBytes; at < end && block[at] != '\0'; ++at)
    text.append(block[at] == ';' ? QChar(',') : AnsiChar(ByteAt(block, static_cast<int>(at))));
  tables.RecordNumber = *number;
  tables.RecordTime = time;
  tables.EntryText = text;
  return ERR_OK;
}

const orbikcommon::FlagNames& FlagNames30x() {
  static constexpr orbikcommon::FlagNames kNames = {
      "Авария Vmin", "Авария Vmax", "Авария V",    "Авария Gvtp",  // bits 0 to 3
      "НС Vmin",     "НС Vmax",     "НС V",        "НС G",         // 4 to 7
      "Авария Tmin", "Авария Tmax", "Авария T",    "Авария Тdt",   // 8 to 11
      "НС Tmin",     "НС Tmax",     "НС T",        "НС Тdt",       // 12 to 15
      "Авария Pmin", "Авария Pmax", "Авария P",    nullptr,        // 16 to 19
      "НС Pmin",     "НС Pmax",     "НС P",        nullptr,        // 20 to 23
      nullptr,       nullptr,       "Авария Qgtp", nullptr,        // 24 to 27
      nullptr,       nullptr,       "НС Q",        nullptr,        // 28 to 31
  };
  return kNames;
}

}  // namespace orbik::orbik30x
