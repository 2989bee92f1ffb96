// The run's records into the store, beside the files: held, and written in one short transaction
// of many rows at every kind's end, at the run's end, and when they have grown many or old; the
// store is locked for writing only while they are written, so that runs writing to the same SQLite
// file at once hardly wait for each other.
//
// A store that cannot be reached or written is told once through `report`. By default it is then
// left alone until the next run: the files keep every row, and orbik-store import fills the store
// from them later. A sink that catches up (a collection's) keeps what the store did not get, tries
// the store again after a growing pause, and writes what it kept once the store is back, saying
// so; beyond a bound of records kept, or when the store is still away at the run's end, it gives
// up for the run as the other sink does.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/RecordSink.h"
#include "store/RecordStore.h"

namespace orbik {

class StoreSink : public RecordSink {
 public:
  using Report = std::function<void(const QString&)>;
  using Clock = std::function<QDateTime()>;
  // Who reads the meter now: the profile (empty for the window's own settings) and the address.
  struct Reading {
    QString profile;
    int address = 0;
  };
  using ReadingOf = std::function<Reading()>;

  // The pauses before the store is tried again, doubled after each try that fails; and the most
  // records kept for it meanwhile.
  static constexpr int kFirstRetryMs = 500;
  static constexpr int kLongestRetryMs = 30000;
  static constexpr std::size_t kMostRowsKept = 50000;

  StoreSink(StoreAddress address, Report report, Clock clock = &QDateTime::currentDateTime);
  ~StoreSink() override;

  // Each meter's configuration notes, from then on, who read it.
  void SetReading(ReadingOf reading) { reading_ = std::move(reading); }
  // From then on, a store that fails is tried again later and gets what it missed.
  void CatchUpAfterOutages() { catchUp_ = true; }

  void Configuration(const RunTables& meter, DeviceFamily family) override;
  void Record(ArchiveKind kind, const RunTables& tables, const RecordPosition& position) override;
  void KindEnded(ArchiveKind kind) override;
  void RunEnded() override;

  // The store, open and holding every record handed to the sink, when it can be used now; null
  // while it is away.
  RecordStore* Store();
  // The meter's id in the store, when the store can be used.
  std::optional<qint64> MeterOf(const RunTables& meter, DeviceFamily family);
  // Whether records of the run that ended last did not get into the store (the files have them).
  bool LeftRecordsOut() const { return leftOut_; }

 private:
  // What the store is to get, in order: a meter's configuration with who read it, or records of
  // one meter and kind.
  struct Batch {
    QString model;
    QString factoryNumber;
    DeviceFamily family = DeviceFamily::Orbik30x;
    std::optional<RunTables> configuration;
    QDate day;
    std::optional<Reading> reading;
    ArchiveKind kind = ArchiveKind::Hourly;
    std::vector<RecordStore::Row> rows;
  };

  // The store open, unless it failed for the run or it is not yet time to try it again.
  RecordStore* Connected();
  std::optional<qint64> MeterOf(const QString& model, const QString& factoryNumber,
                                DeviceFamily family);
  // `write` in a transaction of its own; false, the store told as failed, when it failed.
  bool Write(const std::function<bool(RecordStore&)>& write);
  // Hands the records held on, and writes what the store has not yet got.
  void Commit();
  // The batches waiting written, as long as the store takes them; true when none waits.
  bool Flush();
  bool WriteBatch(const Batch& batch);
  void Failed();
  // Gives up on the store for the rest of the run: the files keep what it did not get.
  void GiveUp(const QString& why);

  StoreAddress address_;
  Report report_;
  Clock clock_;
  ReadingOf reading_;
  bool catchUp_ = false;
  std::unique_ptr<RecordStore> store_;
  bool failed_ = false;  // given up on for the rest of this run
  bool away_ = false;    // failed, to be tried again
  bool leftOut_ = false;
  QString lastProblem_;  // of the last try while away
  QElapsedTimer sinceTry_;
  int retryMs_ = kFirstRetryMs;
  qint64 caughtUp_ = 0;  // records written since the store came back
  // Records not yet handed on, of one meter and kind, held since heldSince_.
  Batch held_;
  QElapsedTimer heldSince_;
  // Handed on but not yet written: only while the store is away.
  std::deque<Batch> waiting_;
  std::size_t waitingRows_ = 0;
  DeviceFamily family_ = DeviceFamily::Orbik30x;
  QHash<QString, qint64> meters_;
};

}  // namespace orbik
