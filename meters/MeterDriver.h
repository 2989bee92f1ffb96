// The one interface behind which every meter family's driver serves the reading run, and the
// run's tables that the drivers fill and the output files read.
#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

#include "modbus/Common_Def.h"

namespace orbik {

class ChannelLog;
class TModBusdrv;

// The seven kinds of stored data, always in this order.
enum class ArchiveKind {
  Hourly,
  Daily,
  Monthly,
  IntegralMonthly,
  EmergencyDaily,
  EventJournal,
  ProtectedJournal,
};
inline constexpr int kArchiveKindCount = 7;
inline constexpr bool IsJournal(ArchiveKind kind) {
  return kind == ArchiveKind::EventJournal || kind == ArchiveKind::ProtectedJournal;
}

// The index of the family in the window's family list.
enum class DeviceFamily { Orbik30x = 0, Til = 1, Orbik213 = 2 };

inline constexpr int kSlotCount = 60;
inline constexpr std::int16_t NO_RECORD = -1;

// What a slot holds, as the character code of its letter; 0 for a slot without a value column.
enum ParamKind : std::uint16_t {
  kNoKind = 0,
  kVolume = 'v',
  kMass = 'm',
  kTemperature = 't',
  kPressure = 'p',
  kHeatEnergy = 'q',
  kElectricEnergy = 'e',
  kTime = 'h',
  kFlags = 'f',
};

// The run's tables: owned by the run, filled by the driver of the chosen family. Dates and times
// of the meter are wall-clock values without a time zone (Qt::UTC stands for "none").
struct RunTables {
  QString ModelName;
  QDateTime Clock;
  QString FactoryNumber;
  std::array<std::uint16_t, kSlotCount> ParamKinds{};
  std::array<QString, kSlotCount> ParamNames;
  std::array<double, kSlotCount> ParamValues{};
  QString HeaderRow;
  std::int16_t RecordNumber = NO_RECORD;
  QDateTime RecordTime;
  QString EntryText;
};

// What a driver works with: the transport (whose settings hold `MeterAddress`), the log (whose
// pane shows progress), the run's tables and the operator's stop request.
struct DriverContext {
  TModBusdrv& Bus;
  ChannelLog& Log;
  RunTables& Tables;
  const bool& StopRequested;
};

// Every operation but FlagsToText returns a ResultCode: 0 on success, otherwise the failed
// transaction's code. A date or time in an answer that forms no valid date throws
// ConversionError. After a read that gives NO_RECORD, the values, the entry text and the record
// time keep what they held.
class MeterDriver {
 public:
  explicit MeterDriver(DriverContext context) : ctx_(context) {}
  virtual ~MeterDriver() = default;
  MeterDriver(const MeterDriver&) = delete;
  MeterDriver& operator=(const MeterDriver&) = delete;

  virtual ResultCode Identify() = 0;
  virtual ResultCode ReadClock() = 0;
  virtual ResultCode ReadFactoryNumber() = 0;
  virtual ResultCode ReadParamConfig() = 0;
  virtual ResultCode ReadParamNames() = 0;
  virtual ResultCode SetArchiveStart(ArchiveKind kind, const QDateTime& start) = 0;
  virtual ResultCode ReadFirstRecord(ArchiveKind kind) = 0;
  // Whether the first read moves the meter on to its next record as every following read does.
  virtual bool FirstReadMovesOn() const { return false; }
  virtual ResultCode ReadNextRecord(ArchiveKind kind) = 0;
  virtual ResultCode ReadFirstEntry(ArchiveKind kind) = 0;
  virtual ResultCode ReadNextEntry(ArchiveKind kind) = 0;
  // The text the files show for a flag word of this family.
  virtual QString FlagsToText(std::uint32_t flags) const = 0;

 protected:
  DriverContext ctx_;
};

}  // namespace orbik
