#include "collect/ProfileJob.h"

#include <QTimer>

#include "app/KindTexts.h"
#include "app/MeterText.h"
#include "app/ReadingRun.h"
#include "collect/CollectionState.h"
#include "collect/ProfileRunHost.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"
#include "store/StoreSink.h"

namespace orbik {
namespace {

// A meter that never says it has no more records must not hold a night's collection.
constexpr int kMaxRecordsPerKind = 20000;
// How often a running profile looks whether it is asked to stop.
constexpr int kStopLookMs = 100;
// A kind never collected starts this many days back when no --from date is given.
constexpr int kDefaultDaysBack = 31;

}  // namespace

ProfileJob::ProfileJob(QString name, Profile profile, const CollectShared& shared)
    : name_(std::move(name)), profile_(std::move(profile)), shared_(shared) {}

ProfileResult ProfileJob::Run(const std::atomic<bool>& stop) {
  result_ = ProfileResult{name_, true, {}, {}};
  meterIndex_ = kindIndex_ = -1;
  ChannelLog log(shared_.programFolder);
  log.NameFolderInEachDay();
  log.SetTag(name_);
  if (shared_.logFile) log.ShareFile(*shared_.logFile);
  log_ = &log;
  TModBusdrv bus(log);
  bus.Settings.EchoMode = profile_.cbEcho;  // as the window's "M-Bus" once the profile is loaded
  ReadingRun run(bus, log, *this, shared_.programFolder);
  run.SetCompanion(*this);
  std::optional<StoreSink> sink;
  if (shared_.store) {
    sink.emplace(*shared_.store, [this](const QString& text) {
      if (log_) log_->Write(text);
      if (shared_.event) shared_.event(name_, text);
    });
    run.SetRecordSink(*sink);
    sink_ = &*sink;
  }
  // A stop is looked at while the run waits, as the window's "Прервать" is.
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, [&run, &stop] {
    if (stop) run.StopRequested = true;
  });
  stopWatch.start(kStopLookMs);
  const QDate first =
      shared_.options.from.value_or(QDate::currentDate().addDays(-kDefaultDaysBack));
  const ProfileRunHost host(profile_, shared_.showLog, QDateTime(first, kStartTimeOfDay));
  Status(QString());
  run.DoDevice(host);
  log_ = nullptr;
  sink_ = nullptr;
  return result_;
}

QDateTime ProfileJob::StartAfter(ArchiveKind kind, const QDateTime& key) {
  const QDate day = key.date();
  switch (kind) {
    case ArchiveKind::Hourly:
      return key.addSecs(3600);
    case ArchiveKind::Daily:
    case ArchiveKind::EmergencyDaily:
      return QDateTime(day.addDays(1), QTime(0, 0), Qt::UTC);
    case ArchiveKind::Monthly:
    case ArchiveKind::IntegralMonthly:
      return QDateTime(QDate(day.year(), day.month(), 1).addMonths(1), QTime(0, 0), Qt::UTC);
    case ArchiveKind::EventJournal:
    case ArchiveKind::ProtectedJournal:
      break;
  }
  return QDateTime(day, QTime(key.time().hour(), 0), Qt::UTC);
}

int ProfileJob::MaxRecordsPerKind() const {
  return kMaxRecordsPerKind;
}

int ProfileJob::ModemConnectTimeoutMs() const {
  return shared_.options.connectTimeoutS * 1000;
}

RunCompanion::KindStart ProfileJob::StartOf(const RunTables& meter, ArchiveKind kind,
                                            const QDateTime& start) {
  if (!shared_.options.newOnly) return {start, {}};
  // The store's last record, so that the store, the positions and the files agree; the
  // collection state while the store cannot answer.
  std::optional<RecordPosition> stored;
  if (sink_) {
    if (const std::optional<qint64> id =
            sink_->MeterOf(meter, static_cast<DeviceFamily>(profile_.cbDevice)))
      stored = sink_->Store() ? sink_->Store()->LastPosition(*id, kind) : std::nullopt;
  }
  const RecordPosition collected =
      stored          ? *stored
      : shared_.state ? shared_.state->Collected(meter.ModelName, meter.FactoryNumber, kind)
                      : RecordPosition{};
  if (!collected.IsSet()) return {start, {}};
  return {StartAfter(kind, collected.key), collected};
}

void ProfileJob::MeterStarted(std::uint8_t address) {
  result_.meters.push_back(MeterResult{address, {}, {}, {}, {}});
  meterIndex_ = static_cast<int>(result_.meters.size()) - 1;
  kindIndex_ = -1;
  Status(QString());
}

void ProfileJob::MeterIdentified(const RunTables& meter) {
  MeterResult& result = result_.meters[meterIndex_];
  result.model = OneLineText(meter.ModelName);
  result.factoryNumber = OneLineText(meter.FactoryNumber);
  model_ = meter.ModelName;
  factoryNumber_ = meter.FactoryNumber;
}

void ProfileJob::KindStarted(ArchiveKind kind) {
  std::vector<KindResult>& kinds = result_.meters[meterIndex_].kinds;
  kinds.push_back(KindResult{kind, 0, {}});
  kindIndex_ = static_cast<int>(kinds.size()) - 1;
  Status(TextsOf(kind).title);
}

void ProfileJob::RowWritten(ArchiveKind kind, int rows) {
  result_.meters[meterIndex_].kinds[kindIndex_].rows = rows;
  Status(QStringLiteral("%1, записей %2").arg(TextsOf(kind).title).arg(rows));
}

void ProfileJob::KindEnded(ArchiveKind kind, int rows, const RecordPosition& written,
                           bool complete) {
  KindResult& result = result_.meters[meterIndex_].kinds[kindIndex_];
  result.rows = rows;
  // A kind that ended early without a message was stopped.
  if (!complete && result.failure.isEmpty()) result.failure = QStringLiteral("прервано");
  kindIndex_ = -1;
  if (shared_.state && !shared_.state->Note(model_, factoryNumber_, kind, written))
    shared_.message(name_, shared_.state->Problem());
  shared_.event(name_,
                QStringLiteral("адрес %1, %2: %3")
                    .arg(result_.meters[meterIndex_].address)
                    .arg(TextsOf(kind).title)
                    .arg(result.failure.isEmpty()
                             ? QStringLiteral("записей %1").arg(rows)
                             : QStringLiteral("записей %1, %2").arg(rows).arg(result.failure)));
}

void ProfileJob::NoteFailure(const QString& text) {
  QString* failure = &result_.failure;
  if (meterIndex_ >= 0) {
    MeterResult& meter = result_.meters[meterIndex_];
    failure = kindIndex_ >= 0 ? &meter.kinds[kindIndex_].failure : &meter.failure;
  }
  // The first failure is the one that tells what went wrong.
  if (failure->isEmpty()) *failure = text;
}

int ProfileJob::ShowError(const QString& text) {
  NoteFailure(text);
  shared_.message(name_, text);
  if (log_) {
    try {
      log_->Write(QStringLiteral("Сообщение: ") + text);
    } catch (const RunError&) {
      // A log that cannot be written is what the message tells.
    }
  }
  return kResultOk;
}

int ProfileJob::ShowConf(const QString&) {
  return kResultNo;
}

int ProfileJob::ShowInf(const QString&) {
  return kResultOk;
}

int ProfileJob::ShowCont(const QString&) {
  return kResultNo;
}

void ProfileJob::Status(const QString& what) {
  QString line;
  if (meterIndex_ >= 0) line = QStringLiteral("адрес %1").arg(result_.meters[meterIndex_].address);
  if (!what.isEmpty()) line += (line.isEmpty() ? QString() : QStringLiteral(", ")) + what;
  shared_.status(name_, line);
}

}  // namespace orbik
