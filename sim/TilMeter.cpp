/*
 * Builds the contents of simulated meters: the 32-bit words of their slots and a complete
 * demonstration meter. DemoTilMeter names the first twenty slots, then fills the hourly, daily and
 * monthly archives through DemoRecord, which derives its values from the record's distance into
 * the archives. TilSlotWord turns text into a slot word by the same rule that DemoRecord follows:
 * raw flags at position 0 of each group of ten, the bits of a single-precision number elsewhere.
 */
#include "sim/TilMeter.h"

#include <bit>
#include <cmath>

#include "modbus/Ansi.h"

namespace orbik::sim {
namespace {

constexpr int kSlotsPerGroup = 10;

TilStamp StampOf(const QDateTime& moment) {
  const QDate date = moment.date();
  const QTime time = moment.time();
  return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

std::uint32_t Single(double value) {
  return std::bit_cast<std::uint32_t>(static_cast<float>(value));
}

// The demo slots of one heat system, positions 0 to 9 of its group.
constexpr std::array<const char16_t*, kSlotsPerGroup> kFirstSystem = {
    u"Ош1", u"Тр1", u"Q1", u"Q2", u"V1", u"G1", u"t1", u"t2", u"P1", u"P2"};
constexpr std::array<const char16_t*, kSlotsPerGroup> kSecondSystem = {
    u"Ош2", u"Тр2", u"Q3", u"Q4", u"V2", u"E1", u"t3", u"t4", u"P3", u"P4"};

// The demo record `hoursIn` hours into the archives; `flags` for both flag words.
TilRecord DemoRecord(const QDateTime& moment, int hoursIn, std::uint32_t flags) {
  // The sine is in radians: 0.26 per hour makes a full swing in about 24 hours, so temperatures
  // rise and fall daily.
  const double swing = std::sin(hoursIn * 0.26);
  TilRecord record;
  record.stamp = StampOf(moment);
  for (int system = 0; system < 2; ++system) {
    const double share = system == 0 ? 1.0 : 0.62;
    auto* slot = &record.words[system * kSlotsPerGroup];
    slot[0] = flags;
    slot[1] = Single(4000.0 + hoursIn);                   // operating time, hours
    slot[2] = Single(share * (310.0 + 0.145 * hoursIn));  // heat energy
    slot[3] = Single(share * (12.0 + 0.004 * hoursIn));
    slot[4] = Single(share * (1250.0 + 2.5 * hoursIn));  // volume
    slot[5] = Single(share * (1222.5 + 2.45 * hoursIn));
    slot[6] = Single(71.5 + 3.0 * swing);  // temperatures
    slot[7] = Single(46.0 + 1.5 * swing);
    slot[8] = Single(6.2);  // pressures
    slot[9] = Single(3.9);
  }
  // Only words 0 to 19 are filled; the other forty keep the zeros they were initialised with.
  return record;
}

}  // namespace

std::optional<std::uint32_t> TilSlotWord(int slot, const QString& text) {
  bool ok = false;
  // The prefix is tested before the position, so a raw word can go into any slot. "0x" alone or
  // more than 32 bits gives none.
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    const std::uint32_t word = text.mid(2).toUInt(&ok, 16);
    return ok ? std::optional(word) : std::nullopt;
  }
  if (slot % kSlotsPerGroup == 0) {
    const std::uint32_t word = text.toUInt(&ok, 10);
    return ok ? std::optional(word) : std::nullopt;
  }
  const float value = text.toFloat(&ok);
  return ok ? std::optional(std::bit_cast<std::uint32_t>(value)) : std::nullopt;
}

TilMeter DemoTilMeter(const QDateTime& now) {
  TilMeter meter;
  for (int position = 0; position < kSlotsPerGroup; ++position) {
    meter.names[position] = ToAnsi(QString::fromUtf16(kFirstSystem[position]));
    meter.names[kSlotsPerGroup + position] = ToAnsi(QString::fromUtf16(kSecondSystem[position]));
  }

  const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
  constexpr int kHours = 72;
  auto& hourly = meter.archives[static_cast<int>(TilArchive::Hourly)];
  // Oldest first, as a search from a start date needs: h = 71 gives hoursIn 1 and h = 0 gives 72,
  // the current hour.
  for (int h = kHours - 1; h >= 0; --h) {
    const int hoursIn = kHours - h;
    const std::uint32_t flags = hoursIn == 30 ? 0x1A2B : 0;  // one hour with flags raised
    hourly.push_back(DemoRecord(hour.addSecs(-3600 * h), hoursIn, flags));
  }
  const QDateTime today(now.date(), QTime(0, 0));
  for (int d = 9; d >= 0; --d)
    meter.archives[static_cast<int>(TilArchive::Daily)].push_back(
        DemoRecord(today.addDays(-d), 24 * (10 - d), 0));
  // Counting back from day 1 avoids months that lack the current day.
  const QDateTime month(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0));
  for (int m = 5; m >= 0; --m)
    meter.archives[static_cast<int>(TilArchive::Monthly)].push_back(
        DemoRecord(month.addMonths(-m), 720 * (6 - m), 0));
  return meter;
}

}  // namespace orbik::sim
