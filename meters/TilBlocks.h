// The ТИЛЬ family's register map and its blocks: the bytes the driver writes and how it reads the
// meter's answers. Registers are sent high byte first; a 32-bit value spans two registers, the
// first one its low half. Every decoder reads only what the meter sent: an answer shorter than
// the bytes a decoder needs gives no result (the driver then fails with ERR_BAD_ANSWER).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "meters/MeterDriver.h"

namespace orbik::til {

// Input registers (function 4) and their register counts.
inline constexpr std::uint16_t kModelRegister = 842;
inline constexpr std::uint16_t kModelCount = 1;
inline constexpr std::uint16_t kClockRegister = 0;
inline constexpr std::uint16_t kClockCount = 3;
inline constexpr std::uint16_t kFactoryRegister = 834;
inline constexpr std::uint16_t kFactoryCount = 4;
// Register 256 answers the name block after the name command, the next record after an archive
// command.
inline constexpr std::uint16_t kBlockRegister = 256;
inline constexpr std::uint16_t kBlockCount = 122;
inline constexpr int kBlockBytes = 2 * kBlockCount;

// The command block: registers 0 to 6 (function 16). Register 6 alone, set to 16, selects the
// name block; the whole block with 98 in register 6 selects an archive from a date.
inline constexpr std::uint16_t kCommandRegister = 0;
inline constexpr std::uint16_t kCommandCount = 7;
inline constexpr std::uint16_t kNameCommandRegister = 6;
inline constexpr std::uint8_t kNameCommand = 16;
inline constexpr std::uint8_t kArchiveCommand = 98;

// The name a meter gets when it cannot be identified.
QString UnknownModelName();

// "ТИЛЬ-" and the model number in data byte 1.
std::optional<QString> ModelNameFrom(const QByteArray& answer);

// The clock block: year − 2000, month, day, hour, minute, second (bit 7 of the second is not part
// of it). Throws ConversionError when the bytes form no valid date or time.
std::optional<QDateTime> ClockFrom(const QByteArray& answer);

// The eight byte values of the four registers, each register's low byte before its high byte,
// in decimal without leading zeros, joined without separators.
std::optional<QString> FactoryNumberFrom(const QByteArray& answer);

// The 60 slots, six groups of ten: the kind of a slot in use follows from its position (and, at
// positions 4 and 5, from the first letter of its name); a slot whose first byte is 0 is not in
// use and has kind 0 and an empty name.
struct SlotConfig {
  std::array<std::uint16_t, kSlotCount> Kinds{};
  std::array<QString, kSlotCount> Names;
};

// A name ends at its first byte 0 or at its slot's end, whichever comes first: a name filling
// all four bytes never takes in the next slot's name.
std::optional<SlotConfig> SlotConfigFrom(const QByteArray& nameBlock);

// The 14 bytes that select `kind` from the date and hour of `start`; none for a kind the family
// does not keep (it keeps Hourly, Daily and Monthly).
std::optional<QByteArray> ArchiveCommandFor(ArchiveKind kind, const QDateTime& start);

// Decodes a record block of the archive `kind` into RecordNumber and, unless the block begins
// with 255, 255 (NO_RECORD), RecordTime and the values of the slots with a name. Returns ERR_OK,
// or ERR_BAD_ANSWER without touching the tables when the block is too short for the record
// number or for the date and the named slots. Throws ConversionError for a date that is no date
// (a monthly record is dated on day 1 at 00:00, whatever its day and hour bytes hold).
ResultCode DecodeRecord(const QByteArray& block, ArchiveKind kind,
                        const std::array<QString, kSlotCount>& names, RunTables& tables);

// Eight upper-case hexadecimal digits.
QString FlagWordText(std::uint32_t flags);

}  // namespace orbik::til
