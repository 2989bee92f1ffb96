// The one writer of log lines: every line goes to the daily file Protocols/yyyy-mm-dd.log under
// the program's folder (Windows-1251, CR LF) and, once a pane is set, to the log pane.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <mutex>

#include "modbus/LogPane.h"

namespace orbik {

class ChannelLog {
 public:
  using Clock = std::function<QDateTime()>;

  // `programFolder` ends in a path separator; `clock` gives the local time of each message.
  explicit ChannelLog(QString programFolder, Clock clock = &QDateTime::currentDateTime);

  // From now on the first message of each day's file comes after a line that names the program's
  // folder ("Папка программы: " and the folder), written the same way.
  void NameFolderInEachDay() { nameFolder_ = true; }

  void SetPane(LogPane* pane) { pane_ = pane; }
  LogPane* Pane() const { return pane_; }

  // Every line of this log says whose it is: "[tag] " after its time prefix, or at its start.
  // The window's log has no tag.
  void SetTag(const QString& tag) { tag_ = tag; }
  // The program's folder, ending in a path separator.
  const QString& ProgramFolder() const { return programFolder_; }
  // Logs that write to the same day's file from several threads take this lock around each
  // message, so that their lines never mix.
  void ShareFile(std::mutex& lock) { fileLock_ = &lock; }

  ChannelLog(const ChannelLog&) = delete;
  ChannelLog& operator=(const ChannelLog&) = delete;

  // Writes one message. Empty texts and texts beginning with "===" stand alone; every other text
  // gets the time prefix "hh:mm:ss.zzz: ", and each CR in it starts a new line without a prefix.
  // Throws InputOutputError when the log folder cannot be made, or the day's file can be neither
  // appended to nor created, naming the call that failed and the system's reason; nothing of the
  // message is then written, neither to the file nor to the pane.
  void Write(const QString& text);

  // The day's file that a message written at `moment` goes to.
  QString FileName(const QDateTime& moment) const;

 private:
  // The day's file, open for appending: made when it is not there.
  QFile& DayFile(const QDateTime& moment);

  QString programFolder_;
  QString folder_;
  Clock clock_;
  bool nameFolder_ = false;
  LogPane* pane_ = nullptr;
  QString tag_;
  std::mutex* fileLock_ = nullptr;
  mutable QDate fileDay_;
  mutable QString fileName_;
  // The day's file stays open from one message to the next: opening it for each cost more than
  // the line. Every line still goes to the system as it is written.
  QFile file_;
  QString fileIdentity_;  // of the file held open, on its volume
};

}  // namespace orbik
