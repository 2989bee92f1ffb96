/*
 * Turns type codes, texts and numbers into the stored form of a meter and fills the demonstration
 * meter with it. The type codes lead: value i of a record belongs to code i, so SlotCountOf tells
 * how many values a record may take, SlotWord encodes one value by its code, and RecordPayload
 * packs the words in that order. The demo records take the same path through RecordPayload, so
 * their word list must stay in step with kDemoCodes.
 */
#include "sim/Orbik30xMeter.h"

#include <bit>
#include <cmath>

#include "modbus/Ansi.h"
#include "sim/OrbikAnswers.h"

namespace orbik::sim {
namespace {

// Narrows to single precision first and then takes the bits, not the number: 1.0 becomes 3F800000
// hex.
std::uint32_t Single(double value) {
  return std::bit_cast<std::uint32_t>(static_cast<float>(value));
}

StoredItem Entry(const QDateTime& moment, const QString& text) {
  return {StampOf(moment), ToAnsi(text)};
}

// The demo meter's slots: V1 V2 G1 G2 T1 T2 P1 Q1, then the flag word and the operating time of
// heat-meter ТС1 (the flag word first, so that both take the counter's name).
const char kDemoCodes[] = "\x10\x11\x20\x21\x30\x31\x40\x50\xC0\xB0\xF0";

// The values of the demo slots `hoursIn` hours into the archives; `flags` for the flag word.
QByteArray DemoValues(int hoursIn, std::uint32_t flags) {
  // One wave takes 2π / 0.26, about 24 hours, so the temperatures swing once a day.
  const double swing = std::sin(hoursIn * 0.26);
  const double v1 = 1250.0 + 2.5 * hoursIn;
  const double v2 = 1210.0 + 2.4 * hoursIn;
  return RecordPayload({
      Single(v1), Single(v2), Single(v1 * 0.978),
      Single(v2 * 0.982),  // volumes, masses
      Single(71.5 + 3.0 * swing),
      Single(46.0 + 1.5 * swing),                         // temperatures
      Single(6.2),                                        // pressure
      Single(310.0 + 0.145 * hoursIn),                    // heat energy
      flags,                                              // flag word
      static_cast<std::uint32_t>(60 * (5000 + hoursIn)),  // operating time, minutes
  });
}

}  // namespace

int SlotCountOf(const QByteArray& typeCodes) {
  int count = 0;
  // The cast matters where char is signed: F0 would compare as -16 and the end mark would be
  // counted as a slot.
  while (count < typeCodes.size() && count < kOrbik30xSlots &&
         static_cast<std::uint8_t>(typeCodes[count]) < 0xF0)
    ++count;
  return count;
}

std::optional<std::uint32_t> SlotWord(std::uint8_t typeCode, const QString& text) {
  bool ok = false;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    const std::uint32_t word = text.mid(2).toUInt(&ok, 16);
    return ok ? std::optional(word) : std::nullopt;
  }
  // Code 30 hex is group 3, so "1.5" is stored as 3FC00000 hex; code B0 is group 11, where "1.5"
  // is refused.
  const int group = typeCode >> 4;
  if (group >= 1 && group <= 9) {
    const float value = text.toFloat(&ok);
    return ok ? std::optional(std::bit_cast<std::uint32_t>(value)) : std::nullopt;
  }
  const std::uint32_t word = text.toUInt(&ok, 10);
  return ok ? std::optional(word) : std::nullopt;
}

QByteArray RecordPayload(const std::vector<std::uint32_t>& words) {
  // The size is fixed at 220 bytes, and words past the 55th are dropped. Word 8 lands at bytes 32
  // to 35, so a flag word of 10 hex reads 10 00 00 00 there.
  QByteArray payload(4 * kOrbik30xSlots, '\0');
  for (std::size_t i = 0; i < words.size() && i < kOrbik30xSlots; ++i)
    for (int b = 0; b < 4; ++b)
      payload[static_cast<qsizetype>(4 * i) + b] = static_cast<char>(words[i] >> (8 * b));
  return payload;
}

Orbik30xMeter DemoOrbik30xMeter(const QDateTime& now) {
  Orbik30xMeter meter;
  meter.typeCodes = QByteArray(kDemoCodes);
  meter.channelNames = {
      {ChannelKey(1, 0), ToAnsi(QStringLiteral("Подача"))},
      {ChannelKey(1, 1), ToAnsi(QStringLiteral("Обратка"))},
      {ChannelKey(2, 0), ToAnsi(QStringLiteral("Подача"))},
      {ChannelKey(2, 1), ToAnsi(QStringLiteral("Обратка"))},
      {ChannelKey(3, 0), ToAnsi(QStringLiteral("Т подачи"))},
      {ChannelKey(3, 1), ToAnsi(QStringLiteral("Т обратки"))},
      {ChannelKey(4, 0), ToAnsi(QStringLiteral("P подачи"))},
      {ChannelKey(5, 0), ToAnsi(QStringLiteral("Отопление"))},
  };
  meter.counterNames = {ToAnsi(QStringLiteral("ТС1"))};

  const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
  constexpr int kHours = 72;
  auto& hourly = meter.stores[static_cast<int>(Orbik30xStore::Hourly)];
  // Oldest first, since a record's number in the model is its index plus 1: h = 71 gives record 1
  // and h = 0 gives record 72, stamped with the current hour.
  for (int h = kHours - 1; h >= 0; --h) {
    const int hoursIn = kHours - h;
    const std::uint32_t flags = hoursIn == 30 ? 0x10 : 0;  // one hour of "НС Vmin"
    hourly.push_back({StampOf(hour.addSecs(-3600 * h)), DemoValues(hoursIn, flags)});
  }
  const QDateTime today(now.date(), QTime(0, 0));
  for (int d = 9; d >= 0; --d)
    meter.stores[static_cast<int>(Orbik30xStore::Daily)].push_back(
        {StampOf(today.addDays(-d)), DemoValues(24 * (10 - d), 0)});
  // Counting back from the first of the month keeps addMonths from shortening a day such as the
  // 31st.
  const QDateTime month(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0));
  for (int m = 5; m >= 0; --m) {
    // 720 hours stand for a month of 30 days, so the values run from 720 hours in to 4320.
    const QByteArray values = DemoValues(720 * (6 - m), 0);
    meter.stores[static_cast<int>(Orbik30xStore::Monthly)].push_back(
        {StampOf(month.addMonths(-m)), values});
    meter.stores[static_cast<int>(Orbik30xStore::IntegralMonthly)].push_back(
        {StampOf(month.addMonths(-m)), values});
  }
  meter.stores[static_cast<int>(Orbik30xStore::EmergencyDaily)].push_back(
      {StampOf(today.addDays(-3)), DemoValues(48, 0x10)});
  meter.stores[static_cast<int>(Orbik30xStore::EventJournal)] = {
      Entry(hour.addSecs(-3600 * 50), QStringLiteral("НС Vmin; канал 1")),
      Entry(hour.addSecs(-3600 * 49), QStringLiteral("Конец НС Vmin; канал 1")),
      Entry(hour.addSecs(-3600 * 2), QStringLiteral("Вскрытие корпуса")),
  };
  meter.stores[static_cast<int>(Orbik30xStore::ProtectedJournal)] = {
      Entry(today.addDays(-20).addSecs(3600 * 10), QStringLiteral("Изменение настроек канала V1")),
  };
  return meter;
}

}  // namespace orbik::sim
