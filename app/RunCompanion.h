// What goes with a reading run that nobody watches, the collection of saved profiles from the
// command line: limits that a window's run does not have, where each kind starts, and what the run
// did, for the progress, the summary and the record of what has been collected. The window's runs
// go with the plain companion, which changes nothing.
#pragma once

#include <QDateTime>
#include <cstdint>

#include "app/ArchiveWalk.h"
#include "meters/MeterDriver.h"

namespace orbik {

class RunCompanion {
 public:
  virtual ~RunCompanion() = default;

  // A kind ends after this many records even when the meter never says it has no more; 0: none.
  virtual int MaxRecordsPerKind() const { return 0; }
  // The modem's wait for "CONNECT" ends after this long; 0: only a stop ends it.
  virtual int ModemConnectTimeoutMs() const { return 0; }

  // Where a kind of the meter in `meter` starts, and how far it has been collected already: the
  // walk passes over those records. `start` is the run's own start.
  struct KindStart {
    QDateTime start;
    RecordPosition collected;
  };
  virtual KindStart StartOf(const RunTables& /*meter*/, ArchiveKind /*kind*/,
                            const QDateTime& start) {
    return {start, {}};
  }
  // Whether today's file of a kind is continued when its header lines are the same, the records
  // its rows hold passed over; otherwise it is kept as a numbered copy, as in the window.
  virtual bool ContinuesTodaysFiles() const { return false; }

  virtual void MeterStarted(std::uint8_t /*address*/) {}
  // The model name and factory number are known.
  virtual void MeterIdentified(const RunTables& /*meter*/) {}
  virtual void KindStarted(ArchiveKind /*kind*/) {}
  virtual void RowWritten(ArchiveKind /*kind*/, int /*rows*/) {}
  // However the kind ended: `rows` written by this run, `written` the last record of the file,
  // `complete` when the meter said it had no more records.
  virtual void KindEnded(ArchiveKind /*kind*/, int /*rows*/, const RecordPosition& /*written*/,
                         bool /*complete*/) {}
};

}  // namespace orbik
