// What one simulated ОРБИК-306/307/308 meter holds: its model, clock, factory number, parameter
// configuration, its own channel and counter names, five archives and two journals.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orbik::sim {

// A moment as the meter's blocks carry it: plain numbers that nobody checks, so that a meter can
// hold a date that is no date.
struct MeterStamp {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The meter's stores in the order of their registers: 0, 16, 32, 48 and 64 for the archives,
// 80 and 112 for the journals.
enum class Orbik30xStore {
  Hourly,
  Daily,
  Monthly,
  IntegralMonthly,
  EmergencyDaily,
  EventJournal,
  ProtectedJournal,
};
inline constexpr int kOrbik30xStoreCount = 7;

// A record or a journal entry: its moment and what its block holds after the header (the
// values of the slots, or the text).
struct StoredItem {
  MeterStamp stamp;
  QByteArray payload;
};

struct Orbik30xMeter {
  std::optional<std::uint16_t> modelCode = 307;  // none: the meter rejects the model register
  std::optional<MeterStamp> clock;               // none: the computer's clock
  std::optional<QByteArray> factoryNumber;       // none: "307" and the address in five digits
  QByteArray typeCodes = QByteArray(1, '\xF0');  // the configuration block from byte 1 on
  std::map<int, QByteArray> channelNames;        // by ChannelKey
  std::vector<QByteArray> counterNames;          // the counter-name block, in order
  std::array<std::vector<StoredItem>, kOrbik30xStoreCount> stores;
};

inline constexpr int kOrbik30xSlots = 55;

// The key of a channel name: the type-code group (1 volume, 2 mass, 3 temperature, 4 pressure,
// 5 heat energy) and the channel number minus 1.
inline constexpr int ChannelKey(int group, int channelIndex) {
  return group * 16 + channelIndex;
}

// The slots in use: the type codes before the first code F0 to FF, at most 55.
int SlotCountOf(const QByteArray& typeCodes);

// The word a slot of `typeCode` stores for `text`: "0x" and hexadecimal digits are the word
// itself; otherwise a single-precision number for the groups 1 to 9 and an unsigned integer
// (minutes, or a flag word) for the others. None when the text is no such number.
std::optional<std::uint32_t> SlotWord(std::uint8_t typeCode, const QString& text);

// A record's values: 55 words, low byte first, the slots without a word 0.
QByteArray RecordPayload(const std::vector<std::uint32_t>& words);

// The meter for demonstrations, its clock the computer's: a few channels with names, hourly
// records of the last three days up to `now`'s hour, daily records of the last ten days, monthly
// and integral monthly records of the last six months, one emergency day and a few journal
// entries.
Orbik30xMeter DemoOrbik30xMeter(const QDateTime& now);

}  // namespace orbik::sim
