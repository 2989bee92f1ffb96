#include "collect/ProfileJob.h"

#include <QTimer>
#include <algorithm>

#include "app/KindTexts.h"
#include "app/MeterText.h"
#include "app/ReadingRun.h"
#include "collect/CollectionState.h"
#include "collect/ProfileRunHost.h"
#include "collect/RowsOnDisk.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/NativeFile.h"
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
// How often the state follows the rows during a kind: after this many rows or this long, the rows
// are synced and the state saved, so that a kill loses little work (bench/RESULTS.md).
constexpr int kSaveEveryRows = 50;
constexpr int kSaveEveryMs = 2000;
// What the summary says of a kind or a profile that was asked to stop.
const QString kStopped = QStringLiteral("прервано");
// What the summary says of a profile whose records did not all get into the store.
const QString kStoreLeftOut =
    QStringLiteral("хранилище получило не все записи (они в файлах, orbik-store import внесёт их)");
// Meter times before this are no position: the meters keep the year as years since 2000.
const QDate kEarliestRecord(2000, 1, 1);

QDateTime WithoutZone(const QDateTime& time) {
  return QDateTime(time.date(), time.time(), Qt::UTC);
}

// Why a profile cannot be read at all; empty when it can.
QString Refusal(const Profile& profile) {
  if (profile.edAddress.trimmed().isEmpty())
    return QStringLiteral("профиль не читается: список адресов приборов пуст");
  if (profile.cbTCP && profile.edADDR.trimmed().isEmpty())
    return QStringLiteral("профиль не читается: TCP без IP-адреса");
  return {};
}

}  // namespace

ProfileJob::ProfileJob(QString name, Profile profile, const CollectShared& shared)
    : name_(std::move(name)), profile_(std::move(profile)), shared_(shared) {}

ProfileResult ProfileJob::Run(const std::atomic<bool>& stop) {
  result_ = ProfileResult{name_, true, {}, {}, false};
  meterIndex_ = kindIndex_ = unfinishedKind_ = -1;
  if (const QString refusal = Refusal(profile_); !refusal.isEmpty()) {
    result_.failure = refusal;
    shared_.message(name_, refusal);
    return result_;
  }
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
    sink->SetReading([this, &bus] { return StoreSink::Reading{name_, bus.Settings.MeterAddress}; });
    // A store that goes away for a while gets what it missed when it is back.
    sink->CatchUpAfterOutages();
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
  SettleUnfinishedKind(kStopped);
  // A stop that came between kinds or meters says so too.
  if (stop && result_.Clean()) result_.failure = kStopped;
  // Records the store did not get, told as it gave up, are a failure of the collection too.
  if (sink && sink->LeftRecordsOut()) {
    if (!result_.failure.isEmpty()) result_.failure += QStringLiteral("; ");
    result_.failure += kStoreLeftOut;
  }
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
  // collection state while the store cannot answer. Meters that share a factory number are one
  // meter to the store, so their positions come from the state, which tells them apart.
  std::optional<RecordPosition> stored;
  if (sink_ && !sharedMeter_) {
    if (const std::optional<qint64> id =
            sink_->MeterOf(meter, static_cast<DeviceFamily>(profile_.cbDevice)))
      stored = sink_->Store() ? sink_->Store()->LastPosition(*id, kind) : std::nullopt;
  }
  RecordPosition collected =
      stored ? *stored
      : shared_.state
          ? shared_.state->Collected(meter.ModelName, meter.FactoryNumber, kind, stateAddress_)
          : RecordPosition{};
  if (collected.IsSet() && (!Reached(collected.key) || collected.key.date() < kEarliestRecord)) {
    const QString text =
        QStringLiteral("%1: собранное до %2 не принято (часы прибора %3), чтение с начальной даты")
            .arg(TextsOf(kind).title, FormatRecordTime(kind, collected.key),
                 FormatRecordTime(ArchiveKind::EventJournal, meterClock_));
    shared_.event(
        name_, QStringLiteral("адрес %1, %2").arg(result_.meters[meterIndex_].address).arg(text));
    Log(text);
    collected = {};
  }
  // Rows that a collection killed before its state was saved wrote are passed over too: of the
  // meter's files, or, for meters that share a factory number, whose files do not tell whose rows
  // they hold, of the file that the state names as this meter's.
  const QDate since = collected.IsSet() ? collected.key.date() : start.date();
  const QString rowsFile =
      sharedMeter_ && shared_.state
          ? shared_.state->RowsFile(meter.ModelName, meter.FactoryNumber, kind, stateAddress_)
          : QString();
  const RecordPosition onDisk =
      sharedMeter_ && rowsFile.isEmpty()
          ? RecordPosition{}
          : orbik::RowsOnDisk(shared_.programFolder + QStringLiteral("Data"), meter.ModelName,
                              meter.FactoryNumber, kind, since, meterClock_, rowsFile);
  const RecordPosition done = RecordPosition::Later(collected, onDisk);
  if (!done.IsSet()) return {start, {}};
  return {StartAfter(kind, done.key), done};
}

void ProfileJob::MeterStarted(std::uint8_t address) {
  SettleUnfinishedKind(kStopped);
  result_.meters.push_back(MeterResult{address, {}, {}, {}, {}});
  meterIndex_ = static_cast<int>(result_.meters.size()) - 1;
  kindIndex_ = -1;
  meterClock_ = QDateTime();
  Status(QString());
}

void ProfileJob::MeterIdentified(const RunTables& meter) {
  MeterResult& result = result_.meters[meterIndex_];
  result.model = OneLineText(meter.ModelName);
  result.factoryNumber = OneLineText(meter.FactoryNumber);
  model_ = meter.ModelName;
  factoryNumber_ = meter.FactoryNumber;
  meterClock_ = meter.Clock.isValid() ? WithoutZone(meter.Clock) : QDateTime();
  stateAddress_ = 0;
  const auto same = std::find_if(
      result_.meters.begin(), result_.meters.begin() + meterIndex_, [&](const MeterResult& other) {
        return other.model == result.model && other.factoryNumber == result.factoryNumber;
      });
  if (same != result_.meters.begin() + meterIndex_) {
    stateAddress_ = result.address;
    const QString warning =
        QStringLiteral(
            "адреса %1 и %2: одинаковые модель и заводской номер (%3 № %4), записи "
            "каждого собираются отдельно, файлы - нумерованными копиями")
            .arg(same->address)
            .arg(result.address)
            .arg(result.model, result.factoryNumber);
    shared_.message(name_, warning);
    Log(warning);
    if (shared_.state && !shared_.state->NoteShared(model_, factoryNumber_)) SaveStateFailed();
  }
  sharedMeter_ =
      stateAddress_ > 0 || (shared_.state && shared_.state->Shared(model_, factoryNumber_));
}

void ProfileJob::KindStarted(ArchiveKind kind, const RecordPosition& passedOver) {
  SettleUnfinishedKind(kStopped);
  std::vector<KindResult>& kinds = result_.meters[meterIndex_].kinds;
  kinds.push_back(KindResult{kind, 0, {}, {}});
  kindIndex_ = static_cast<int>(kinds.size()) - 1;
  rows_ = onDisk_ = noted_ = {};
  if (passedOver.IsSet() && Reached(passedOver.key)) rows_ = onDisk_ = passedOver;
  rowsSinceSave_ = 0;
  sinceSave_.start();
  futureRows_ = 0;
  Status(TextsOf(kind).title);
}

void ProfileJob::RowsBegin(ArchiveKind kind, const QString& fileName) {
  // Named before its first row, the file is found again after a kill that came before the state
  // named its rows.
  if (!sharedMeter_ || !shared_.state) return;
  if (!shared_.state->NoteRowsFile(model_, factoryNumber_, kind, FileIdentity(fileName),
                                   stateAddress_))
    SaveStateFailed();
}

bool ProfileJob::RowWritten(ArchiveKind kind, int rows, const QDateTime& key) {
  result_.meters[meterIndex_].kinds[kindIndex_].rows = rows;
  Status(QStringLiteral("%1, записей %2").arg(TextsOf(kind).title).arg(rows));
  if (Reached(key)) {
    rows_.Add(key);
  } else if (futureRows_++ == 0) {
    // Taken as the position, it would hide every record that comes after it until that date.
    Log(QStringLiteral(
            "Запись от %1 позже часов прибора (%2): записана, но не принята за собранное")
            .arg(FormatRecordTime(kind, key),
                 FormatRecordTime(ArchiveKind::EventJournal, meterClock_)));
  }
  return ++rowsSinceSave_ >= kSaveEveryRows || sinceSave_.elapsed() >= kSaveEveryMs;
}

void ProfileJob::RowsOnDisk(ArchiveKind kind) {
  onDisk_ = rows_;
  rowsSinceSave_ = 0;
  sinceSave_.start();
  SaveState(kind);
}

void ProfileJob::SaveState(ArchiveKind kind) {
  if (!shared_.state || !onDisk_.IsSet() || onDisk_ == noted_) return;
  if (!shared_.state->Note(model_, factoryNumber_, kind, onDisk_, stateAddress_))
    return SaveStateFailed();
  noted_ = onDisk_;
}

void ProfileJob::SaveStateFailed() {
  const QString text = QStringLiteral("Состояние сбора не сохранено: ") + shared_.state->Problem();
  // Told once for a kind whose every save fails.
  if (kindIndex_ >= 0 && result_.meters[meterIndex_].kinds[kindIndex_].failure == text) return;
  NoteFailure(text);
  shared_.message(name_, text);
  Log(text);
}

void ProfileJob::KindEnded(ArchiveKind kind, int rows, bool complete) {
  SaveState(kind);
  KindResult& result = result_.meters[meterIndex_].kinds[kindIndex_];
  result.rows = rows;
  // A kind that ended early gets the message that follows (a full disk ends the run with its
  // text after the kind has ended); without one, it was stopped.
  if (!complete && result.failure.isEmpty()) unfinishedKind_ = kindIndex_;
  if (futureRows_ > 0)
    result.note =
        QStringLiteral("%1 позже часов прибора, не приняты за собранное").arg(futureRows_);
  kindIndex_ = -1;
  if (unfinishedKind_ < 0) KindEvent(result);
}

void ProfileJob::KindEvent(const KindResult& result) {
  const QString what = !result.failure.isEmpty() ? result.failure : result.note;
  shared_.event(name_, QStringLiteral("адрес %1, %2: %3")
                           .arg(result_.meters[meterIndex_].address)
                           .arg(TextsOf(result.kind).title)
                           .arg(what.isEmpty()
                                    ? QStringLiteral("записей %1").arg(result.rows)
                                    : QStringLiteral("записей %1, %2").arg(result.rows).arg(what)));
}

void ProfileJob::SettleUnfinishedKind(const QString& failure) {
  if (unfinishedKind_ < 0) return;
  KindResult& result = result_.meters[meterIndex_].kinds[unfinishedKind_];
  unfinishedKind_ = -1;
  if (result.failure.isEmpty()) result.failure = failure;
  KindEvent(result);
}

void ProfileJob::NoteFailure(const QString& text) {
  if (unfinishedKind_ >= 0) return SettleUnfinishedKind(text);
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
  Log(QStringLiteral("Сообщение: ") + text);
  return kResultOk;
}

void ProfileJob::Log(const QString& line) {
  if (!log_) return;
  try {
    log_->Write(line);
  } catch (const RunError&) {
    // A log that cannot be written is told by the run's own next line.
  }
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
