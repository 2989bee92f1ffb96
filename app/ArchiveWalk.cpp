#include "app/ArchiveWalk.h"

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

ResultCode ArchiveWalk::Start(const QDateTime& start) {
  start_ = start;
  return Resume();
}

ResultCode ArchiveWalk::Next() {
  const std::uint64_t interrupted = bus_.InterruptedExchanges();
  const ResultCode code = NextRead();
  if (bus_.InterruptedExchanges() == interrupted) return Given(code);
  return Resume();
}

ResultCode ArchiveWalk::Resume() {
  ResultCode code = ERR_OK;
  for (int round = 0; round < kMaxResumes; ++round) {
    const std::uint64_t interrupted = bus_.InterruptedExchanges();
    code = ReadFrom(given_ == 0 ? start_ : lastTime_);
    if (bus_.InterruptedExchanges() == interrupted) return Given(code);
  }
  return code != ERR_OK ? code : bus_.LastFailure();
}

ResultCode ArchiveWalk::ReadFrom(const QDateTime& start) {
  if (const ResultCode code = driver_.SetArchiveStart(kind_, start)) return code;
  ResultCode code = FirstRead();
  int sameTimeSeen = 0;
  while (code == ERR_OK && tables_.RecordNumber != NO_RECORD &&
         AlreadyGiven(tables_.RecordTime, sameTimeSeen))
    code = NextRead();
  return code;
}

bool ArchiveWalk::AlreadyGiven(const QDateTime& time, int& sameTimeSeen) const {
  if (given_ == 0) return false;
  if (time < lastTime_) return true;
  return time == lastTime_ && sameTimeSeen++ < sameTimeCount_;
}

ResultCode ArchiveWalk::Given(ResultCode code) {
  if (code != ERR_OK || tables_.RecordNumber == NO_RECORD) return code;
  ++given_;
  if (tables_.RecordTime == lastTime_) {
    ++sameTimeCount_;
  } else {
    lastTime_ = tables_.RecordTime;
    sameTimeCount_ = 1;
  }
  return code;
}

}  // namespace orbik
