// The driver of the ОРБИК-306/307/308 family: holding registers (function 3) that answer whole
// blocks whatever the count asked, numbers stored low byte first, the meter's own names for its
// channels and counters, and archives and journals read from a start position written into the
// meter.
#pragma once

#include <QByteArray>

#include "meters/MeterDriver.h"
#include "meters/OrbikCommon.h"

namespace orbik {

class Orbik307Driver : public MeterDriver {
 public:
  explicit Orbik307Driver(DriverContext context) : MeterDriver(context) {}

  // "ОРБИК-306", "ОРБИК-307" or "ОРБИК-308"; "ОРБИК-30x" with success for a meter without the
  // model register; "ID = <code>" with ERR_UNKNOWN_ID for another model.
  ResultCode Identify() override;
  // The zero (null) date-time when the read fails.
  ResultCode ReadClock() override;
  // Eight characters, one per byte, zero bytes included; empty when the read fails.
  ResultCode ReadFactoryNumber() override;
  // Fills ParamKinds and keeps the type codes and default names for the reads that follow.
  ResultCode ReadParamConfig() override;
  // Replaces the default names by the meter's own where it has them, showing "------> i из n" as
  // the pane's last line; returns at once, without filling ParamNames, on a stop request.
  ResultCode ReadParamNames() override;
  // Writes the date and hour of `start` into the meter; the kind makes no difference.
  ResultCode SetArchiveStart(ArchiveKind kind, const QDateTime& start) override;
  // The five archives; ERR_BAD_PARAM without a request for a journal.
  ResultCode ReadFirstRecord(ArchiveKind kind) override;
  ResultCode ReadNextRecord(ArchiveKind kind) override;
  // The two journals; ERR_BAD_PARAM without a request for an archive.
  ResultCode ReadFirstEntry(ArchiveKind kind) override;
  ResultCode ReadNextEntry(ArchiveKind kind) override;
  QString FlagsToText(std::uint32_t flags) const override;

 private:
  ResultCode ReadBlock(std::uint16_t firstRegister, QByteArray& block, std::uint16_t count = 1);
  ResultCode ReadRecord(ArchiveKind kind, std::uint16_t firstRegister, std::uint16_t count);
  ResultCode ReadEntry(ArchiveKind kind, std::uint16_t firstRegister, std::uint16_t count);
  void ShowProgress(int slot) const;

  // The slots of the meter being read, from its last ReadParamConfig; the names are the
  // working names that ReadParamNames refines.
  orbikcommon::SlotConfig config_;
};

}  // namespace orbik
