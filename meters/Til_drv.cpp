/*
 * Sends the requests behind the driver's operations over the context's bus, passes the answer
 * bytes to the decoders in til and stores the results in the context's tables. ReadParamConfig
 * must run before ReadParamNames and the record reads, because names_ decides which slots of a
 * record are decoded. SetArchiveStart comes next: it sets kind_ and makes the block register
 * answer with records. The name command makes the same register answer with names, so after
 * reading the configuration again the archive must be selected again.
 */
#include "meters/Til_drv.h"

#include "meters/TilBlocks.h"
#include "modbus/ModBus_Drv.h"

namespace orbik {

ResultCode TilDriver::ReadInput(std::uint16_t firstRegister, std::uint16_t count,
                                QByteArray& data) {
  return ctx_.Bus.ReadInputRegisters(ctx_.Bus.Settings.MeterAddress, firstRegister, count, data);
}

ResultCode TilDriver::Write(std::uint16_t firstRegister, const QByteArray& data) {
  // Two bytes make a register: the 14-byte archive command counts as 7 registers, the 2-byte name
  // command as 1.
  return ctx_.Bus.WriteMultipleRegisters(ctx_.Bus.Settings.MeterAddress, firstRegister,
                                         static_cast<std::uint16_t>(data.size() / 2), data);
}

// A short answer is a failed read: the outputs are left as a failed transaction leaves them.

ResultCode TilDriver::Identify() {
  QByteArray data;
  const ResultCode rc = ReadInput(til::kModelRegister, til::kModelCount, data);
  const std::optional<QString> name = rc == ERR_OK ? til::ModelNameFrom(data) : std::nullopt;
  ctx_.Tables.ModelName = name.value_or(til::UnknownModelName());
  if (rc != ERR_OK) return rc;
  return name ? ERR_OK : ERR_BAD_ANSWER;
}

ResultCode TilDriver::ReadClock() {
  QByteArray data;
  const ResultCode rc = ReadInput(til::kClockRegister, til::kClockCount, data);
  // Emptied before the result is looked at, so neither a failed read nor a ClockFrom that throws
  // leaves an older clock in the tables.
  ctx_.Tables.Clock = QDateTime();
  if (rc != ERR_OK) return rc;
  const std::optional<QDateTime> clock = til::ClockFrom(data);
  if (!clock) return ERR_BAD_ANSWER;
  ctx_.Tables.Clock = *clock;
  return ERR_OK;
}

ResultCode TilDriver::ReadFactoryNumber() {
  QByteArray data;
  const ResultCode rc = ReadInput(til::kFactoryRegister, til::kFactoryCount, data);
  ctx_.Tables.FactoryNumber.clear();
  if (rc != ERR_OK) return rc;
  const std::optional<QString> number = til::FactoryNumberFrom(data);
  if (!number) return ERR_BAD_ANSWER;
  ctx_.Tables.FactoryNumber = *number;
  return ERR_OK;
}

ResultCode TilDriver::ReadParamConfig() {
  QByteArray select(2, '\0');
  select[1] = static_cast<char>(til::kNameCommand);
  ResultCode rc = Write(til::kNameCommandRegister, select);
  if (rc != ERR_OK) return rc;
  QByteArray block;
  rc = ReadInput(til::kBlockRegister, til::kBlockCount, block);
  if (rc != ERR_OK) return rc;
  const std::optional<til::SlotConfig> config = til::SlotConfigFrom(block);
  if (!config) return ERR_BAD_ANSWER;
  // Kinds and names are replaced only after the whole block is decoded, so a failure leaves both
  // as they were.
  ctx_.Tables.ParamKinds = config->Kinds;
  names_ = config->Names;
  return ERR_OK;
}

ResultCode TilDriver::ReadParamNames() {
  ctx_.Tables.ParamNames = names_;
  return ERR_OK;
}

ResultCode TilDriver::SetArchiveStart(ArchiveKind kind, const QDateTime& start) {
  const std::optional<QByteArray> command = til::ArchiveCommandFor(kind, start);
  if (!command) return ERR_BAD_PARAM;
  kind_ = kind;
  return Write(til::kCommandRegister, *command);
}

ResultCode TilDriver::ReadRecord() {
  QByteArray block;
  const ResultCode rc = ReadInput(til::kBlockRegister, til::kBlockCount, block);
  if (rc != ERR_OK) return rc;
  // ERR_OK also covers a meter with no record to give: the caller tells by RecordNumber being
  // NO_RECORD.
  return til::DecodeRecord(block, kind_, names_, ctx_.Tables);
}

ResultCode TilDriver::ReadFirstRecord(ArchiveKind) {
  return ReadRecord();
}

ResultCode TilDriver::ReadNextRecord(ArchiveKind) {
  return ReadRecord();
}

ResultCode TilDriver::ReadFirstEntry(ArchiveKind) {
  return ERR_BAD_PARAM;
}

ResultCode TilDriver::ReadNextEntry(ArchiveKind) {
  return ERR_BAD_PARAM;
}

QString TilDriver::FlagsToText(std::uint32_t flags) const {
  return til::FlagWordText(flags);
}

}  // namespace orbik
