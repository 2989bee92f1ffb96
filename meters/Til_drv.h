// The driver of the ТИЛЬ family: input registers (function 4), a command block written before the
// configuration and before each archive (function 16), a fixed table of six groups of ten slots
// named by the meter, and archives that the meter steps through by itself.
#pragma once

#include <QByteArray>
#include <array>

#include "meters/MeterDriver.h"

namespace orbik {

class TilDriver : public MeterDriver {
 public:
  explicit TilDriver(DriverContext context) : MeterDriver(context) {}

  // "ТИЛЬ-" and the model number; "ТИЛЬ-x" when the read fails.
  ResultCode Identify() override;
  ResultCode ReadClock() override;
  ResultCode ReadFactoryNumber() override;
  // Selects the name block, reads it and fills all 60 kinds; keeps the slot names.
  ResultCode ReadParamConfig() override;
  // Gives the names kept by the last ReadParamConfig; makes no request.
  ResultCode ReadParamNames() override;
  // Selects the archive `kind` (Hourly, Daily or Monthly) from the date and hour of `start` and
  // keeps the kind; ERR_BAD_PARAM without a request for a kind the family does not keep.
  ResultCode SetArchiveStart(ArchiveKind kind, const QDateTime& start) override;
  // The first and the following records are one read: the meter moves on by itself. Records are
  // decoded for the archive of the last SetArchiveStart.
  ResultCode ReadFirstRecord(ArchiveKind kind) override;
  // Each read of the record block gives the next record, the first one included.
  bool FirstReadMovesOn() const override { return true; }
  ResultCode ReadNextRecord(ArchiveKind kind) override;
  // The family keeps no journals: ERR_BAD_PARAM without a request.
  ResultCode ReadFirstEntry(ArchiveKind kind) override;
  ResultCode ReadNextEntry(ArchiveKind kind) override;
  // Eight upper-case hexadecimal digits.
  QString FlagsToText(std::uint32_t flags) const override;

 private:
  ResultCode ReadInput(std::uint16_t firstRegister, std::uint16_t count, QByteArray& data);
  ResultCode Write(std::uint16_t firstRegister, const QByteArray& data);
  ResultCode ReadRecord();

  std::array<QString, kSlotCount> names_;
  ArchiveKind kind_ = ArchiveKind::Hourly;
};

}  // namespace orbik
