#include "meters/Orbik213_drv.h"

#include "meters/Orbik213Blocks.h"

namespace orbik {
namespace {

constexpr int kKnownModels[] = {213};

const OrbikFamily& Family213() {
  static const OrbikFamily kFamily = {
      .KnownModels = kKnownModels,
      .ClockRegister = 8290,
      .FactoryRegister = 0,
      .FactoryFirstByte = 0,
      .ConfigRegister = 5378,
      .StartRegister = 8288,
      // Hourly, daily, monthly and integral monthly archives and the event journal; no
      // emergency daily archive and no protected journal.
      .FirstRegisters = {8192, 8208, 8224, 8240, std::nullopt, 8272, std::nullopt},
      .FollowingOffset = 1,
      // Record number in byte 0 (255: none), hour, day, month and year from byte 6, contents
      // from byte 10; the time counters count tenths of a minute.
      .Items =
          {.NumberAt = 0, .NumberBytes = 1, .StampAt = 6, .ContentsAt = 10, .TimeDivisor = 600.0},
      .EntryText = &orbik213::EventText,
      .FlagNames = &orbik213::FlagNames213(),
  };
  return kFamily;
}

}  // namespace

Orbik213Driver::Orbik213Driver(DriverContext context) : OrbikDriver(context, Family213()) {}

ResultCode Orbik213Driver::ReadParamNames() {
  for (int i = 0; i < kSlotCount; ++i)
    ctx_.Tables.ParamNames[i] = i < config_.Count ? config_.Names[i] : QString();
  return ERR_OK;
}

}  // namespace orbik
