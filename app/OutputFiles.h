// The output files of a reading run: Data/yyyy-mm-dd/<model>/<factory number>/<mmdd><suffix>
// under the program's folder, Windows-1251 without byte-order mark, CR LF after every line.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "app/ArchiveWalk.h"
#include "app/FileLines.h"
#include "app/KindTexts.h"
#include "app/ValueText.h"
#include "meters/MeterDriver.h"
#include "modbus/NativeFile.h"

namespace orbik {

class ChannelLog;

// Owned by the run; holds at most one open file. Creation failures are logged and reported by
// the result; a failed write or close throws InputOutputError, the file closed. A file that an
// earlier run of the day left under the same name is kept as a numbered copy beside the new one:
// 0305H0.csv becomes 0305H0~1.csv, or ~2 and so on, the lowest free number.
class OutputFiles {
 public:
  using Clock = std::function<QDateTime()>;

  // `programFolder` ends in a path separator; `clock` gives today's date for the folder and the
  // file names.
  OutputFiles(QString programFolder, ChannelLog& log, Clock clock = &QDateTime::currentDateTime);
  ~OutputFiles() = default;  // closes an open file without a word: the run calls Close first
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Creates whatever is missing of the meter's folder, level by level; its path, or nothing after
  // the failure has been logged. The model name and factory number become safe folder names.
  std::optional<QString> MakeMeterFolder(const QString& model, const QString& factoryNumber);

  // Creates the configuration file and writes it whole; it stays open until Close. False after a
  // logged creation failure. With `keepSame`, today's file that holds these very lines is kept
  // as it is.
  bool CreateConfiguration(const RunTables& tables, bool keepSame = false);
  // Creates the file of a kind and writes its four header lines. False after a logged creation
  // failure. With `continued`, today's file whose header lines are these is written on instead,
  // after its last whole row, and `continued` is set to the position of its last rows.
  bool CreateKind(ArchiveKind kind, const RunTables& tables, RecordPosition* continued = nullptr);

  // One row of the record or entry in `tables`, written out at once.
  void WriteArchiveRow(ArchiveKind kind, const RunTables& tables, const FlagsText& flagsText);
  void WriteArchiveRow(ArchiveKind kind, const RunTables& tables, const MeterDriver& driver) {
    WriteArchiveRow(kind, tables,
                    [&driver](std::uint32_t flags) { return driver.FlagsToText(flags); });
  }
  void WriteJournalRow(ArchiveKind kind, const RunTables& tables);

  // Makes the rows written so far survive a power cut; a failure throws, the file closed.
  void Sync();
  // Syncs and closes the open file, if any.
  void Close();
  // Closes the open file and removes it when this run made it and wrote nothing but its header.
  void CloseDroppingNew();
  bool IsOpen() const { return file_.IsOpen(); }
  // The full name of the file created last.
  const QString& FileName() const { return fileName_; }
  // Why the last creation failed, for the operator: what could not be made, its path and the
  // system's reason.
  const QString& CreationFailure() const { return creationFailure_; }

 private:
  std::optional<QString> MeterFolderOn(const QDate& day, const QString& model,
                                       const QString& factoryNumber);
  // The name of today's file with `suffix`, its folder made; nothing after a logged failure.
  std::optional<QString> TodaysFile(const QString& suffix, const RunTables& tables);
  bool Create(const QStringList& lines);
  // Opens today's file to write on when it begins with `lines` and holds only whole rows of
  // `kind` after them (nothing for the configuration); the position of its last rows that the
  // meter's `clock` has reached.
  std::optional<RecordPosition> Continue(const QStringList& lines, std::optional<ArchiveKind> kind,
                                         const QDateTime& clock = {});
  // 0, or the error number of the rename that failed to keep the earlier file.
  int KeepEarlierFile();
  void WriteLine(const QString& line);

  QString programFolder_;
  ChannelLog& log_;
  Clock clock_;
  NativeFile file_;
  QString fileName_;
  QString creationFailure_;
  bool made_ = false;    // the open file was made by this run, not continued
  int rowsWritten_ = 0;  // rows written to the open file
};

}  // namespace orbik
