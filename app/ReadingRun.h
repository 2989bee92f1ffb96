// The reading run: one press of "Читать" reads every meter of the address list, from the
// identification to the last record of every chosen kind, into the output files.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "app/ChannelLock.h"
#include "app/ConnectionSetup.h"
#include "app/MeterLock.h"
#include "app/RecordSink.h"
#include "app/RunCompanion.h"
#include "meters/MeterDriver.h"

namespace orbik {

class ChannelLog;
class Messages;
class OutputFiles;
class TModBusdrv;

// The time of day of every start date, as "Начинать с" holds it: the hour that reaches a meter is
// 17.
inline const QTime kStartTimeOfDay(17, 54, 6, 44);

// What the run reads from the main window, each at the moment the run needs it.
class RunHost {
 public:
  virtual ~RunHost() = default;
  virtual bool ShowLogTicked() const = 0;
  virtual QString AddressText() const = 0;
  virtual ConnectionChoice Connection() const = 0;
  virtual int FamilyIndex() const = 0;  // the family list's index; -1 when none is chosen
  virtual bool KindTicked(ArchiveKind kind) const = 0;
  virtual QDateTime StartDateTime() const = 0;
};

// Which kinds each family reads.
bool KindSupport(DeviceFamily family, ArchiveKind kind);
// Whether choosing the family, or loading a profile of it, unticks the kind's box: families other
// than ОРБИК-306/307/308 untick the integral, emergency and journal kinds.
bool FamilyRulesUntick(DeviceFamily family, ArchiveKind kind);

// The driver of a family.
std::unique_ptr<MeterDriver> MakeDriver(DeviceFamily family, DriverContext context);

class ReadingRun {
 public:
  using Clock = std::function<QDateTime()>;

  ReadingRun(TModBusdrv& bus, ChannelLog& log, Messages& messages, QString programFolder,
             Clock clock = &QDateTime::currentDateTime);
  ~ReadingRun();

  // Set by the operator's "Прервать"; cleared when a run starts.
  bool StopRequested = false;

  // One whole run. Returns when the run has ended in whatever way; the channel is closed then.
  void DoDevice(const RunHost& host);

  // The runs that follow go with `companion`, which must outlive them.
  void SetCompanion(RunCompanion& companion) { companion_ = &companion; }
  // The runs that follow hand every record to `sink` too, which must outlive them.
  void SetRecordSink(RecordSink& sink) { sink_ = &sink; }

  const RunTables& Tables() const { return tables_; }

 private:
  enum class KindOutcome { Done, SkipMeter, EndRun };
  enum class MeterOutcome { Next, EndRun };

  void Run(const RunHost& host);
  MeterOutcome ReadMeter(const RunHost& host, MeterDriver& driver, DeviceFamily family,
                         std::uint8_t address);
  KindOutcome ReadKind(const RunHost& host, MeterDriver& driver, ArchiveKind kind);
  // True when the operator asked to stop; the log says the run was stopped.
  bool Stopped();
  // The operator is shown the failure, and the log keeps it.
  void Report(ResultCode code);
  void ShowAndLog(const QString& text);
  // A folder or file that cannot be made ends the run: its line is in the log already; the
  // channel is closed at once, and the operator is told what failed and why.
  void EndForAFileNotMade();
  // The run's own lines in the pane: placeholder, progress and deletion; never in the log file.
  void PaneAddLine(const QString& line);
  void PaneReplaceLastLine(const QString& line);
  void PaneDeleteLastLine();

  TModBusdrv& bus_;
  ChannelLog& log_;
  Messages& messages_;
  QString programFolder_;
  Clock clock_;
  RunTables tables_;
  std::unique_ptr<OutputFiles> files_;  // while a run goes on
  ChannelLock channelLock_;             // while the channel is open
  MeterLock meterLock_;                 // while a meter's files are written
  RunCompanion plain_;
  RunCompanion* companion_ = &plain_;
  RecordSink noSink_;
  RecordSink* sink_ = &noSink_;
};

}  // namespace orbik
