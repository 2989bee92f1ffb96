#include "app/ArchiveWalk.h"

#include "app/KindTexts.h"
#include "modbus/ModBus_Drv.h"

namespace orbik {
namespace {

// Walks put back this many times in a row give up with the channel's failure: a channel that
// loses every request cannot carry the archive.
constexpr int kMaxResumes = 5;

}  // namespace

ArchiveWalk::ArchiveWalk(MeterDriver& driver, const TModBusdrv& bus, const RunTables& tables,
                         ArchiveKind kind)
    : driver_(driver), bus_(bus), tables_(tables), kind_(kind) {}

ResultCode ArchiveWalk::FirstRead() {
  return IsJournal(kind_) ? driver_.ReadFirstEntry(kind_) : driver_.ReadFirstRecord(kind_);
}

ResultCode ArchiveWalk::NextRead() {
  return IsJournal(kind_) ? driver_.ReadNextEntry(kind_) : driver_.ReadNextRecord(kind_);
}

ResultCode ArchiveWalk::Start(const QDateTime& start, const RecordPosition& given) {
  start_ = start;
  given_ = given;
  return Resume();
}

ResultCode ArchiveWalk::Next() {
  const std::uint64_t interrupted = bus_.InterruptedExchanges();
  const ResultCode code = NextRead();
  if (bus_.InterruptedExchanges() == interrupted) return Note(code);
  return Resume();
}

ResultCode ArchiveWalk::Resume() {
  ResultCode code = ERR_OK;
  for (int round = 0; round < kMaxResumes; ++round) {
    const std::uint64_t interrupted = bus_.InterruptedExchanges();
    code = ReadFrom(gaveAny_ ? given_.key : start_);
    if (bus_.InterruptedExchanges() == interrupted) return Note(code);
  }
  return code != ERR_OK ? code : bus_.LastFailure();
}

ResultCode ArchiveWalk::ReadFrom(const QDateTime& start) {
  if (const ResultCode code = driver_.SetArchiveStart(kind_, start)) return code;
  ResultCode code = FirstRead();
  int sameKeySeen = 0;
  while (code == ERR_OK && tables_.RecordNumber != NO_RECORD &&
         AlreadyGiven(RecordKey(kind_, tables_.RecordTime), sameKeySeen))
    code = NextRead();
  return code;
}

bool ArchiveWalk::AlreadyGiven(const QDateTime& key, int& sameKeySeen) const {
  if (!given_.IsSet()) return false;
  if (key < given_.key) return true;
  return key == given_.key && sameKeySeen++ < given_.count;
}

ResultCode ArchiveWalk::Note(ResultCode code) {
  if (code != ERR_OK || tables_.RecordNumber == NO_RECORD) return code;
  gaveAny_ = true;
  given_.Add(RecordKey(kind_, tables_.RecordTime));
  return code;
}

}  // namespace orbik
