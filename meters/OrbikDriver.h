// What the drivers of the ОРБИК families do alike: holding registers (function 3) that answer
// whole blocks whatever the count asked, numbers stored low byte first, and archives and journals
// read from a start position written into the meter. A family gives its register map and formats;
// it adds only how it names its parameter slots.
#pragma once

#include <QByteArray>
#include <array>
#include <optional>
#include <span>

#include "meters/MeterDriver.h"
#include "meters/OrbikCommon.h"

namespace orbik {

// Where a family of the ОРБИК meters keeps its blocks and how it fills them.
struct OrbikFamily {
  std::span<const int> KnownModels;  // the model codes the driver names
  std::uint16_t ClockRegister = 0;
  std::uint16_t FactoryRegister = 0;
  int FactoryFirstByte = 0;
  std::uint16_t ConfigRegister = 0;
  std::uint16_t StartRegister = 0;  // written: 2 registers
  // The register of the first record or entry of each kind, in the order of ArchiveKind; none
  // for a kind the family does not keep. A following one lies FollowingOffset registers further.
  std::array<std::optional<std::uint16_t>, kArchiveKindCount> FirstRegisters;
  std::uint16_t FollowingOffset = 0;
  orbikcommon::ItemFormat Items;
  orbikcommon::EntryTextDecoder EntryText = nullptr;
  const orbikcommon::FlagNames* FlagNames = nullptr;
};

class OrbikDriver : public MeterDriver {
 public:
  // "ОРБИК-<code>" for a model of the family; "ОРБИК-30x" with success for a meter without the
  // model register; "ID = <code>" with ERR_UNKNOWN_ID for another model.
  ResultCode Identify() override;
  // The zero (null) date-time when the read fails.
  ResultCode ReadClock() override;
  // Eight characters, one per byte, zero bytes included; empty when the read fails.
  ResultCode ReadFactoryNumber() override;
  // Fills ParamKinds and keeps the type codes and default names for the reads that follow.
  ResultCode ReadParamConfig() override;
  // Writes the date and hour of `start` into the meter.
  ResultCode SetArchiveStart(ArchiveKind kind, const QDateTime& start) override;
  // The archives; ERR_BAD_PARAM without a request for a journal or a kind the family lacks.
  ResultCode ReadFirstRecord(ArchiveKind kind) override;
  ResultCode ReadNextRecord(ArchiveKind kind) override;
  // The journals; ERR_BAD_PARAM without a request for an archive or a kind the family lacks.
  ResultCode ReadFirstEntry(ArchiveKind kind) override;
  ResultCode ReadNextEntry(ArchiveKind kind) override;
  QString FlagsToText(std::uint32_t flags) const override;

 protected:
  OrbikDriver(DriverContext context, const OrbikFamily& family)
      : MeterDriver(context), family_(family) {}

  ResultCode ReadBlock(std::uint16_t firstRegister, QByteArray& block, std::uint16_t count = 1);

  // The slots of the meter being read, from its last ReadParamConfig.
  orbikcommon::SlotConfig config_;

 private:
  // Every block is read with a count of 1 and comes whole; a following record or entry is asked
  // for with a count of 120.
  static constexpr std::uint16_t kFollowingCount = 120;

  ResultCode ReadItem(ArchiveKind kind, bool journal, bool following);

  const OrbikFamily& family_;
};

}  // namespace orbik
