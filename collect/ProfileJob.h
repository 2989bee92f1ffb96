// The collection of one saved profile: the same reading run as a press of "Читать" with the
// profile loaded, on a transport and a log of its own, run on the thread that calls Run. What
// the window would show in a dialog goes to the report and the log, and the run goes on as after
// the operator closed it. Each kind starts after what was collected before (with --new), today's
// files are continued, and the collection state is kept.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <mutex>

#include "app/Messages.h"
#include "app/RunCompanion.h"
#include "collect/CollectOptions.h"
#include "collect/CollectResults.h"
#include "store/StoreAddress.h"
#include "tools/Profiles.h"

namespace orbik {

class CollectionState;
class ChannelLog;
class StoreSink;

// What the profiles that run at once share.
struct CollectShared {
  QString programFolder;  // ends in '/'
  CollectOptions options;
  bool showLog = false;  // [General] ShowLog
  CollectionState* state = nullptr;
  // The store every run writes to, and whose last records are the positions of --new; the
  // collection state serves while it is down.
  std::optional<StoreAddress> store;
  std::mutex* logFile = nullptr;
  // Where a profile tells how it goes; called on the profile's thread. `status`: its progress line
  // now; `event`: a line of what it finished; `message`: what the window would show in a dialog.
  std::function<void(const QString& profile, const QString& status)> status;
  std::function<void(const QString& profile, const QString& line)> event;
  std::function<void(const QString& profile, const QString& text)> message;
};

class ProfileJob : public RunCompanion, public Messages {
 public:
  ProfileJob(QString name, Profile profile, const CollectShared& shared);

  // Reads the profile; returns when its run has ended. `stop` asks it to stop, as "Прервать".
  ProfileResult Run(const std::atomic<bool>& stop);

  // The start of a kind collected up to `key`: the hour after it for hourly records, the next
  // day for daily ones, the next month for monthly ones, and the hour of the last entry for a
  // journal, whose entries up to it are passed over.
  static QDateTime StartAfter(ArchiveKind kind, const QDateTime& key);

  // RunCompanion
  int MaxRecordsPerKind() const override;
  int ModemConnectTimeoutMs() const override;
  KindStart StartOf(const RunTables& meter, ArchiveKind kind, const QDateTime& start) override;
  bool WaitsForBusyChannel() const override { return true; }
  bool ContinuesTodaysFiles() const override { return !sharedMeter_; }
  void ChannelNotOpened() override { result_.channelNotOpened = true; }
  void MeterStarted(std::uint8_t address) override;
  void MeterIdentified(const RunTables& meter) override;
  void KindStarted(ArchiveKind kind, const RecordPosition& passedOver) override;
  void RowsBegin(ArchiveKind kind, const QString& fileName) override;
  bool RowWritten(ArchiveKind kind, int rows, const QDateTime& key) override;
  void RowsOnDisk(ArchiveKind kind) override;
  void KindEnded(ArchiveKind kind, int rows, bool complete) override;

  // Messages: nobody answers; each text is a failure of what is being read.
  int ShowError(const QString& text) override;
  int ShowConf(const QString& text) override;
  int ShowInf(const QString& text) override;
  int ShowCont(const QString& text) override;

 private:
  void NoteFailure(const QString& text);
  void Status(const QString& what);
  void Log(const QString& line);
  // The line of what a kind came to.
  void KindEvent(const KindResult& result);
  // The kind that ended unfinished gets `failure` unless it has its own, and its line.
  void SettleUnfinishedKind(const QString& failure);
  // Notes the rows on the disk as collected, when they are further on than what was noted.
  void SaveState(ArchiveKind kind);
  void SaveStateFailed();
  // Whether a record time is one the meter's own clock has reached.
  bool Reached(const QDateTime& key) const { return !meterClock_.isValid() || key <= meterClock_; }

  QString name_;
  Profile profile_;
  const CollectShared& shared_;
  ChannelLog* log_ = nullptr;  // during Run
  StoreSink* sink_ = nullptr;  // during Run, with a store
  ProfileResult result_;
  int meterIndex_ = -1;      // the meter being read, in result_
  int kindIndex_ = -1;       // the kind being read, in its meter's result
  int unfinishedKind_ = -1;  // the kind that ended early, until its reason is known
  QString model_;            // the meter's model name and factory number as the meter sent them
  QString factoryNumber_;
  QDateTime meterClock_;  // the meter's clock as read at its start
  // More than one meter has this model and factory number: each keeps its own records and
  // position (the state tells them apart by the address of all but the first), and their files
  // are kept as the window keeps them, a numbered copy for each earlier one; the state names the
  // file each one writes its rows to.
  bool sharedMeter_ = false;
  int stateAddress_ = 0;
  // The kind being read: how far its rows go (records the meter's clock has reached), how far
  // they are on the disk, and what the state says.
  RecordPosition rows_;
  RecordPosition onDisk_;
  RecordPosition noted_;
  int rowsSinceSave_ = 0;
  QElapsedTimer sinceSave_;
  int futureRows_ = 0;
};

}  // namespace orbik
