// What one simulated ТИЛЬ meter holds: its model number, clock, factory number, the names of its
// 60 slots and three archives of records.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orbik::sim {

inline constexpr int kTilSlots = 60;
inline constexpr int kTilNameBytes = 4;

// Numbers as the meter's blocks carry them, one byte each (the year as 2000 + its byte); nobody
// checks that they form a date, so a meter can hold one that is none.
struct TilStamp {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The archives in the order of their command codes 26, 27 and 28.
enum class TilArchive { Hourly, Daily, Monthly };
inline constexpr int kTilArchiveCount = 3;

struct TilRecord {
  TilStamp stamp;
  std::array<std::uint32_t, kTilSlots> words{};  // the slots' 32-bit values
};

struct TilMeter {
  std::optional<std::uint8_t> model = 4;  // none: the meter rejects the model register
  std::optional<TilStamp> clock;          // none: the computer's clock
  // The data bytes of the factory-number registers as the meter sends them; none: 0, 0, 0, 0,
  // 0, 0, the meter's address, 0 (the number then shows as 0000000 and the address).
  std::optional<std::array<std::uint8_t, 8>> factory;
  std::array<QByteArray, kTilSlots> names;  // at most 4 bytes each; empty: not in use
  // Records in the order the meter keeps them; an archive command selects the first one at or
  // after its start.
  std::array<std::vector<TilRecord>, kTilArchiveCount> archives;
};

// The word a slot at `slot` stores for `text`: "0x" and hexadecimal digits are the word itself;
// otherwise an unsigned integer at position 0 of a group of ten (the flag word) and a
// single-precision number at every other position. None when the text is no such number.
std::optional<std::uint32_t> TilSlotWord(int slot, const QString& text);

// The meter for demonstrations, its clock the computer's: two heat systems in the first two
// groups of slots, hourly records of the last three days up to `now`'s hour, daily records of
// the last ten days and monthly records of the last six months.
TilMeter DemoTilMeter(const QDateTime& now);

}  // namespace orbik::sim
