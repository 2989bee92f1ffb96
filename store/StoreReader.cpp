/*
 * Gives a viewer the store's contents: meters with their readers, slots, decoded records, journal
 * entries and counts per day. The StoreReader methods call RecordStore and, when it fails, copy
 * its Problem() into problem_ and return nothing. The functions for numbers all start from
 * MeterValue, which turns a meter's float kept as a double back into the short decimal it stands
 * for, so that texts and resolutions agree.
 */
#include "store/StoreReader.h"

#include <charconv>
#include <cmath>

#include "app/FileLines.h"
#include "app/ValueText.h"
#include "store/RunFile.h"
#include "store/SlotValues.h"

namespace orbik {

Quantity QuantityOf(std::uint16_t kind) {
  switch (kind) {
    case kVolume:
      return Quantity::Volume;
    case kMass:
      return Quantity::Mass;
    case kTemperature:
      return Quantity::Temperature;
    case kPressure:
      return Quantity::Pressure;
    case kHeatEnergy:
      return Quantity::Heat;
    case kElectricEnergy:
      return Quantity::ElectricEnergy;
    case kTime:
      return Quantity::Time;
    case kFlags:
      return Quantity::Flags;
    default:
      return Quantity::None;
  }
}

QString QuantityText(std::uint16_t kind) {
  return KindWord(kind);
}

// Flags and None belong neither here nor to IsAveraged, so a caller must handle them apart.
bool IsSummed(Quantity quantity) {
  return quantity == Quantity::Volume || quantity == Quantity::Mass || quantity == Quantity::Heat ||
         quantity == Quantity::ElectricEnergy || quantity == Quantity::Time;
}

bool IsAveraged(Quantity quantity) {
  return quantity == Quantity::Temperature || quantity == Quantity::Pressure;
}

// For the float nearest to 0.1 the store keeps 0.100000001490116, and the result is 0.1. The
// double 0.1 itself matches neither that float nor its text and comes back unchanged, so applying
// this twice does no harm.
double MeterValue(double value) {
  if (!std::isfinite(value) || value == 0) return value;
  // The float itself, or the float as the files and the store keep it: 15 significant digits.
  const float single = static_cast<float>(value);
  // The texts are compared because a value read from the store was cut to 15 digits and is no
  // longer exactly the float.
  if (static_cast<double>(single) != value &&
      NumberText(static_cast<double>(single), u'.') != NumberText(value, u'.'))
    return value;
  // The shortest decimal that gives the float back, read as a double.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, single);
  double decimal = value;
  // to_chars writes no terminating zero, so the reading has to stop at written.ptr.
  std::from_chars(buffer, written.ptr, decimal);
  return decimal;
}

// The step of the last digit shown: 12.5 gives 0.1, 120 gives 1, and 1.5E-5 gives 10^(-1-5), that
// is 1E-6. Zero and values that are not finite have no last digit and give 0.
double ValueResolution(double value) {
  const double meterValue = MeterValue(value);
  if (!std::isfinite(meterValue) || meterValue == 0) return 0;
  // The last digit of the text of 15 significant digits at most.
  const QString text = NumberText(meterValue, u'.');
  const qsizetype e = text.indexOf(u'E');
  const QString mantissa = e < 0 ? text : text.left(e);
  const int exponent = e < 0 ? 0 : text.mid(e + 1).toInt();
  const qsizetype point = mantissa.indexOf(u'.');
  // A whole number's zeros may be digits or not: its step is 1 (10^exponent in scientific form).
  const int step = point >= 0 ? -static_cast<int>(mantissa.size() - point - 1) : 0;
  return std::pow(10.0, step + exponent);
}

QString MeterNumberText(double value, QChar decimalSeparator) {
  return NumberText(MeterValue(value), decimalSeparator);
}

QString MeterValueText(double value, std::uint16_t kind, DeviceFamily family,
                       QChar decimalSeparator) {
  return ValueText(MeterValue(value), kind, FlagsTextOf(family), decimalSeparator);
}

std::optional<std::vector<StoredMeter>> StoreReader::Meters() {
  const std::vector<RecordStore::Meter> meters = store_.Meters();
  // The list alone does not show a failure, so Problem() is asked before it is used.
  if (!store_.Problem().isEmpty()) {
    problem_ = store_.Problem();
    return std::nullopt;
  }
  std::vector<StoredMeter> result;
  for (const RecordStore::Meter& meter : meters) {
    const auto readers = store_.Readers(meter.id);
    if (!readers) {
      problem_ = store_.Problem();
      return std::nullopt;
    }
    result.push_back({meter.id, meter.model, meter.factoryNumber, meter.family, *readers});
  }
  return result;
}

// Reads all the meters and their readers and takes the first whose Name() is equal. Nothing is
// returned both for a failed store and for an unknown name; problem_ tells which.
std::optional<StoredMeter> StoreReader::FindMeter(const QString& name) {
  const auto meters = Meters();
  if (!meters) return std::nullopt;
  for (const StoredMeter& meter : *meters)
    if (meter.Name() == name) return meter;
  problem_ = QStringLiteral("в хранилище нет прибора \"%1\"").arg(name);
  return std::nullopt;
}

std::optional<std::vector<StoredSlot>> StoreReader::Slots(qint64 meter, const QDate& day) {
  RunTables tables;
  std::vector<StoredSlot> found;
  if (!store_.ConfigurationOn(meter, day, tables)) {
    // False from ConfigurationOn with no problem means that the meter has no configuration, which
    // gives an empty list and not a failure.
    if (store_.Problem().isEmpty()) return found;
    problem_ = store_.Problem();
    return std::nullopt;
  }
  for (int i = 0; i < kSlotCount; ++i)
    if (tables.ParamKinds[i] != kNoKind)
      found.push_back({i, tables.ParamKinds[i], tables.ParamNames[i]});
  return found;
}

std::optional<std::vector<StoredRecord>> StoreReader::Records(qint64 meter, ArchiveKind kind,
                                                              const QDate& from, const QDate& to) {
  const auto stored = store_.Records(meter, kind, from, to);
  if (!stored) {
    problem_ = store_.Problem();
    return std::nullopt;
  }
  RunTables configuration;
  // One configuration, the one in force on `to`, serves the whole period. Only its kinds matter,
  // to find the flag slots; a meter without a configuration is no failure here.
  if (!store_.ConfigurationOn(meter, to, configuration) && !store_.Problem().isEmpty()) {
    problem_ = store_.Problem();
    return std::nullopt;
  }
  std::vector<StoredRecord> records;
  records.reserve(stored->size());
  for (const RecordStore::Stored& record : *stored) {
    // Each record is decoded into the same tables. This works because decoding clears the values
    // first and leaves the kinds alone. One unreadable record fails the whole call.
    if (!DecodeSlotValues(record.content, configuration)) {
      problem_ =
          QStringLiteral("запись %1 в хранилище не читается: \"%2\"")
              .arg(record.key.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), record.content);
      return std::nullopt;
    }
    records.push_back(
        {record.key, record.count, FlagWords(configuration), configuration.ParamValues});
  }
  return records;
}

// The content is passed on as text without decoding, so `kind` has to be a journal; other kinds go
// through Records.
std::optional<std::vector<StoredEntry>> StoreReader::Entries(qint64 meter, ArchiveKind kind,
                                                             const QDate& from, const QDate& to) {
  const auto stored = store_.Records(meter, kind, from, to);
  if (!stored) {
    problem_ = store_.Problem();
    return std::nullopt;
  }
  std::vector<StoredEntry> entries;
  entries.reserve(stored->size());
  for (const RecordStore::Stored& entry : *stored)
    entries.push_back({entry.key, entry.count, entry.content});
  return entries;
}

std::optional<std::vector<int>> StoreReader::DayCounts(qint64 meter, ArchiveKind kind,
                                                       const QDate& month) {
  // `month` may be any day of the month.
  const QDate first(month.year(), month.month(), 1);
  const auto days = store_.DayCounts(meter, kind, first, first.addMonths(1).addDays(-1));
  if (!days) {
    problem_ = store_.Problem();
    return std::nullopt;
  }
  // One element for each day of the month. The store returns only days with records, so the others
  // stay 0; the count of the 5th is in counts[4].
  std::vector<int> counts(first.daysInMonth(), 0);
  for (const auto& [day, count] : *days)
    if (day.isValid()) counts[day.day() - 1] = count;
  return counts;
}

}  // namespace orbik
