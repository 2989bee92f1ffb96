// What has been collected of each meter: per model, factory number and kind, the last record that
// was written to a file and made durable. Kept in a small file under Data that every collection on
// the folder shares: each change is one step under the folder's lock file (the file read again,
// the change merged into what other processes noted, the whole written to a new file, synced and
// put in the old one's place), so that neither a crash nor a full disk leaves it half written, and
// a write that failed leaves the earlier state. A file that is missing or damaged reads as "nothing
// collected yet", never as a reason to refuse a run. Shared by the profiles that run at once.
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <mutex>

#include "app/ArchiveWalk.h"

namespace orbik {

class CollectionState {
 public:
  // Reads `path`; Problem() tells when it could not be read or understood. `lockPath` is the
  // folder's lock file, by default `path` and ".lock".
  explicit CollectionState(QString path, QString lockPath = {});

  // What the file holds now (other processes may have noted more since the start). Meters that
  // share their model and factory number are told apart by `address`, 0 for the first of them.
  RecordPosition Collected(const QString& model, const QString& factoryNumber, ArchiveKind kind,
                           int address = 0);
  // Notes `written` as the meter's kind collected, in place of what was noted, and writes the
  // file. False when the file could not be written; Problem() tells why.
  bool Note(const QString& model, const QString& factoryNumber, ArchiveKind kind,
            const RecordPosition& written, int address = 0);
  // The file that the meter's kind wrote its rows to last, by its identity (FileIdentity), noted
  // before its first row; empty when none was noted. The files of meters that share a model and
  // factory number do not tell whose rows they hold: this one does.
  QString RowsFile(const QString& model, const QString& factoryNumber, ArchiveKind kind,
                   int address = 0);
  bool NoteRowsFile(const QString& model, const QString& factoryNumber, ArchiveKind kind,
                    const QString& identity, int address = 0);
  // Whether more than one meter was found with this model and factory number; noting it.
  bool Shared(const QString& model, const QString& factoryNumber);
  bool NoteShared(const QString& model, const QString& factoryNumber);

  QString Problem() const;
  // The lock file of the state's folder.
  QString LockPath() const;

 private:
  // The entry of a meter's kind as the file holds it now.
  QJsonObject KindEntry(const QString& model, const QString& factoryNumber, ArchiveKind kind,
                        int address);
  // Changes the entry of a meter's kind as Change does.
  bool ChangeKind(const QString& model, const QString& factoryNumber, ArchiveKind kind, int address,
                  const std::function<void(QJsonObject& entry)>& change);
  // Reads the file into meters_ when it can be read and understood; the problem otherwise.
  QString Load();
  QString Save();
  // Changes meters_ under the folder's lock, after reading the file again, and writes it.
  bool Change(const std::function<void(QJsonObject& meters)>& change);

  QString path_;
  QString lockPath_;
  mutable std::mutex mutex_;
  QJsonObject meters_;
  QString problem_;
};

}  // namespace orbik
