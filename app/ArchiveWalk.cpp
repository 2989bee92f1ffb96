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

ArchiveWalk::Exchanges ArchiveWalk::Seen() const {
  return {bus_.InterruptedExchanges(), bus_.RepeatedExchanges()};
}

bool ArchiveWalk::MovedOnUnseen(const Exchanges& before, ResultCode followingRead) const {
  // A read that failed in the end while the walk was being put back ends the kind: putting it
  // back once more would ask the same failing meter again.
  return bus_.InterruptedExchanges() != before.interrupted ||
         (followingRead == ERR_OK && bus_.RepeatedExchanges() != before.repeated);
}

ResultCode ArchiveWalk::Next() {
  const Exchanges before = Seen();
  const ResultCode code = NextRead();
  // A following read sent again has moved the meter on, whether or not an answer came in the end.
  if (!MovedOnUnseen(before, ERR_OK)) return Note(code);
  return Resume();
}

ResultCode ArchiveWalk::Resume() {
  ResultCode code = ERR_OK;
  for (int round = 0; round < kMaxResumes; ++round) {
    bool again = false;
    code = ReadFrom(gaveAny_ ? given_.key : start_, again);
    if (!again) return Note(code);
  }
  if (code != ERR_OK) return code;
  const ResultCode failure = bus_.LastFailure();
  return failure != ERR_OK ? failure : ERR_NO_ANSWER;
}

ResultCode ArchiveWalk::ReadFrom(const QDateTime& start, bool& again) {
  const std::uint64_t interrupted = bus_.InterruptedExchanges();
  ResultCode code = driver_.SetArchiveStart(kind_, start);
  again = bus_.InterruptedExchanges() != interrupted;
  if (code == ERR_OK && !again) {
    // The start written may be repeated, and so may a first read that does not move the meter.
    const Exchanges before = Seen();
    code = FirstRead();
    again = driver_.FirstReadMovesOn() ? MovedOnUnseen(before, code)
                                       : bus_.InterruptedExchanges() != before.interrupted;
  }
  int sameKeySeen = 0;
  while (!again && code == ERR_OK && tables_.RecordNumber != NO_RECORD &&
         AlreadyGiven(RecordKey(kind_, tables_.RecordTime), sameKeySeen)) {
    const Exchanges before = Seen();
    code = NextRead();
    again = MovedOnUnseen(before, code);
  }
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
