// What the window shows of its own reading run beside the log: where the run is (which meter of
// how many, which kind, the records so far) and, at its end, what it did for every meter. It goes
// with the run as its companion, which changes nothing of the run, and passes every message on to
// the operator's dialog, noting each as a failure of what was being read.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/Messages.h"
#include "app/RunCompanion.h"

namespace orbik {

struct MeterOutcomeSummary {
  int address = 0;
  QString model;          // as one line; empty until the meter was identified
  QString factoryNumber;  // as one line; empty until read
  QString failure;        // the first failure while the meter was read; empty when none
  int records = 0;        // rows written of every kind
  int files = 0;          // files made
  QString folder;         // the meter's folder, once a file was made
};

struct RunSummary {
  int metersToRead = 0;
  QString failure;  // the first failure outside any meter: the address list, the channel, a file
  std::vector<MeterOutcomeSummary> meters;
  qint64 elapsedMs = 0;

  int MetersRead() const;  // meters with a file and no failure
  int Records() const;
  int Files() const;
  // The day's folder of the files made (Data/yyyy-mm-dd), empty when none was.
  QString DataFolder() const;
};

class RunProgress : public RunCompanion, public Messages {
 public:
  // Every message goes on to `operatorMessages`, which must outlive this.
  explicit RunProgress(Messages& operatorMessages);

  // Called whenever what ShowText gives may have changed: after each step of the run, and at
  // most every `rowsEveryMs` for the rows of a kind.
  std::function<void()> Changed;
  static constexpr int kRowsEveryMs = 100;

  // A run begins and ends; the summary is of the run since the last Begin.
  void Begin();
  void End();
  bool Running() const { return running_; }
  const RunSummary& Summary() const { return summary_; }

  // The progress line: "Прибор 2 из 12, адрес 5: Почасовой архив, записей 120, 00:01:23".
  QString ProgressText() const;
  // The summary's first line: meters read of those tried, the records and files.
  QString SummaryText() const;

  // RunCompanion
  void MetersToRead(int count) override;
  void MeterStarted(std::uint8_t address) override;
  void MeterIdentified(const RunTables& meter) override;
  void FileMade(const QString& path) override;
  void KindStarted(ArchiveKind kind, const RecordPosition& passedOver) override;
  bool RowWritten(ArchiveKind kind, int rows, const QDateTime& key) override;
  void KindEnded(ArchiveKind kind, int rows, bool complete) override;

  // Messages
  int ShowError(const QString& text) override;
  int ShowConf(const QString& text) override;
  int ShowInf(const QString& text) override;
  int ShowCont(const QString& text) override;

 private:
  void Tell();
  MeterOutcomeSummary* Current();

  Messages& operator_;
  RunSummary summary_;
  bool running_ = false;
  QElapsedTimer elapsed_;
  QElapsedTimer sinceTold_;
  std::optional<ArchiveKind> kind_;  // the kind being read
  int rows_ = 0;                     // its rows so far
};

// Elapsed time as h:mm:ss.
QString ElapsedText(qint64 ms);

}  // namespace orbik
