// The collection of one saved profile: the same reading run as a press of "Читать" with the
// profile loaded, on a transport and a log of its own, run on the thread that calls Run. What
// the window would show in a dialog goes to the report and the log, and the run goes on as after
// the operator closed it. Each kind starts after what was collected before (with --new), today's
// files are continued, and the collection state is kept.
#pragma once

#include <QDateTime>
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
  bool ContinuesTodaysFiles() const override { return true; }
  void MeterStarted(std::uint8_t address) override;
  void MeterIdentified(const RunTables& meter) override;
  void KindStarted(ArchiveKind kind) override;
  void RowWritten(ArchiveKind kind, int rows) override;
  void KindEnded(ArchiveKind kind, int rows, const RecordPosition& written, bool complete) override;

  // Messages: nobody answers; each text is a failure of what is being read.
  int ShowError(const QString& text) override;
  int ShowConf(const QString& text) override;
  int ShowInf(const QString& text) override;
  int ShowCont(const QString& text) override;

 private:
  void NoteFailure(const QString& text);
  void Status(const QString& what);

  QString name_;
  Profile profile_;
  const CollectShared& shared_;
  ChannelLog* log_ = nullptr;  // during Run
  StoreSink* sink_ = nullptr;  // during Run, with a store
  ProfileResult result_;
  int meterIndex_ = -1;  // the meter being read, in result_
  int kindIndex_ = -1;   // the kind being read, in its meter's result
  QString model_;        // the meter's model name and factory number as the meter sent them
  QString factoryNumber_;
};

}  // namespace orbik
