// The walk through one kind of stored data of a meter: the start position written, the first read,
// then the following reads, each record given to the run once.
//
// A meter moves on to its next record with every following read it carries out, whether or not
// its answer arrives. When the channel was lost while a request of the walk was out, or a
// following read was sent again after an attempt whose answer did not arrive intact, the walk
// cannot know whether the meter moved on unseen: it puts the meter back at the last record it gave
// and reads past what it gave already, so that no record is lost or given twice. The same passing
// over serves a walk that continues what an earlier one collected.
#pragma once

#include <QDateTime>

#include "meters/MeterDriver.h"

namespace orbik {

class TModBusdrv;

// How far a kind has been given: the key of the last record (its time as the rows show it) and
// how many records with that key were given.
struct RecordPosition {
  QDateTime key;
  int count = 0;

  bool IsSet() const { return count > 0; }
  // One more record given, with this key.
  void Add(const QDateTime& next) {
    if (IsSet() && next == key) {
      ++count;
    } else {
      key = next;
      count = 1;
    }
  }
  friend bool operator==(const RecordPosition&, const RecordPosition&) = default;
  // The one further on.
  static const RecordPosition& Later(const RecordPosition& a, const RecordPosition& b) {
    if (!a.IsSet()) return b;
    if (!b.IsSet()) return a;
    return (b.key > a.key || (b.key == a.key && b.count > a.count)) ? b : a;
  }
};

class ArchiveWalk {
 public:
  ArchiveWalk(MeterDriver& driver, const TModBusdrv& bus, const RunTables& tables,
              ArchiveKind kind);

  // Writes the start position and reads the first record or entry at or after it, passing over
  // the records up to `given`, which were given before.
  ResultCode Start(const QDateTime& start, const RecordPosition& given = {});
  // Reads the following record or entry.
  ResultCode Next();

 private:
  struct Exchanges {
    std::uint64_t interrupted = 0;
    std::uint64_t repeated = 0;
  };
  Exchanges Seen() const;
  // Whether the meter may have moved on without the walk seeing the record since `before`: the
  // channel was lost while a request was out, or a following read that got its answer had been
  // sent again.
  bool MovedOnUnseen(const Exchanges& before, ResultCode followingRead) const;

  ResultCode FirstRead();
  ResultCode NextRead();
  // Reads from `start` on, passing over the records given already; `again` when the meter may
  // have moved on unseen meanwhile.
  ResultCode ReadFrom(const QDateTime& start, bool& again);
  // Repeats ReadFrom while the meter may have moved on unseen during it.
  ResultCode Resume();
  bool AlreadyGiven(const QDateTime& key, int& sameKeySeen) const;
  // Notes the record in the tables as given.
  ResultCode Note(ResultCode code);

  MeterDriver& driver_;
  const TModBusdrv& bus_;
  const RunTables& tables_;
  ArchiveKind kind_;
  QDateTime start_;
  RecordPosition given_;
  bool gaveAny_ = false;  // a record was given by this walk
};

}  // namespace orbik
