// What the ОРБИК meter families share: the identification register and its logic, the clock
// block, the factory number, the start position of the archives, the type codes of the parameter
// slots with their kinds and default names, the value encodings, the decoding of records and
// journal entries whose layout a family gives, and the flag-text algorithm. Every decoder reads
// only what the meter sent: an answer too short for it gives no result (the driver then fails
// with ERR_BAD_ANSWER).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "meters/MeterDriver.h"

namespace orbik::orbikcommon {

inline constexpr std::uint16_t kModelRegister = 1800;
inline constexpr int kMaxSlots = 55;

// The high four bits of a type code: what a slot holds. The low four bits are the channel
// number minus 1.
enum TypeGroup : int {
  kGroupVolume = 0x1,
  kGroupMass = 0x2,
  kGroupTemperature = 0x3,
  kGroupPressure = 0x4,
  kGroupHeatEnergy = 0x5,
  kGroupOperatingTime = 0xB,
  kGroupFlags = 0xC,
  kGroupTimeCounters = 0xD,
};
inline constexpr int GroupOf(std::uint8_t typeCode) {
  return typeCode >> 4;
}
inline constexpr int ChannelIndexOf(std::uint8_t typeCode) {
  return typeCode & 0x0F;
}

// The name of a meter of the family whose model is not known.
QString GenericModelName();

// The outcome of Identify from the read of the model register (16 bits in data bytes 0 and 1):
// a code of `knownModels` names the meter "ОРБИК-<code>"; a meter that rejects the register
// (exception 2) keeps the generic name and succeeds; another code gives "ID = <code>" and
// ERR_UNKNOWN_ID; a failed read gives its code, an answer without the two bytes
// ERR_BAD_ANSWER, both with the generic name.
ResultCode IdentifyFrom(ResultCode readResult, const QByteArray& answer,
                        std::span<const int> knownModels, QString& name);

// The clock block: second, minute, hour, day, a byte not used, month and the full year in 16
// bits. None when the block is shorter than that; throws ConversionError when the numbers form
// no valid date or time.
std::optional<QDateTime> ClockFrom(const QByteArray& block);

// The start position that the archives are read from: hour, day, month and the year minus 2000
// modulo 256, one byte each.
QByteArray StartPositionBytes(const QDateTime& start);

// The parameter slots of a meter as its configuration block describes them.
struct SlotConfig {
  int Count = 0;  // slots in use, before the end marker
  std::array<std::uint8_t, kMaxSlots> TypeCodes{};
  std::array<QString, kMaxSlots> Names;  // the default names
  std::array<std::uint16_t, kSlotCount> Kinds{};
};

// The configuration block: byte 0 not used, then one type code per slot, ended by a code F0 to
// FF or after 55 slots. None when the block ends before either.
std::optional<SlotConfig> SlotConfigFrom(const QByteArray& block);

// The value of a slot of `typeCode` stored as `word`: a single-precision number for the groups 1
// to 9, the unsigned word divided by `timeDivisor` for the operating time and time counters, the
// unsigned word for a flag word; none for the groups whose values are not decoded.
std::optional<double> SlotValue(std::uint8_t typeCode, std::uint32_t word, double timeDivisor);

// Where a record or journal entry block keeps its number and moment, where its contents begin,
// and in what unit the family stores its time counters.
struct ItemFormat {
  int NumberAt = 0;
  int NumberBytes = 2;  // all bits set: no record
  int StampAt = 0;      // hour, day, month and the year minus 2000, one byte each
  int ContentsAt = 0;   // the values of a record, the contents of an entry
  double TimeDivisor = 60.0;
};

// The text of an entry from the bytes of its contents (the block from ContentsAt on).
using EntryTextDecoder = QString (*)(const QByteArray& contents);

// Decodes a record of the archive `kind` into RecordNumber and, unless it is NO_RECORD, the
// values of the slots in use and RecordTime (the hour only for Hourly). ERR_BAD_ANSWER without
// touching the tables when the block is too short for the record number, or for the date and
// the slots in use. Throws ConversionError for a date or hour that forms no valid date.
ResultCode DecodeRecord(const QByteArray& block, ArchiveKind kind, const ItemFormat& format,
                        const SlotConfig& config, RunTables& tables);

// Decodes a journal entry into RecordNumber and, unless it is NO_RECORD, RecordTime (with the
// hour) and EntryText. ERR_BAD_ANSWER as for a record when the block ends before its contents.
ResultCode DecodeEntry(const QByteArray& block, const ItemFormat& format, EntryTextDecoder textOf,
                       RunTables& tables);

// The factory number: 8 bytes from `firstByte`, one character per byte; none when the block is
// shorter.
std::optional<QString> FactoryNumberFrom(const QByteArray& block, int firstByte);

// The names of the bits of a flag word by bit number, bit 0 the least significant; null for a
// bit without a name. UTF-8.
using FlagNames = std::array<const char*, 32>;

// The names of the set bits from bit 0 up, joined by ", " (a set bit without a name adds the
// separator when it follows another set bit, but no name); "Ok" when that leaves nothing.
QString FlagsText(std::uint32_t flags, const FlagNames& names);

}  // namespace orbik::orbikcommon
