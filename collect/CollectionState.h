// What has been collected of each meter: per model, factory number and kind, the last record that
// was written to a file. Kept in a small file under Data, written whole through QSaveFile after
// every change, so that a crash never leaves it half written. A file that is missing or damaged
// reads as "nothing collected yet", never as a reason to refuse a run. Shared by the profiles that
// run at once.
#pragma once

#include <QJsonObject>
#include <QString>
#include <mutex>

#include "app/ArchiveWalk.h"

namespace orbik {

class CollectionState {
 public:
  // Reads `path`; Problem() tells when it could not be read or understood.
  explicit CollectionState(QString path);

  RecordPosition Collected(const QString& model, const QString& factoryNumber,
                           ArchiveKind kind) const;
  // Notes `written` as collected, when it is further on than what is noted, and writes the file.
  // False when the file could not be written; Problem() tells why.
  bool Note(const QString& model, const QString& factoryNumber, ArchiveKind kind,
            const RecordPosition& written);

  QString Problem() const;

 private:
  QString path_;
  mutable std::mutex mutex_;
  QJsonObject meters_;
  QString problem_;
};

}  // namespace orbik
