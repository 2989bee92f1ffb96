#include "meters/Orbik307_drv.h"

#include "meters/Orbik30xBlocks.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"

namespace orbik {

using namespace orbik30x;
namespace common = orbikcommon;

// A short answer is a failed read (ERR_BAD_ANSWER): the outputs are left as a failed
// transaction leaves them.

ResultCode Orbik307Driver::ReadBlock(std::uint16_t firstRegister, QByteArray& block,
                                     std::uint16_t count) {
  return ctx_.Bus.ReadHoldingRegisters(ctx_.Bus.Settings.MeterAddress, firstRegister, count, block);
}

ResultCode Orbik307Driver::Identify() {
  QByteArray block;
  const ResultCode rc = ReadBlock(common::kModelRegister, block);
  return common::IdentifyFrom(rc, block, kKnownModels, ctx_.Tables.ModelName);
}

ResultCode Orbik307Driver::ReadClock() {
  QByteArray block;
  const ResultCode rc = ReadBlock(kClockRegister, block);
  ctx_.Tables.Clock = QDateTime();
  if (rc != ERR_OK) return rc;
  const std::optional<QDateTime> clock = common::ClockFrom(block);
  if (!clock) return ERR_BAD_ANSWER;
  ctx_.Tables.Clock = *clock;
  return ERR_OK;
}

ResultCode Orbik307Driver::ReadFactoryNumber() {
  QByteArray block;
  const ResultCode rc = ReadBlock(kFactoryRegister, block);
  ctx_.Tables.FactoryNumber.clear();
  if (rc != ERR_OK) return rc;
  const std::optional<QString> number = FactoryNumberFrom(block);
  if (!number) return ERR_BAD_ANSWER;
  ctx_.Tables.FactoryNumber = *number;
  return ERR_OK;
}

ResultCode Orbik307Driver::ReadParamConfig() {
  QByteArray block;
  const ResultCode rc = ReadBlock(kConfigRegister, block);
  if (rc != ERR_OK) return rc;
  std::optional<common::SlotConfig> config = common::SlotConfigFrom(block);
  if (!config) return ERR_BAD_ANSWER;
  config_ = std::move(*config);
  ctx_.Tables.ParamKinds = config_.Kinds;
  return ERR_OK;
}

void Orbik307Driver::ShowProgress(int slot) const {
  if (LogPane* pane = ctx_.Log.Pane())
    pane->ReplaceLastLine(QStringLiteral("------> %1 из %2").arg(slot + 1).arg(config_.Count));
}

ResultCode Orbik307Driver::ReadParamNames() {
  // Without the counter-name block every counter keeps its default name.
  QByteArray counterNames;
  if (ReadBlock(kCounterNameRegister, counterNames) != ERR_OK) counterNames.clear();
  int cursor = 0;
  auto counterName = [&](int at) {
    return NameAt(counterNames, at * kNameBytes).value_or(QString());
  };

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

ResultCode Orbik307Driver::SetArchiveStart(ArchiveKind, const QDateTime& start) {
  const QByteArray position = common::StartPositionBytes(start);
  return ctx_.Bus.WriteMultipleRegisters(ctx_.Bus.Settings.MeterAddress, kStartRegister,
                                         static_cast<std::uint16_t>(position.size() / 2), position);
}

ResultCode Orbik307Driver::ReadRecord(ArchiveKind kind, std::uint16_t firstRegister,
                                      std::uint16_t count) {
  if (IsJournal(kind)) return ERR_BAD_PARAM;
  QByteArray block;
  if (const ResultCode rc = ReadBlock(firstRegister, block, count); rc != ERR_OK) return rc;
  return DecodeRecord(block, kind, config_, ctx_.Tables);
}

ResultCode Orbik307Driver::ReadEntry(ArchiveKind kind, std::uint16_t firstRegister,
                                     std::uint16_t count) {
  if (!IsJournal(kind)) return ERR_BAD_PARAM;
  QByteArray block;
  if (const ResultCode rc = ReadBlock(firstRegister, block, count); rc != ERR_OK) return rc;
  return DecodeEntry(block, ctx_.Tables);
}

ResultCode Orbik307Driver::ReadFirstRecord(ArchiveKind kind) {
  return ReadRecord(kind, FirstRegisterOf(kind), kBlockCount);
}

ResultCode Orbik307Driver::ReadNextRecord(ArchiveKind kind) {
  return ReadRecord(kind, FollowingRegisterOf(kind), kFollowingCount);
}

ResultCode Orbik307Driver::ReadFirstEntry(ArchiveKind kind) {
  return ReadEntry(kind, FirstRegisterOf(kind), kBlockCount);
}

ResultCode Orbik307Driver::ReadNextEntry(ArchiveKind kind) {
  return ReadEntry(kind, FollowingRegisterOf(kind), kFollowingCount);
}

QString Orbik307Driver::FlagsToText(std::uint32_t flags) const {
  return common::FlagsText(flags, FlagNames30x());
}

}  // namespace orbik
