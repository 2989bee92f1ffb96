#include "store/StoreSink.h"

namespace orbik {
namespace {

// A transaction holds at most this many rows, or is this old, so that a crash costs the store
// little (the files keep the rows anyway) and other runs writing to the same SQLite file wait
// briefly.
constexpr int kRowsPerTransaction = 2000;
constexpr int kTransactionMs = 500;

QString MeterKey(const QString& model, const QString& factoryNumber) {
  return model + u'\n' + factoryNumber;
}

}  // namespace

StoreSink::StoreSink(StoreAddress address, Report report, Clock clock)
    : address_(std::move(address)), report_(std::move(report)), clock_(std::move(clock)) {}

StoreSink::~StoreSink() {
  Commit();
}

RecordStore* StoreSink::Store() {
  if (failed_) return nullptr;
  if (!store_) store_ = std::make_unique<RecordStore>(address_);
  if (!store_->IsOpen() && !store_->Open()) {
    Failed();
    return nullptr;
  }
  return store_.get();
}

void StoreSink::Failed() {
  failed_ = true;
  if (store_ && inTransaction_) store_->Rollback();
  inTransaction_ = false;
  uncommitted_ = 0;
  report_(QStringLiteral("Хранилище не пополняется до конца чтения, записи остаются в файлах "
                         "(orbik-store import внесёт их): ") +
          (store_ ? store_->Problem() : QString()));
  // A connection that failed is made anew by the next run.
  store_.reset();
  meters_.clear();
}

std::optional<qint64> StoreSink::MeterOf(const RunTables& meter, DeviceFamily family) {
  const QString key = MeterKey(meter.ModelName, meter.FactoryNumber);
  if (const auto known = meters_.constFind(key); known != meters_.constEnd()) return *known;
  RecordStore* store = Store();
  if (!store) return std::nullopt;
  const std::optional<qint64> id = store->MeterId(meter.ModelName, meter.FactoryNumber, family);
  if (!id) {
    Failed();
    return std::nullopt;
  }
  meters_.insert(key, *id);
  return id;
}

bool StoreSink::InTransaction() {
  if (inTransaction_) return true;
  RecordStore* store = Store();
  if (!store) return false;
  if (!store->Begin()) {
    Failed();
    return false;
  }
  inTransaction_ = true;
  transactionAge_.start();
  return true;
}

void StoreSink::Configuration(const RunTables& meter, DeviceFamily family) {
  family_ = family;
  if (!InTransaction()) return;
  const std::optional<qint64> id = MeterOf(meter, family);
  if (!id) return;
  if (!store_->PutConfiguration(*id, clock_().date(), meter)) {
    Failed();
    return;
  }
  if (!reading_) return;
  const Reading reading = reading_();
  if (!store_->PutReader(*id, reading.profile, reading.address, clock_().date())) Failed();
}

void StoreSink::Record(ArchiveKind kind, const RunTables& tables, const RecordPosition& position) {
  if (!InTransaction()) return;
  const std::optional<qint64> id = MeterOf(tables, family_);
  if (!id) return;
  if (store_->PutRecord(*id, kind, position, tables) == RecordStore::Put::Failed) {
    Failed();
    return;
  }
  if (++uncommitted_ >= kRowsPerTransaction || transactionAge_.hasExpired(kTransactionMs)) Commit();
}

void StoreSink::Commit() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  uncommitted_ = 0;
  if (!store_->Commit()) Failed();
}

void StoreSink::KindEnded(ArchiveKind /*kind*/) {
  Commit();
}

void StoreSink::RunEnded() {
  Commit();
  // Held for a run only, as the files are: between runs the store is closed.
  store_.reset();
  meters_.clear();
  failed_ = false;
}

}  // namespace orbik
