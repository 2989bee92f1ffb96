#include "store/StoreSink.h"

namespace orbik {
namespace {

// Records are held at most this many, or this long, so that a crash costs the store little (the
// files keep the rows anyway).
constexpr std::size_t kRowsPerTransaction = 2000;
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
  held_.clear();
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

bool StoreSink::Write(const std::function<bool(RecordStore&)>& write) {
  RecordStore* store = Store();
  if (!store) return false;
  if (!store->Begin()) {
    Failed();
    return false;
  }
  if (!write(*store)) {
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

void StoreSink::Configuration(const RunTables& meter, DeviceFamily family) {
  family_ = family;
  const std::optional<qint64> id = MeterOf(meter, family);
  if (!id) return;
  const QDate day = clock_().date();
  Write([&](RecordStore& store) {
    if (!store.PutConfiguration(*id, day, meter)) return false;
    if (!reading_) return true;
    const Reading reading = reading_();
    return store.PutReader(*id, reading.profile, reading.address, day);
  });
}

void StoreSink::Record(ArchiveKind kind, const RunTables& tables, const RecordPosition& position) {
  const std::optional<qint64> id = MeterOf(tables, family_);
  if (!id) return;
  if (!held_.empty() && (heldMeter_ != *id || heldKind_ != kind)) Commit();
  if (held_.empty()) heldSince_.start();
  heldMeter_ = *id;
  heldKind_ = kind;
  held_.push_back(RecordStore::RowOf(kind, position, tables));
  if (held_.size() >= kRowsPerTransaction || heldSince_.hasExpired(kTransactionMs)) Commit();
}

void StoreSink::Commit() {
  if (held_.empty()) return;
  const std::vector<RecordStore::Row> rows = std::move(held_);
  held_.clear();
  Write([&](RecordStore& store) { return store.PutRows(heldMeter_, heldKind_, rows).has_value(); });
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
