// What the store holds, read for a report, a chart or a table: the meters and who read them, a
// meter's slots on a day, its records and journal entries over a period, how many records each day
// of a month has. Values come back as numbers; their texts are at the meter's precision.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "meters/MeterDriver.h"
#include "store/RecordStore.h"

namespace orbik {

// What a slot's kind letter measures.
enum class Quantity {
  None,
  Volume,
  Mass,
  Temperature,
  Pressure,
  Heat,
  ElectricEnergy,
  Time,
  Flags
};
Quantity QuantityOf(std::uint16_t kind);
// The quantity's word, as the configuration files name the letter: "Объем", "Масса",
// "Температура", "Давление", "Тепловая энергия", "Электроэнергия", "Время", ...
QString QuantityText(std::uint16_t kind);
// A period's total of the quantity is the sum of its records (volume, mass, heat, electric energy,
// time); of temperature and pressure it is the mean.
bool IsSummed(Quantity quantity);
bool IsAveraged(Quantity quantity);

// A value as the meter gave it: one sent as a 32-bit float (exactly, or as the files and the store
// keep it, to 15 significant digits) is the shortest decimal that gives the same float (6.2 for
// the float nearest 6.2); every other value stays as it is. Sums of such values carry no float
// noise.
double MeterValue(double value);
// The step of the value's last digit at the meter's precision (0.1 for 12.5, 1 for 30 and for
// 1000, 1E19 for 1,5E20): what two readings of the meter can differ by and still agree.
double ValueResolution(double value);
// The value's text at the meter's precision with `decimalSeparator`: "6,2", not "6,19999980926514".
QString MeterNumberText(double value, QChar decimalSeparator = u',');
// As MeterNumberText; a flag word as the text of the family's files.
QString MeterValueText(double value, std::uint16_t kind, DeviceFamily family,
                       QChar decimalSeparator = u',');

struct StoredMeter {
  qint64 id = 0;
  QString model;
  QString factoryNumber;
  DeviceFamily family = DeviceFamily::Orbik30x;
  std::vector<RecordStore::Reader> readers;  // the latest first; empty when no run noted them
  QString Name() const { return model + u'/' + factoryNumber; }  // "MODEL/FACTORY"
};

struct StoredSlot {
  int index = 0;
  std::uint16_t kind = kNoKind;  // the kind letter
  QString name;
};

struct StoredRecord {
  QDateTime time;
  int count = 0;                            // among the records of that time
  std::optional<std::uint32_t> flags;       // the flag slots' words together
  std::array<double, kSlotCount> values{};  // by slot index; 0 for a slot without a kind
};

struct StoredEntry {
  QDateTime time;
  int count = 0;
  QString text;
};

// Reads through an open store; every call gives nothing, with Problem() set, when the store fails.
class StoreReader {
 public:
  explicit StoreReader(RecordStore& store) : store_(store) {}

  std::optional<std::vector<StoredMeter>> Meters();
  // The meter named "MODEL/FACTORY"; nothing, with Problem() set, when the store has none such.
  std::optional<StoredMeter> FindMeter(const QString& name);
  // The slots with a kind, in index order, as read last on or before `day`; empty when the store
  // has no configuration of the meter.
  std::optional<std::vector<StoredSlot>> Slots(qint64 meter, const QDate& day);
  // The records of an archive kind from `from` to `to` (days, inclusive), in order.
  std::optional<std::vector<StoredRecord>> Records(qint64 meter, ArchiveKind kind,
                                                   const QDate& from, const QDate& to);
  // The entries of a journal from `from` to `to`, in order.
  std::optional<std::vector<StoredEntry>> Entries(qint64 meter, ArchiveKind kind, const QDate& from,
                                                  const QDate& to);
  // The number of records of each day of the month of `month` (index 0 the first day).
  std::optional<std::vector<int>> DayCounts(qint64 meter, ArchiveKind kind, const QDate& month);

  const QString& Problem() const { return problem_; }

 private:
  RecordStore& store_;
  QString problem_;
};

}  // namespace orbik
