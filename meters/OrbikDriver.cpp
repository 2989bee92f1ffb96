/*
 * Carries out the driver's calls by reading a block from the register the family gives, passing it
 * to a shared decoder and storing the result in the run tables. ReadParamConfig has to succeed
 * before records are read, because config_ tells how many values a record holds and how to decode
 * them. SetArchiveStart writes the position from which archives and journals are then read. The
 * four record and entry calls all go through ReadItem.
 */
#include "meters/OrbikDriver.h"

#include "modbus/ModBus_Drv.h"

namespace orbik {

namespace common = orbikcommon;

// A short answer is a failed read (ERR_BAD_ANSWER): the outputs are left as a failed
// transaction leaves them.

ResultCode OrbikDriver::ReadBlock(std::uint16_t firstRegister, QByteArray& block,
                                  std::uint16_t count) {
  return ctx_.Bus.ReadHoldingRegisters(ctx_.Bus.Settings.MeterAddress, firstRegister, count, block);
}

ResultCode OrbikDriver::Identify() {
  QByteArray block;
  const ResultCode rc = ReadBlock(common::kModelRegister, block);
  return common::IdentifyFrom(rc, block, family_.KnownModels, ctx_.Tables.ModelName);
}

ResultCode OrbikDriver::ReadClock() {
  QByteArray block;
  const ResultCode rc = ReadBlock(family_.ClockRegister, block);
  // Cleared before the result is examined, so that a failed read, a short answer or an exception
  // from the conversion cannot leave an earlier clock in the tables.
  ctx_.Tables.Clock = QDateTime();
  if (rc != ERR_OK) return rc;
  const std::optional<QDateTime> clock = common::ClockFrom(block);
  if (!clock) return ERR_BAD_ANSWER;
  ctx_.Tables.Clock = *clock;
  return ERR_OK;
}

ResultCode OrbikDriver::ReadFactoryNumber() {
  QByteArray block;
  const ResultCode rc = ReadBlock(family_.FactoryRegister, block);
  ctx_.Tables.FactoryNumber.clear();
  if (rc != ERR_OK) return rc;
  const std::optional<QString> number = common::FactoryNumberFrom(block, family_.FactoryFirstByte);
  if (!number) return ERR_BAD_ANSWER;
  ctx_.Tables.FactoryNumber = *number;
  return ERR_OK;
}

ResultCode OrbikDriver::ReadParamConfig() {
  QByteArray block;
  const ResultCode rc = ReadBlock(family_.ConfigRegister, block);
  if (rc != ERR_OK) return rc;
  std::optional<common::SlotConfig> config = common::SlotConfigFrom(block);
  if (!config) return ERR_BAD_ANSWER;
  // The slots are replaced only after the whole block has decoded; on a failure config_ and
  // ParamKinds both keep their former contents and so still match.
  config_ = std::move(*config);
  ctx_.Tables.ParamKinds = config_.Kinds;
  return ERR_OK;
}

ResultCode OrbikDriver::SetArchiveStart(ArchiveKind kind, const QDateTime& start) {
  // The kind serves only for this check: one start register is shared by all archives and journals
  // of a family.
  if (!family_.FirstRegisters[static_cast<int>(kind)]) return ERR_BAD_PARAM;
  const QByteArray position = common::StartPositionBytes(start);
  // The position is four bytes, which makes two registers.
  return ctx_.Bus.WriteMultipleRegisters(ctx_.Bus.Settings.MeterAddress, family_.StartRegister,
                                         static_cast<std::uint16_t>(position.size() / 2), position);
}

ResultCode OrbikDriver::ReadItem(ArchiveKind kind, bool journal, bool following) {
  const std::optional<std::uint16_t> first = family_.FirstRegisters[static_cast<int>(kind)];
  // Both tests come before any request. The first keeps a journal block from being decoded as a
  // record, or the reverse.
  if (IsJournal(kind) != journal || !first) return ERR_BAD_PARAM;
  QByteArray block;
  const ResultCode rc =
      following ? ReadBlock(static_cast<std::uint16_t>(*first + family_.FollowingOffset), block,
                            kFollowingCount)
                : ReadBlock(*first, block);
  if (rc != ERR_OK) return rc;
  // Until a configuration has been read config_.Count is 0, and a record then yields its number
  // and time but no values.
  return journal ? common::DecodeEntry(block, family_.Items, family_.EntryText, ctx_.Tables)
                 : common::DecodeRecord(block, kind, family_.Items, config_, ctx_.Tables);
}

ResultCode OrbikDriver::ReadFirstRecord(ArchiveKind kind) {
  return ReadItem(kind, false, false);
}

ResultCode OrbikDriver::ReadNextRecord(ArchiveKind kind) {
  return ReadItem(kind, false, true);
}

ResultCode OrbikDriver::ReadFirstEntry(ArchiveKind kind) {
  return ReadItem(kind, true, false);
}

ResultCode OrbikDriver::ReadNextEntry(ArchiveKind kind) {
  return ReadItem(kind, true, true);
}

QString OrbikDriver::FlagsToText(std::uint32_t flags) const {
  return common::FlagsText(flags, *family_.FlagNames);
}

}  // namespace orbik
