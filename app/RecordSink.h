// Where a reading run hands every record beside its file row: the store. The files stay the first
// record: a sink never ends a run and never costs a row. The window's runs and the collector's
// use the plain sink until they are given one, which keeps nothing.
#pragma once

#include "app/ArchiveWalk.h"
#include "meters/MeterDriver.h"

namespace orbik {

class RecordSink {
 public:
  virtual ~RecordSink() = default;

  // The meter's configuration file has been written from `meter`.
  virtual void Configuration(const RunTables& /*meter*/, DeviceFamily /*family*/) {}
  // The row of the record or entry in `tables` has been written; `position` is its key and its
  // count among the records of that key.
  virtual void Record(ArchiveKind /*kind*/, const RunTables& /*tables*/,
                      const RecordPosition& /*position*/) {}
  // The kind's file has been closed, however the kind ended; and the run's end.
  virtual void KindEnded(ArchiveKind /*kind*/) {}
  virtual void RunEnded() {}
};

}  // namespace orbik
