// The ОРБИК-306/307/308 family's register map and its blocks: where the meter keeps its factory
// number, its own parameter names, its archive records and journal entries, and how the driver
// reads them. Every decoder reads only what the meter sent: an answer too short for it gives no
// result or ERR_BAD_ANSWER, and then changes no table.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "meters/MeterDriver.h"
#include "meters/OrbikCommon.h"

namespace orbik::orbik30x {

inline constexpr std::uint16_t kStartRegister = 96;  // written: 2 registers
inline constexpr std::uint16_t kClockRegister = 98;
inline constexpr std::uint16_t kFactoryRegister = 257;
inline constexpr std::uint16_t kConfigRegister = 262;
inline constexpr std::uint16_t kCounterNameRegister = 1538;
// Every block is read with a count of 1 and comes whole; a following record or entry is asked
// for with a count of 120.
inline constexpr std::uint16_t kBlockCount = 1;
inline constexpr std::uint16_t kFollowingCount = 120;
// Operating time and time counters are stored in minutes.
inline constexpr double kTimeDivisor = 60.0;

// The models this driver knows.
inline constexpr int kKnownModels[] = {306, 307, 308};

// Bytes 1 to 8 of the block, one character per byte; none when the block is shorter.
std::optional<QString> FactoryNumberFrom(const QByteArray& block);

// Where the meter keeps the name of a channel of a type-code group: the channel block of
// channel c + 1 is register `firstRegister` + c, its name starts at `offset`. None for a group
// whose names the meter does not keep in channel blocks.
struct ChannelNamePlace {
  std::uint16_t firstRegister = 0;
  int offset = 0;
};
std::optional<ChannelNamePlace> ChannelNamePlaceOf(int typeGroup);

// The names of the counter-name block follow one another at this distance, from byte 0.
inline constexpr int kNameBytes = 10;

// The name of at most 10 bytes at `offset`, ending before its first byte 0, trailing spaces
// removed (leading ones kept). None when the block ends before the name does.
std::optional<QString> NameAt(const QByteArray& block, int offset);

// The registers of the first and of a following record or entry of `kind`.
std::uint16_t FirstRegisterOf(ArchiveKind kind);
std::uint16_t FollowingRegisterOf(ArchiveKind kind);

// Decodes a record of the archive `kind` into RecordNumber and, unless it is NO_RECORD, the
// values of the slots in use and RecordTime (the hour only for Hourly). ERR_BAD_ANSWER without
// touching the tables when the block is too short for the record number, or for the date and
// the slots in use. Throws ConversionError for a date or hour that forms no valid date.
ResultCode DecodeRecord(const QByteArray& block, ArchiveKind kind,
                        const orbikcommon::SlotConfig& config, RunTables& tables);

// Decodes a journal entry into RecordNumber and, unless it is NO_RECORD, RecordTime and
// EntryText: at most 220 characters up to the first byte 0 or the end of the block, with every
// ";" turned into "," so that the file's columns stay intact. ERR_BAD_ANSWER as for a record.
ResultCode DecodeEntry(const QByteArray& block, RunTables& tables);

// The names of the bits of this family's flag words.
const orbikcommon::FlagNames& FlagNames30x();

}  // namespace orbik::orbik30x
