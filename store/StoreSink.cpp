/*
 * Takes a run's records to the store in two stages: rows of one meter and kind gather in held_,
 * Commit moves them to the waiting_ queue, and Flush writes that queue from the front, one
 * transaction per batch. A store call that fails ends in Failed, which drops the connection and
 * then either gives up for the run or marks the store as away, so that Connected refuses it until
 * the pause has passed. Configurations travel through the same queue and so keep their place among
 * the records. RunEnded makes the last try and resets the state for the next run.
 */
#include "store/StoreSink.h"

#include <algorithm>

namespace orbik {
namespace {

// Records are held at most this many, or this long, so that a crash costs the store little (the
// files keep the rows anyway).
constexpr std::size_t kRowsPerTransaction = 2000;
constexpr int kTransactionMs = 500;
// A store tried again in the middle of a kind holds the meter's line no longer than this when its
// server does not answer at all (libpq's shortest).
constexpr int kRetryConnectS = 2;

// The line break keeps the two parts apart: without it "AB" with "1" and "A" with "B1" would share
// one id.
QString MeterKey(const QString& model, const QString& factoryNumber) {
  return model + u'\n' + factoryNumber;
}

}  // namespace

StoreSink::StoreSink(StoreAddress address, Report report, Clock clock)
    : address_(std::move(address)), report_(std::move(report)), clock_(std::move(clock)) {}

// Rows still held get a last try here. It can call report_, so whatever that callback uses must
// outlive the sink.
StoreSink::~StoreSink() {
  Commit();
}

RecordStore* StoreSink::Connected() {
  if (failed_) return nullptr;
  // An invalid timer counts as a pause that is over, which is how RunEnded forces a try.
  if (away_ && sinceTry_.isValid() && !sinceTry_.hasExpired(retryMs_)) return nullptr;
  if (!store_) {
    store_ = std::make_unique<RecordStore>(address_);
    if (away_) store_->SetConnectTimeout(kRetryConnectS);
  }
  if (!store_->IsOpen() && !store_->Open()) {
    Failed();
    return nullptr;
  }
  return store_.get();
}

RecordStore* StoreSink::Store() {
  return Flush() ? Connected() : nullptr;
}

void StoreSink::Failed() {
  const QString problem = store_ ? store_->Problem() : QString();
  // A connection that failed is made anew.
  store_.reset();
  meters_.clear();
  if (!catchUp_) {
    GiveUp(problem);
    return;
  }
  lastProblem_ = problem;
  sinceTry_.start();
  if (away_) {
    // Failed tries stretch the pause from 500 ms to 1000, 2000, 4000, 8000 and 16000, then to
    // 30000 in place of 32000. Nothing is reported again meanwhile.
    retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
    return;
  }
  away_ = true;
  retryMs_ = kFirstRetryMs;
  caughtUp_ = 0;
  report_(QStringLiteral("Хранилище недоступно, записи остаются в файлах и будут внесены, когда "
                         "оно вернётся: ") +
          problem);
}

void StoreSink::GiveUp(const QString& why) {
  failed_ = true;
  held_ = Batch{};
  waiting_.clear();
  waitingRows_ = 0;
  report_(QStringLiteral("Хранилище не пополняется до конца чтения, записи остаются в файлах "
                         "(orbik-store import внесёт их): ") +
          why);
}

std::optional<qint64> StoreSink::MeterOf(const RunTables& meter, DeviceFamily family) {
  if (const auto known = meters_.constFind(MeterKey(meter.ModelName, meter.FactoryNumber));
      known != meters_.constEnd())
    return *known;
  if (!Store()) return std::nullopt;
  return MeterOf(meter.ModelName, meter.FactoryNumber, family);
}

// WriteBatch calls this from inside Flush, so it asks Connected and not Store, which would start
// Flush again.
std::optional<qint64> StoreSink::MeterOf(const QString& model, const QString& factoryNumber,
                                         DeviceFamily family) {
  const QString key = MeterKey(model, factoryNumber);
  if (const auto known = meters_.constFind(key); known != meters_.constEnd()) return *known;
  RecordStore* store = Connected();
  if (!store) return std::nullopt;
  const std::optional<qint64> id = store->MeterId(model, factoryNumber, family);
  if (!id) {
    Failed();
    return std::nullopt;
  }
  meters_.insert(key, *id);
  return id;
}

bool StoreSink::Write(const std::function<bool(RecordStore&)>& write) {
  RecordStore* store = Connected();
  if (!store) return false;
  if (!store->Begin()) {
    Failed();
    return false;
  }
  if (!write(*store)) {
    // Rollback must come before Failed, which destroys the store this pointer refers to.
    store->Rollback();
    Failed();
    return false;
  }
  if (!store->Commit()) {
    Failed();
    return false;
  }
  return true;
}

bool StoreSink::WriteBatch(const Batch& batch) {
  // The id is found before the transaction begins: a failed lookup destroys the store, which Write
  // would still be using.
  const std::optional<qint64> id = MeterOf(batch.model, batch.factoryNumber, batch.family);
  if (!id) return false;
  return Write([&](RecordStore& store) {
    if (!batch.configuration) return store.PutRows(*id, batch.kind, batch.rows).has_value();
    if (!store.PutConfiguration(*id, batch.day, *batch.configuration)) return false;
    return !batch.reading ||
           store.PutReader(*id, batch.reading->profile, batch.reading->address, batch.day);
  });
}

bool StoreSink::Flush() {
  if (failed_) return false;
  if (waiting_.empty() && !away_) return true;
  // Tried even with nothing to write: a store that failed must show it is back.
  if (!Connected()) return false;
  while (!waiting_.empty()) {
    const std::size_t rows = waiting_.front().rows.size();
    if (!WriteBatch(waiting_.front())) return false;
    // A batch leaves the queue only once written, so after a failure it stays in front and is
    // tried first next time.
    waiting_.pop_front();
    waitingRows_ -= rows;
    if (away_) caughtUp_ += static_cast<qint64>(rows);
  }
  if (away_) {
    away_ = false;
    report_(QStringLiteral("Хранилище снова доступно, в него внесены записи, отложенные без "
                           "него: %1")
                .arg(caughtUp_));
  }
  return true;
}

void StoreSink::Configuration(const RunTables& meter, DeviceFamily family) {
  family_ = family;
  if (failed_) return;
  // Commit goes first, so that records read before this configuration are queued ahead of it.
  Commit();
  Batch batch;
  batch.model = meter.ModelName;
  batch.factoryNumber = meter.FactoryNumber;
  batch.family = family;
  batch.configuration = meter;
  batch.day = clock_().date();
  if (reading_) batch.reading = reading_();
  waiting_.push_back(std::move(batch));
  Flush();
}

void StoreSink::Record(ArchiveKind kind, const RunTables& tables, const RecordPosition& position) {
  if (failed_) return;
  if (!held_.rows.empty() && (held_.model != tables.ModelName ||
                              held_.factoryNumber != tables.FactoryNumber || held_.kind != kind))
    Commit();
  if (held_.rows.empty()) {
    heldSince_.start();
    held_.model = tables.ModelName;
    held_.factoryNumber = tables.FactoryNumber;
    held_.family = family_;
    held_.kind = kind;
  }
  held_.rows.push_back(RecordStore::RowOf(kind, position, tables));
  // The age is looked at only when a record arrives; no timer runs.
  if (held_.rows.size() >= kRowsPerTransaction || heldSince_.hasExpired(kTransactionMs)) Commit();
}

void StoreSink::Commit() {
  if (failed_) return;
  if (!held_.rows.empty()) {
    waitingRows_ += held_.rows.size();
    waiting_.push_back(std::move(held_));
    held_ = Batch{};
  }
  // Exactly 50000 waiting rows are still kept, one more gives up. Configurations have no rows and
  // do not count.
  if (waitingRows_ > kMostRowsKept) {
    GiveUp(QStringLiteral("без него отложено больше %1 записей").arg(kMostRowsKept));
    return;
  }
  Flush();
}

void StoreSink::KindEnded(ArchiveKind /*kind*/) {
  Commit();
}

void StoreSink::RunEnded() {
  // The run's end is the last chance of a store that is away, whatever the pause.
  if (away_) sinceTry_.invalidate();
  Commit();
  if (away_ && !failed_) GiveUp(lastProblem_);
  // Read after the last try and before failed_ is cleared below, or it would be false after every
  // run.
  leftOut_ = failed_;
  // Held for a run only, as the files are: between runs the store is closed.
  store_.reset();
  meters_.clear();
  failed_ = away_ = false;
  retryMs_ = kFirstRetryMs;
  caughtUp_ = 0;
}

}  // namespace orbik
