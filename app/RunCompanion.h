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
  // Whether a run whose channel another one uses waits for it; otherwise it says so and ends.
  virtual bool WaitsForBusyChannel() const { return false; }
  // Whether today's file of a kind is continued when its header lines are the same, the records
  // its rows hold passed over; otherwise it is kept as a numbered copy, as in the window.
  virtual bool ContinuesTodaysFiles() const { return false; }

  // The address list is read: this many meters follow, in its order.
  virtual void MetersToRead(int /*count*/) {}
  // The channel did not open (the port, the gateway's connection): the run ends.
  virtual void ChannelNotOpened() {}
  virtual void MeterStarted(std::uint8_t /*address*/) {}
  // The model name and factory number are known.
  virtual void MeterIdentified(const RunTables& /*meter*/) {}
  // A file of the meter was made: its configuration or a kind's, at `path`.
  virtual void FileMade(const QString& /*path*/) {}
  // A kind's file is open; `passedOver` is how far its records were written before (by earlier
  // collections, or in the file continued), which the walk passes over.
  virtual void KindStarted(ArchiveKind /*kind*/, const RecordPosition& /*passedOver*/) {}
  // The kind has records: its rows go to the file `fileName` from here on, the first one next.
  virtual void RowsBegin(ArchiveKind /*kind*/, const QString& /*fileName*/) {}
  // A row of the record with `key` was written, `rows` so far. True when the rows written so far
  // are to be made durable now: RowsOnDisk follows once they are.
  virtual bool RowWritten(ArchiveKind /*kind*/, int /*rows*/, const QDateTime& /*key*/) {
    return false;
  }
  // Every row written of the kind so far is on the disk and survives a power cut.
  virtual void RowsOnDisk(ArchiveKind /*kind*/) {}
  // However the kind ended: `rows` written by this run, `complete` when the meter said it had no
  // more records. Rows that RowsOnDisk did not confirm may be lost.
  virtual void KindEnded(ArchiveKind /*kind*/, int /*rows*/, bool /*complete*/) {}
};

}  // namespace orbik
