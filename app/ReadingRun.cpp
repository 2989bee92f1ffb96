/*
 * Reads the meters of an address list one after another over one channel and writes each one's
 * configuration and archive records to files. DoDevice wraps Run, which opens the channel and
 * calls ReadMeter for each address; that calls ReadKind for each chosen kind. The driver leaves
 * what it reads in tables_, from which the files, the companion and the sink are then served, so a
 * record must be passed on before the next one is asked for. The channel's lock is taken before
 * the channel is opened, the meter's before its files are made. Returned outcomes tell the caller
 * whether to go on.
 */
#include "app/ReadingRun.h"

#include <QScopeGuard>

#include "app/AddressList.h"
#include "app/ArchiveWalk.h"
#include "app/Messages.h"
#include "app/MeterText.h"
#include "app/OutputFiles.h"
#include "meters/Orbik213_drv.h"
#include "meters/Orbik307_drv.h"
#include "meters/Til_drv.h"
#include "modbus/ChannelLog.h"
#include "modbus/LocaleFormats.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"

namespace orbik {
namespace {

// ReadMeter goes through the kinds in this order; a kind missing here would not be read even when
// its box is ticked.
constexpr ArchiveKind kAllKinds[] = {
    ArchiveKind::Hourly,           ArchiveKind::Daily,          ArchiveKind::Monthly,
    ArchiveKind::IntegralMonthly,  ArchiveKind::EmergencyDaily, ArchiveKind::EventJournal,
    ArchiveKind::ProtectedJournal,
};

// The clock line leaves the time out when the meter's clock stands exactly at midnight.
QString ClockText(const QDateTime& clock) {
  const QLocale locale = OperatorLocale();
  QString text = locale.toString(clock.date(), QLocale::ShortFormat);
  if (clock.time() != QTime(0, 0)) text += u' ' + locale.toString(clock.time(), LongTimeFormat());
  return text;
}

}  // namespace

// ReadMeter asks this before it looks at the operator's ticks, so a ticked kind that the family
// lacks is passed over: EventJournal with Til gives false and no file is made.
bool KindSupport(DeviceFamily family, ArchiveKind kind) {
  switch (family) {
    case DeviceFamily::Orbik30x:
      return true;
    case DeviceFamily::Til:
      return kind == ArchiveKind::Hourly || kind == ArchiveKind::Daily ||
             kind == ArchiveKind::Monthly;
    case DeviceFamily::Orbik213:
      return kind != ArchiveKind::EmergencyDaily && kind != ArchiveKind::ProtectedJournal;
  }
  return false;
}

// Wider than the kinds KindSupport refuses: for Orbik213 the IntegralMonthly box is unticked, yet
// KindSupport says true, so the kind is read if it is ticked again.
bool FamilyRulesUntick(DeviceFamily family, ArchiveKind kind) {
  return family != DeviceFamily::Orbik30x &&
         (kind == ArchiveKind::IntegralMonthly || kind == ArchiveKind::EmergencyDaily ||
          kind == ArchiveKind::EventJournal || kind == ArchiveKind::ProtectedJournal);
}

// Gives null for a value outside the enum. Run uses the result without a test, which is why it
// lets no index but 0 to 2 through.
std::unique_ptr<MeterDriver> MakeDriver(DeviceFamily family, DriverContext context) {
  switch (family) {
    case DeviceFamily::Orbik30x:
      return std::make_unique<Orbik307Driver>(context);
    case DeviceFamily::Til:
      return std::make_unique<TilDriver>(context);
    case DeviceFamily::Orbik213:
      return std::make_unique<Orbik213Driver>(context);
  }
  return nullptr;
}

ReadingRun::ReadingRun(TModBusdrv& bus, ChannelLog& log, Messages& messages, QString programFolder,
                       Clock clock)
    : bus_(bus),
      log_(log),
      messages_(messages),
      programFolder_(std::move(programFolder)),
      clock_(std::move(clock)) {}

// Defined here because the header merely declares OutputFiles, and unique_ptr needs the whole type
// to delete it.
ReadingRun::~ReadingRun() = default;

void ReadingRun::PaneAddLine(const QString& line) {
  if (LogPane* pane = log_.Pane()) pane->AddLine(line);
}

void ReadingRun::PaneReplaceLastLine(const QString& line) {
  if (LogPane* pane = log_.Pane()) pane->ReplaceLastLine(line);
}

void ReadingRun::PaneDeleteLastLine() {
  if (LogPane* pane = log_.Pane()) pane->DeleteLastLine();
}

// Asked after each driver call and before its result code is looked at, so that a call cut short
// by the operator is not reported as a meter failure. It logs at every call while the flag is set,
// so callers leave at once on true.
bool ReadingRun::Stopped() {
  if (StopRequested) log_.Write(QStringLiteral("Операция прервана"));
  return StopRequested;
}

void ReadingRun::Report(ResultCode code) {
  ShowAndLog(bus_.FailureText(code));
}

void ReadingRun::ShowAndLog(const QString& text) {
  messages_.ShowError(text);
  log_.Write(text);
}

// Run may return early at many points without tidying up, since the closing is done here on both
// the normal and the failing path. Closing the files stands inside the try because it can throw
// when the last rows do not reach the disk; the operator then sees that error.
void ReadingRun::DoDevice(const RunHost& host) {
  files_ = std::make_unique<OutputFiles>(programFolder_, log_, clock_);
  try {
    Run(host);
    files_->Close();
    bus_.CloseChannel();
  } catch (const std::exception& error) {
    // An unexpected error ends the run: nothing stays open, the operator sees its text and the log
    // keeps it. What fails on the way out (a close, the log itself) does not replace that text.
    const QString text = dynamic_cast<const RunError*>(&error)
                             ? static_cast<const RunError&>(error).Message()
                             : QString::fromLocal8Bit(error.what());
    // Each step gets its own call, so a file that fails to close does not keep the channel from
    // being closed.
    const auto quietly = [](const auto& step) {
      try {
        step();
      } catch (const RunError&) {
        // the text that ended the run is the one to tell
      }
    };
    quietly([this] { files_->Close(); });
    quietly([this] { bus_.CloseChannel(); });
    messages_.ShowError(text);
    quietly([&] { log_.Write(text); });
  }
  // The locks go after the files and the channel have been closed, so that a waiting run does not
  // get them while this one still uses either.
  meterLock_.Release();
  channelLock_.Release();
  files_.reset();
  sink_->RunEnded();
}

// To be called right after the failed creation: the reason is read from files_, which holds the
// latest one.
void ReadingRun::EndForAFileNotMade() {
  bus_.CloseChannel();
  messages_.ShowError(QStringLiteral("Чтение остановлено: ") + files_->CreationFailure());
}

void ReadingRun::Run(const RunHost& host) {
  bus_.Settings.ShowLog = host.ShowLogTicked() ? 1 : 0;
  const QString addressText = host.AddressText();
  const std::optional<AddressList> addresses = ParseAddressList(addressText, messages_);
  if (!addresses) return;
  const int familyIndex = host.FamilyIndex();
  if (familyIndex < 0 || familyIndex > 2) {
    messages_.ShowError(QStringLiteral("Не выбран тип приборов"));
    return;
  }
  // The list's index is taken as the enum's value, so the order of the family list and of
  // DeviceFamily must agree.
  const auto family = static_cast<DeviceFamily>(familyIndex);
  companion_->MetersToRead(static_cast<int>(addresses->size()));
  // The transport's waits end when a stop is asked, so that it takes effect at once.
  bus_.WatchStop(&StopRequested);
  // The bus is not owned here and may outlive this object, so the pointer to the flag is taken
  // back on every way out, an exception included. DoDevice closes the channel after that, with the
  // stop no longer watched.
  const auto unwatch = qScopeGuard([this] { bus_.WatchStop(nullptr); });
  log_.Write(QStringLiteral("======================================="));
  log_.Write(QStringLiteral("Адреса приборов: \"%1\"").arg(addressText));

  const ConnectionChoice choice = host.Connection();
  PrepareChannel(bus_, log_, choice);
  if (channelLock_.Take(programFolder_, log_, messages_, choice, companion_->WaitsForBusyChannel(),
                        StopRequested) != ChannelLock::Outcome::Taken)
    return;
  if (!OpenPreparedChannel(bus_, log_, messages_, choice, choice.Modem)) {
    companion_->ChannelNotOpened();
    return;
  }
  // The modem can be dialled only through the opened channel. A failed call returns from here and
  // DoDevice closes the channel.
  if (choice.Modem && !DialModem(bus_, log_, messages_, choice.DialString, StopRequested,
                                 companion_->ModemConnectTimeoutMs()))
    return;

  const std::unique_ptr<MeterDriver> driver =
      MakeDriver(family, DriverContext{bus_, log_, tables_, StopRequested});
  // One driver serves all addresses; ReadMeter switches meters through the bus settings. A meter
  // given up with Next does not keep the following ones from being read.
  for (const std::uint8_t address : *addresses)
    if (Stopped() || ReadMeter(host, *driver, family, address) == MeterOutcome::EndRun) return;
}

// A failed identification is reported and the reading goes on with the clock; a failure of the
// clock, factory number, configuration or names gives this meter up and returns Next. All of these
// come before any file is made, so such a meter leaves no files from this run.
ReadingRun::MeterOutcome ReadingRun::ReadMeter(const RunHost& host, MeterDriver& driver,
                                               DeviceFamily family, std::uint8_t address) {
  meterLock_.Release();  // the files of the meter before are closed
  bus_.Settings.MeterAddress = address;
  companion_->MeterStarted(address);
  log_.Write(QStringLiteral("******* прибор по адресу %1").arg(address));

  log_.Write(QStringLiteral("Определение типа прибора"));
  const ResultCode identifyCode = driver.Identify();
  if (Stopped()) return MeterOutcome::EndRun;
  if (identifyCode) Report(identifyCode);
  log_.Write(OneLineText(tables_.ModelName));

  log_.Write(QStringLiteral("Чтение даты и времени"));
  const ResultCode clockCode = driver.ReadClock();
  if (Stopped()) return MeterOutcome::EndRun;
  if (clockCode) {
    Report(clockCode);
    return MeterOutcome::Next;
  }
  log_.Write(QStringLiteral("Дата - Время = ") + ClockText(tables_.Clock));

  log_.Write(QStringLiteral("Чтение заводского номера"));
  const ResultCode factoryCode = driver.ReadFactoryNumber();
  if (Stopped()) return MeterOutcome::EndRun;
  if (factoryCode) {
    Report(factoryCode);
    return MeterOutcome::Next;
  }
  log_.Write(QStringLiteral("Зав. № = ") + OneLineText(tables_.FactoryNumber));
  companion_->MeterIdentified(tables_);

  log_.Write(QStringLiteral("Чтение конфигурации архивов"));
  // tables_ is shared by all meters of the run: without this, a slot that the driver does not fill
  // would keep the kind it had for the meter before.
  tables_.ParamKinds.fill(0);
  const ResultCode configCode = driver.ReadParamConfig();
  if (Stopped()) return MeterOutcome::EndRun;
  if (configCode) {
    Report(configCode);
    return MeterOutcome::Next;
  }
  log_.Write(QStringLiteral("Выполнено"));

  log_.Write(QStringLiteral("Чтение имен параметров"));
  PaneAddLine(QStringLiteral("---"));
  const ResultCode namesCode = driver.ReadParamNames();
  if (Stopped()) return MeterOutcome::EndRun;
  if (namesCode) {
    Report(namesCode);
    return MeterOutcome::Next;
  }
  PaneDeleteLastLine();
  // Must be ready before ReadKind: CreateKind writes it as the last header line of the files that
  // are no journals, and a file of today is continued only if its header lines equal the new ones.
  tables_.HeaderRow = HeaderRow(tables_);
  log_.Write(QStringLiteral("Выполнено %1").arg(ColumnCount(tables_)));

  // Another run, of the window or a collection, may be writing this meter's files: it is waited
  // for, so that no two write, continue or keep as copies the same files at once.
  if (!meterLock_.Take(programFolder_, log_, tables_.ModelName, tables_.FactoryNumber,
                       StopRequested)) {
    // Called for its log line; the run ends whatever it returns.
    Stopped();
    return MeterOutcome::EndRun;
  }
  log_.Write(QStringLiteral("Создание файла конфигурации"));
  if (!files_->CreateConfiguration(tables_, companion_->ContinuesTodaysFiles())) {
    EndForAFileNotMade();
    return MeterOutcome::EndRun;
  }
  companion_->FileMade(files_->FileName());
  // Closing syncs the file and throws on failure, so the sink hears of the configuration only once
  // it is on the disk.
  files_->Close();
  sink_->Configuration(tables_, family);

  for (const ArchiveKind kind : kAllKinds) {
    if (!KindSupport(family, kind) || !host.KindTicked(kind)) continue;
    const KindOutcome outcome = ReadKind(host, driver, kind);
    if (outcome == KindOutcome::EndRun) return MeterOutcome::EndRun;
    // Leaves the remaining kinds of this meter unread, but the run goes on with the next address.
    if (outcome == KindOutcome::SkipMeter) break;
  }
  return MeterOutcome::Next;
}

// Creates or continues the kind's file, then writes one row per record until the meter has no
// more, a limit or failure comes, or the operator stops. A failure on the first record gives
// SkipMeter; a later one ends just this kind and gives Done.
ReadingRun::KindOutcome ReadingRun::ReadKind(const RunHost& host, MeterDriver& driver,
                                             ArchiveKind kind) {
  const KindTexts& texts = TextsOf(kind);
  const RunCompanion::KindStart plan = companion_->StartOf(tables_, kind, host.StartDateTime());
  log_.Write(texts.creation);
  RecordPosition inFile;
  // inFile stays unset when the file is made anew; it is filled when today's file is continued.
  if (!files_->CreateKind(kind, tables_, companion_->ContinuesTodaysFiles() ? &inFile : nullptr)) {
    EndForAFileNotMade();
    return KindOutcome::EndRun;
  }
  companion_->FileMade(files_->FileName());
  // The records that are in a file already are passed over: the later of what the file holds and
  // what was collected before.
  RecordPosition written = RecordPosition::Later(plan.collected, inFile);

  // Counts the rows of this run, not those a continued file already held.
  int n = 0;
  bool complete = false;  // the meter said it has no more
  companion_->KindStarted(kind, written);
  // Set up after KindStarted, so that each start gets its end, also when a write throws. It
  // captures by reference and so passes on the final n and complete.
  const auto ended = qScopeGuard([&] {
    companion_->KindEnded(kind, n, complete);
    sink_->KindEnded(kind);
  });
  // The rows are made durable before anything notes them; a failure throws as a failed write.
  const auto closeOnDisk = [&] {
    files_->Close();
    companion_->RowsOnDisk(kind);
  };
  log_.Write(texts.reading);
  PaneAddLine(QStringLiteral("---"));

  ArchiveWalk walk(driver, bus_, tables_, kind);
  const ResultCode firstCode = walk.Start(plan.start, written);
  if (Stopped()) {
    closeOnDisk();
    return KindOutcome::EndRun;
  }
  if (firstCode) {
    Report(firstCode);
    closeOnDisk();
    return KindOutcome::SkipMeter;
  }
  if (tables_.RecordNumber == NO_RECORD) {
    complete = true;
    PaneDeleteLastLine();
    // A set position means that earlier records are in a file or were collected before.
    // CloseDroppingNew then removes a file this run made with just its header, but leaves a
    // continued one. With no position the header-only file stays.
    if (written.IsSet()) {
      // Everything was collected before: a file made for nothing goes again.
      log_.Write(QStringLiteral("Новых записей нет"));
      files_->CloseDroppingNew();
      companion_->RowsOnDisk(kind);
    } else {
      log_.Write(texts.noData);
      closeOnDisk();
    }
    return KindOutcome::Done;
  }
  companion_->RowsBegin(kind, files_->FileName());
  const int limit = companion_->MaxRecordsPerKind();
  for (;;) {
    ++n;
    const QString time = FormatRecordTime(kind, tables_.RecordTime);
    PaneReplaceLastLine(QStringLiteral("%1 --> %2").arg(time).arg(n));
    if (IsJournal(kind))
      files_->WriteJournalRow(kind, tables_);
    else
      files_->WriteArchiveRow(kind, tables_, driver);
    const QDateTime key = RecordKey(kind, tables_.RecordTime);
    // A copy, like key, taken before walk.Next() puts the next record into tables_; the check for
    // a repeated record below compares against both.
    const auto values = tables_.ParamValues;
    // Added before the sink is called, so the position it gets includes this record. A failed row
    // write throws earlier, so the sink gets no record without its row.
    written.Add(key);
    sink_->Record(kind, tables_, written);
    if (companion_->RowWritten(kind, n, key)) {
      files_->Sync();
      companion_->RowsOnDisk(kind);
    }
    // Zero or less means no limit. With a limit of 3 the third row is written, then the loop ends
    // without asking for a fourth and complete stays false.
    if (limit > 0 && n >= limit) {
      ShowAndLog(QStringLiteral("Прочитано %1 записей, а прибор не сообщил о конце архива: "
                                "чтение этого вида прекращено")
                     .arg(n));
      break;
    }
    const ResultCode nextCode = walk.Next();
    if (Stopped()) {
      closeOnDisk();
      return KindOutcome::EndRun;
    }
    if (nextCode) {
      // The rows written so far are kept and closed below; complete stays false, so the companion
      // can tell this from a finished archive.
      Report(nextCode);
      break;
    }
    if (tables_.RecordNumber == NO_RECORD) {
      complete = true;
      break;
    }
    // A meter that gives the very record again would give it without end. Journal entries may
    // share a time.
    if (!IsJournal(kind) && RecordKey(kind, tables_.RecordTime) == key &&
        tables_.ParamValues == values) {
      // The repeated record is neither written nor counted. Time and values must both match: a
      // record with the same time but other values gets its own row.
      ShowAndLog(QStringLiteral("Прибор повторил запись %1: чтение этого вида прекращено")
                     .arg(FormatRecordTime(kind, tables_.RecordTime)));
      break;
    }
  }
  // All breaks of the loop meet here; the early returns have closed the file themselves.
  closeOnDisk();
  PaneDeleteLastLine();
  log_.Write(QStringLiteral("Выполнено %1").arg(n));
  return KindOutcome::Done;
}

}  // namespace orbik
