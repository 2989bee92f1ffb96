/*
 * Gives the shared driver the register map and formats of three models, and replaces the default
 * slot names by those stored in the meter. ReadParamNames works on the slots kept by
 * ReadParamConfig, so that call has to come first.
 */
#include "meters/Orbik307_drv.h"

#include "meters/Orbik30xBlocks.h"
#include "modbus/ChannelLog.h"

namespace orbik {

using namespace orbik30x;
namespace common = orbikcommon;

namespace {

constexpr int kKnownModels[] = {306, 307, 308};

const OrbikFamily& Family30x() {
  static const OrbikFamily kFamily = {
      .KnownModels = kKnownModels,
      .ClockRegister = 98,
      .FactoryRegister = 257,
      .FactoryFirstByte = 1,
      .ConfigRegister = 262,
      .StartRegister = 96,
      .FirstRegisters = {0, 16, 32, 48, 64, 80, 112},
      .FollowingOffset = 5,
      // Record number in bytes 2 and 3 (FFFF: none), hour, day, month and year from byte 14,
      // contents from byte 18; the time counters count minutes.
      .Items =
          {.NumberAt = 2, .NumberBytes = 2, .StampAt = 14, .ContentsAt = 18, .TimeDivisor = 60.0},
      .EntryText = &EntryText,
      .FlagNames = &FlagNames30x(),
  };
  return kFamily;
}

}  // namespace

Orbik307Driver::Orbik307Driver(DriverContext context) : OrbikDriver(context, Family30x()) {}

void Orbik307Driver::ShowProgress(int slot) const {
  if (LogPane* pane = ctx_.Log.Pane())
    pane->ReplaceLastLine(QStringLiteral("------> %1 из %2").arg(slot + 1).arg(config_.Count));
}

ResultCode Orbik307Driver::ReadParamNames() {
  // Without the counter-name block every counter keeps its default name.
  QByteArray counterNames;
  // A failure here is not passed on: with an empty block NameAt finds nothing, counterName gives
  // an empty string, and the default names survive.
  if (ReadBlock(kCounterNameRegister, counterNames) != ERR_OK) counterNames.clear();
  int cursor = 0;
  auto counterName = [&](int at) {
    return NameAt(counterNames, at * kNameBytes).value_or(QString());
  };

  // The names are collected in a copy, so that a stop request or a failed channel read leaves
  // config_.Names as it was.
  std::array<QString, common::kMaxSlots> names = config_.Names;
  for (int i = 0; i < config_.Count; ++i) {
    if (ctx_.StopRequested) return ERR_OK;
    ShowProgress(i);
    const std::uint8_t code = config_.TypeCodes[i];
    const int group = common::GroupOf(code);
    QString own;
    QString prefix;
    if (const std::optional<ChannelNamePlace> place = ChannelNamePlaceOf(group)) {
      QByteArray block;
      // Code 0x32 has group 3 and channel index 2, so its block is register 769 + 2 = 771, with
      // the name from byte 15.
      const auto channelRegister =
          static_cast<std::uint16_t>(place->firstRegister + common::ChannelIndexOf(code));
      if (const ResultCode rc = ReadBlock(channelRegister, block); rc != ERR_OK) return rc;
      const std::optional<QString> name = NameAt(block, place->offset);
      if (!name) return ERR_BAD_ANSWER;
      own = *name;
    } else if (group == common::kGroupOperatingTime) {
      own = counterName(cursor++);
      prefix = QStringLiteral("Наработка ");
    } else if (group == common::kGroupFlags) {
      // A flag slot takes the name at the cursor without moving it, so it shares the name of the
      // operating-time slot that follows: C0, B0, C0, B0 use names 0, 0, 1, 1. The default names
      // number their counters in the same way.
      own = counterName(cursor);
      prefix = QStringLiteral("Ошибки ");
    } else {
      continue;
    }
    if (!own.isEmpty()) names[i] = prefix + own;
  }
  config_.Names = names;
  for (int i = 0; i < kSlotCount; ++i)
    ctx_.Tables.ParamNames[i] = i < config_.Count ? names[i] : QString();
  return ERR_OK;
}

}  // namespace orbik
