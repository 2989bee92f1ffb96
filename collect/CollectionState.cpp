/*
 * Keeps in one JSON file how far each meter's kinds have been collected and which files took their
 * rows. Readers take the mutex, then the folder's lock, and load the file again before they
 * answer. Writers hand a function to Change, which does the same, applies it and saves the whole.
 * The mutex keeps this process's threads apart, the lock file other processes. meters_ holds the
 * last state known and stands in when the file cannot be read.
 */
#include "collect/CollectionState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "app/KindTexts.h"
#include "modbus/Common_Def.h"
#include "modbus/FileLock.h"
#include "modbus/NativeFile.h"

namespace orbik {
namespace {

// Load turns down a file with another number or none, so a changed layout needs a new number.
constexpr int kFormat = 1;

// A meter's entry: its model and factory number, apart so that no text can run into the other,
// and the address of a meter that shares them with the first one.
QString MeterKey(const QString& model, const QString& factoryNumber, int address = 0) {
  // Model "M" and number "12" give ["M","12"], and with address 5 ["M","12",5]. Address 0 is left
  // out, so the first meter keeps its key when a second one turns up.
  QJsonArray key{model, factoryNumber};
  if (address > 0) key.append(address);
  return QJsonDocument(key).toJson(QJsonDocument::Compact);
}

// Stored beside the kinds in the meter's object, so it must differ from their keys.
const QString kShared = QStringLiteral("shared");
const QString kFile = QStringLiteral("file");

// The kind by its file's suffix: H0, A0, ..., LOGZ.
QString KindKey(ArchiveKind kind) {
  // The result is a key in saved files: with a changed suffix the earlier entries would no longer
  // be found. Without a dot indexOf gives -1, and left(-1) keeps the whole suffix.
  QString suffix = TextsOf(kind).suffix;
  return suffix.left(suffix.indexOf(u'.'));
}

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

}  // namespace

CollectionState::CollectionState(QString path, QString lockPath)
    : path_(std::move(path)), lockPath_(std::move(lockPath)) {
  if (lockPath_.isEmpty()) lockPath_ = path_ + QStringLiteral(".lock");
  // Loaded without locks: no other thread has the object yet, and Save swaps in a whole file, so a
  // reader gets the old one or the new one.
  problem_ = Load();
}

QString CollectionState::LockPath() const {
  return lockPath_;
}

QString CollectionState::Load() {
  QFile file(path_);
  // A missing file is no problem, and like a failed read it leaves meters_ as it was.
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("не удалось прочитать \"%1\": %2").arg(Native(path_), file.errorString());
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject() || document.object().value(QStringLiteral("format")).toInt() != kFormat)
    return QStringLiteral("файл \"%1\" повреждён: собранное не учитывается").arg(Native(path_));
  meters_ = document.object().value(QStringLiteral("meters")).toObject();
  return {};
}

QJsonObject CollectionState::KindEntry(const QString& model, const QString& factoryNumber,
                                       ArchiveKind kind, int address) {
  std::lock_guard lock(mutex_);
  FileLock folderLock;
  // When the lock cannot be had, the answer comes from meters_ as last known.
  if (folderLock.Take(LockPath(), FileLock::Wait::Yes) == 0) Load();
  return meters_.value(MeterKey(model, factoryNumber, address))
      .toObject()
      .value(KindKey(kind))
      .toObject();
}

RecordPosition CollectionState::Collected(const QString& model, const QString& factoryNumber,
                                          ArchiveKind kind, int address) {
  const QJsonObject entry = KindEntry(model, factoryNumber, kind, address);
  const QDateTime key =
      QDateTime::fromString(entry.value(QStringLiteral("last")).toString(), Qt::ISODate);
  const int count = entry.value(QStringLiteral("count")).toInt();
  // An entry that has just its rows file noted has no "last" and counts as nothing collected.
  if (!key.isValid() || count < 1) return {};
  // The date and time are taken as written and marked UTC without conversion, so 10:00 in the file
  // stays 10:00 in any time zone.
  return {QDateTime(key.date(), key.time(), Qt::UTC), count};
}

QString CollectionState::RowsFile(const QString& model, const QString& factoryNumber,
                                  ArchiveKind kind, int address) {
  return KindEntry(model, factoryNumber, kind, address).value(kFile).toString();
}

bool CollectionState::Note(const QString& model, const QString& factoryNumber, ArchiveKind kind,
                           const RecordPosition& written, int address) {
  // With nothing written the earlier record stays, and the file is not touched.
  if (!written.IsSet()) return true;
  return ChangeKind(model, factoryNumber, kind, address, [&](QJsonObject& entry) {
    entry.insert(QStringLiteral("last"), written.key.toString(Qt::ISODate));
    entry.insert(QStringLiteral("count"), written.count);
  });
}

bool CollectionState::NoteRowsFile(const QString& model, const QString& factoryNumber,
                                   ArchiveKind kind, const QString& identity, int address) {
  return ChangeKind(model, factoryNumber, kind, address,
                    [&](QJsonObject& entry) { entry.insert(kFile, identity); });
}

bool CollectionState::ChangeKind(const QString& model, const QString& factoryNumber,
                                 ArchiveKind kind, int address,
                                 const std::function<void(QJsonObject& entry)>& change) {
  return Change([&](QJsonObject& meters) {
    const QString meter = MeterKey(model, factoryNumber, address);
    QJsonObject kinds = meters.value(meter).toObject();
    QJsonObject entry = kinds.value(KindKey(kind)).toObject();
    // The objects here are copies, so the changed entry goes back into its meter and the meter
    // into `meters`. Its other fields stay: noting a record keeps the rows file noted, and the
    // other way round.
    change(entry);
    kinds.insert(KindKey(kind), entry);
    meters.insert(meter, kinds);
  });
}

bool CollectionState::Shared(const QString& model, const QString& factoryNumber) {
  std::lock_guard lock(mutex_);
  FileLock folderLock;
  if (folderLock.Take(LockPath(), FileLock::Wait::Yes) == 0) Load();
  return meters_.value(MeterKey(model, factoryNumber)).toObject().value(kShared).toBool();
}

bool CollectionState::NoteShared(const QString& model, const QString& factoryNumber) {
  return Change([&](QJsonObject& meters) {
    const QString meter = MeterKey(model, factoryNumber);
    QJsonObject entry = meters.value(meter).toObject();
    entry.insert(kShared, true);
    meters.insert(meter, entry);
  });
}

bool CollectionState::Change(const std::function<void(QJsonObject& meters)>& change) {
  // The mutex comes before the folder's lock, as in the readers; one order everywhere keeps two
  // threads from waiting for each other.
  std::lock_guard lock(mutex_);
  QDir().mkpath(QFileInfo(LockPath()).path());
  FileLock folderLock;
  if (const int error = folderLock.Take(LockPath(), FileLock::Wait::Yes)) {
    problem_ = QStringLiteral("не удалось записать \"%1\": блокировка \"%2\": %3")
                   .arg(Native(path_), Native(LockPath()), SystemErrorText(error));
    return false;
  }
  // What other processes noted since is kept; a damaged file gives way to what this one knows.
  Load();
  // Copied after Load, so that undoing a failed save drops this change alone and keeps what other
  // processes noted.
  const QJsonObject before = meters_;
  change(meters_);
  if (const QString failure = Save(); !failure.isEmpty()) {
    meters_ = before;
    problem_ = failure;
    return false;
  }
  return true;
}

// The caller must hold both locks, since the ".new" name is the same for all who write this file.
QString CollectionState::Save() {
  const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                                     {QStringLiteral("meters"), meters_}})
                               .toJson(QJsonDocument::Indented);
  // The new state is whole on the disk before it takes the old one's place, and its name is on
  // the disk before anything relies on it.
  const QString fresh = path_ + QStringLiteral(".new");
  NativeFile file;
  int error = file.Create(fresh);
  if (!error) error = file.Write(bytes);
  if (!error) error = file.Sync();
  // Close runs whatever failed before it, and its own error counts when there was none earlier: a
  // write error may show as late as that.
  if (const int closeError = file.Close(); !error) error = closeError;
  if (!error) error = ReplaceFile(fresh, path_);
  if (error) {
    QFile::remove(fresh);
    return QStringLiteral("не удалось записать \"%1\": %2")
        .arg(Native(path_), SystemErrorText(error));
  }
  if (const int syncError = SyncFolder(QFileInfo(path_).path()))
    return QStringLiteral("не удалось записать \"%1\": %2")
        .arg(Native(path_), SystemErrorText(syncError));
  return {};
}

QString CollectionState::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

}  // namespace orbik
