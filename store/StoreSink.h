// The run's records into the store, beside the files: in transactions of many rows, committed at
// every kind's end, at the run's end, and when a transaction has grown large or old. A store that
// cannot be reached or written is told once per run through `report` and then left alone until the
// next run: the files keep every row, and orbik-store import fills the store from them later.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <functional>
#include <memory>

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

  StoreSink(StoreAddress address, Report report, Clock clock = &QDateTime::currentDateTime);
  ~StoreSink() override;

  // Each meter's configuration notes, from then on, who read it.
  void SetReading(ReadingOf reading) { reading_ = std::move(reading); }

  void Configuration(const RunTables& meter, DeviceFamily family) override;
  void Record(ArchiveKind kind, const RunTables& tables, const RecordPosition& position) override;
  void KindEnded(ArchiveKind kind) override;
  void RunEnded() override;

  // The store, open, when it can be used now; null after a failure of this run.
  RecordStore* Store();
  // The meter's id in the store, when the store can be used.
  std::optional<qint64> MeterOf(const RunTables& meter, DeviceFamily family);

 private:
  bool InTransaction();
  void Commit();
  void Failed();

  StoreAddress address_;
  Report report_;
  Clock clock_;
  ReadingOf reading_;
  std::unique_ptr<RecordStore> store_;
  bool failed_ = false;  // for the rest of this run
  bool inTransaction_ = false;
  int uncommitted_ = 0;
  QElapsedTimer transactionAge_;
  DeviceFamily family_ = DeviceFamily::Orbik30x;
  QHash<QString, qint64> meters_;
};

}  // namespace orbik
