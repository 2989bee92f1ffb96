#include "sim/Orbik213Meter.h"

#include <bit>
#include <cmath>

#include "sim/OrbikAnswers.h"

namespace orbik::sim {
namespace {

std::uint32_t Single(double value) {
  return std::bit_cast<std::uint32_t>(static_cast<float>(value));
}

// The demo meter's slots: V1 V2 G1 G2 T1 T2 Q1, an operating-time counter, its flag word and the
// time counters Tmin and Тdt.
const char kDemoCodes[] = "\x10\x11\x20\x21\x30\x31\x50\xB0\xC0\xD1\xD3\xF0";

// The time counters count tenths of a minute.
constexpr std::uint32_t kTenthsPerHour = 600;

// The values of the demo slots `hoursIn` hours into the archives; `flags` for the flag word.
QByteArray DemoValues(int hoursIn, std::uint32_t flags) {
  const double swing = std::sin(hoursIn * 0.26);
  const double v1 = 830.0 + 1.75 * hoursIn;
  const double v2 = 815.0 + 1.7 * hoursIn;
  return RecordPayload({
      Single(v1), Single(v2), Single(v1 * 0.977),
      Single(v2 * 0.983),  // volumes, masses
      Single(68.0 + 2.5 * swing),
      Single(44.5 + 1.0 * swing),                                   // temperatures
      Single(205.0 + 0.1 * hoursIn),                                // heat energy
      kTenthsPerHour * static_cast<std::uint32_t>(3000 + hoursIn),  // operating time
      flags,
      kTenthsPerHour * static_cast<std::uint32_t>(hoursIn / 40),  // below the minimum flow
      0,                                                          // below the minimum Тdt
  });
}

StoredItem Entry(const QDateTime& moment, const QByteArray& codes) {
  return {StampOf(moment), codes};
}

}  // namespace

Orbik30xMeter BlankOrbik213Meter() {
  Orbik30xMeter meter;
  meter.modelCode = 213;
  return meter;
}

Orbik30xMeter DemoOrbik213Meter(const QDateTime& now) {
  Orbik30xMeter meter = BlankOrbik213Meter();
  meter.typeCodes = QByteArray(kDemoCodes);

  const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
  constexpr int kHours = 72;
  auto& hourly = meter.stores[static_cast<int>(Orbik30xStore::Hourly)];
  for (int h = kHours - 1; h >= 0; --h) {
    const int hoursIn = kHours - h;
    const std::uint32_t flags = hoursIn == 30 ? 0x10 : 0;  // one hour of "НС Vmin"
    hourly.push_back({StampOf(hour.addSecs(-3600 * h)), DemoValues(hoursIn, flags)});
  }
  const QDateTime today(now.date(), QTime(0, 0));
  for (int d = 9; d >= 0; --d)
    meter.stores[static_cast<int>(Orbik30xStore::Daily)].push_back(
        {StampOf(today.addDays(-d)), DemoValues(24 * (10 - d), 0)});
  const QDateTime month(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0));
  for (int m = 5; m >= 0; --m) {
    const QByteArray values = DemoValues(720 * (6 - m), 0);
    meter.stores[static_cast<int>(Orbik30xStore::Monthly)].push_back(
        {StampOf(month.addMonths(-m)), values});
    meter.stores[static_cast<int>(Orbik30xStore::IntegralMonthly)].push_back(
        {StampOf(month.addMonths(-m)), values});
  }
  // Vmin in the hour the hourly archive shows "НС Vmin"; T1max with Tdtmax; a T1 sensor fault.
  meter.stores[static_cast<int>(Orbik30xStore::EventJournal)] = {
      Entry(hour.addSecs(-3600 * (kHours - 30)), QByteArray("\x05")),
      Entry(hour.addSecs(-3600 * 20), QByteArray("\x09\x0E")),
      Entry(hour.addSecs(-3600 * 2), QByteArray("\x0C")),
  };
  return meter;
}

}  // namespace orbik::sim
