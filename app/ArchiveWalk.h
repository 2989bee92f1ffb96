// The walk through one kind of stored data of a meter: the start position written, the first read,
// then the following reads, each record given to the run once.
//
// A meter moves on to its next record with every read, and keeps its position across a lost
// connection only as far as the lost request let it. When the channel was lost while a request of
// the walk was out, the walk cannot know whether the meter carried it out: it puts the meter back
// at the last record it gave and reads past what it gave already, so that no record is lost or
// given twice.
#pragma once

#include <QDateTime>

#include "meters/MeterDriver.h"

namespace orbik {

class TModBusdrv;

class ArchiveWalk {
 public:
  ArchiveWalk(MeterDriver& driver, const TModBusdrv& bus, const RunTables& tables,
              ArchiveKind kind);

  // Writes the start position and reads the first record or entry at or after it.
  ResultCode Start(const QDateTime& start);
  // Reads the following record or entry.
  ResultCode Next();

 private:
  ResultCode FirstRead();
  ResultCode NextRead();
  // Reads from `start` on, passing over the records already given.
  ResultCode ReadFrom(const QDateTime& start);
  // Repeats ReadFrom while the channel is lost during it.
  ResultCode Resume();
  bool AlreadyGiven(const QDateTime& time, int& sameTimeSeen) const;
  // Notes the record in the tables as given to the run.
  ResultCode Given(ResultCode code);

  MeterDriver& driver_;
  const TModBusdrv& bus_;
  const RunTables& tables_;
  ArchiveKind kind_;
  QDateTime start_;
  int given_ = 0;
  QDateTime lastTime_;     // the time of the last record given
  int sameTimeCount_ = 0;  // how many records given carry that time
};

}  // namespace orbik
