/*
 * Walks a folder tree for CSV files, groups them by folder and imports each folder in one
 * transaction. Files are parsed before the transaction begins; configurations are then stored
 * ahead of archives and journals, because archive rows can be read only with the columns of a
 * matching configuration. A file that cannot be used is noted and skipped, while a store failure
 * rolls the folder back and ends the walk. Meters already looked up are remembered from one folder
 * to the next.
 */
#include "store/FileImport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <map>

#include "app/FileLines.h"
#include "store/RunFile.h"

namespace orbik {
namespace {

// The day of the folder Data/yyyy-mm-dd/model/factory that holds the file, or the file's date.
QDate DayOf(const QFileInfo& file) {
  // Three steps up from the file: Data/2024-03-05/M/17/H0.csv gives Data/2024-03-05/M/17, then its
  // parent twice, and the last section 2024-03-05 is the day.
  const QDate day =
      QDate::fromString(QFileInfo(QFileInfo(file.path()).path()).path().section(u'/', -1),
                        QStringLiteral("yyyy-MM-dd"));
  return day.isValid() ? day : file.lastModified().date();
}

struct Parsed {
  QString path;
  RunFile file;
};

// One object serves the whole import, so that its meter caches last across folders; the store and
// the result must outlive it.
class FolderImport {
 public:
  FolderImport(RecordStore& store, ImportResult& result) : store_(store), result_(result) {}

  // False when the store failed.
  bool Run(const QStringList& paths) {
    std::vector<Parsed> configurations;
    std::vector<Parsed> kinds;
    for (const QString& path : paths) {
      QFile file(path);
      QString problem;
      std::optional<RunFile> parsed;
      if (!file.open(QIODevice::ReadOnly))
        problem = file.errorString();
      else
        parsed = ReadRunFile(file.readAll(), &problem);
      if (!parsed) {
        PassOver(path, problem);
        continue;
      }
      (parsed->kind ? kinds : configurations).push_back({path, std::move(*parsed)});
    }
    // With nothing readable in the folder no transaction is opened, and true lets the import go on
    // to the next one.
    if (configurations.empty() && kinds.empty()) return true;
    // One day holds for the whole folder. It dates the configurations and picks the stored one to
    // compare with; rows carry their own positions.
    const QDate day = DayOf(QFileInfo(paths.first()));
    if (!store_.Begin()) return false;
    for (const Parsed& configuration : configurations) {
      const std::optional<qint64> meter = Meter(configuration.file);
      if (!meter || !store_.PutConfiguration(*meter, day, configuration.file.configuration))
        return Abandon();
      ++result_.files;
    }
    for (const Parsed& kind : kinds)
      if (!PutKind(kind, configurations, day)) return Abandon();
    if (!store_.Commit()) return Abandon();
    return true;
  }

 private:
  bool Abandon() {
    store_.Rollback();
    result_.storeFailed = true;
    return false;
  }

  void PassOver(const QString& path, const QString& problem) {
    result_.passedOver.append(
        QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), problem));
  }

  // The line break in the key keeps the two parts apart: AB with 1 and A with B1 stay different
  // meters. A family the store already has for the meter wins over the one derived from the model.
  std::optional<qint64> Meter(const RunFile& file) {
    const QString key = file.model + u'\n' + file.factoryNumber;
    if (const auto known = meters_.find(key); known != meters_.end()) return known->second.id;
    DeviceFamily family = FamilyOfModel(file.model);
    for (const RecordStore::Meter& meter : KnownMeters())
      if (meter.model == file.model && meter.factoryNumber == file.factoryNumber)
        family = meter.family;
    const std::optional<qint64> id = store_.MeterId(file.model, file.factoryNumber, family);
    if (id) meters_[key] = {*id, family};
    return id ? std::optional<qint64>(*id) : std::nullopt;
  }
  // Requires an earlier successful Meter() for the same file, since at() throws on a missing key.
  DeviceFamily FamilyOf(const RunFile& file) {
    return meters_.at(file.model + u'\n' + file.factoryNumber).family;
  }
  // Read once, on first need. Meters added later in the import are missing here, but Meter() finds
  // those in its own cache.
  const std::vector<RecordStore::Meter>& KnownMeters() {
    if (!knownMeters_) knownMeters_ = store_.Meters();
    return *knownMeters_;
  }

  // The slots whose columns the file has: a configuration file of the same meter beside it, or
  // the one the store holds for that day.
  std::optional<RunTables> ColumnsOf(const RunFile& file, qint64 meter,
                                     const std::vector<Parsed>& configurations, const QDate& day) {
    for (const Parsed& configuration : configurations) {
      // The header row must match as well as the meter, since a folder can hold several
      // configurations, and values read under other columns would land in the wrong slots.
      if (configuration.file.model == file.model &&
          configuration.file.factoryNumber == file.factoryNumber &&
          HeaderRow(configuration.file.configuration) == file.headerRow)
        return configuration.file.configuration;
    }
    RunTables stored;
    if (store_.ConfigurationOn(meter, day, stored) && HeaderRow(stored) == file.headerRow)
      return stored;
    return std::nullopt;
  }

  // False only when the store fails, which undoes the folder; a file passed over returns true, so
  // its neighbours are still imported.
  bool PutKind(const Parsed& parsed, const std::vector<Parsed>& configurations, const QDate& day) {
    const RunFile& file = parsed.file;
    const ArchiveKind kind = *file.kind;
    const std::optional<qint64> meter = Meter(file);
    if (!meter) return false;
    // Every row is checked before any is stored: a file is imported whole or passed over.
    std::vector<RecordStore::Row> rows;
    rows.reserve(file.rows.size());
    if (IsJournal(kind)) {
      // A journal's text is stored as it stands, so it needs neither columns nor a family.
      for (const RunFile::Row& row : file.rows)
        rows.push_back({row.position, row.fields.toString(), std::nullopt});
    } else {
      const std::optional<RunTables> columns = ColumnsOf(file, *meter, configurations, day);
      if (!columns) {
        PassOver(parsed.path, QStringLiteral("нет конфигурации с такими столбцами"));
        return true;
      }
      const DeviceFamily family = FamilyOf(file);
      for (const RunFile::Row& row : file.rows) {
        QString problem;
        std::optional<RecordStore::Row> stored = StoredRow(row, *columns, family, &problem);
        if (!stored) {
          PassOver(parsed.path, problem);
          return true;
        }
        rows.push_back(std::move(*stored));
      }
    }
    const std::optional<RecordStore::Written> written = store_.PutRows(*meter, kind, rows);
    if (!written) return false;
    result_.added += written->added;
    result_.changed += written->changed;
    ++result_.files;
    return true;
  }

  struct KnownMeter {
    qint64 id;
    DeviceFamily family;
  };
  RecordStore& store_;
  ImportResult& result_;
  std::map<QString, KnownMeter> meters_;
  std::optional<std::vector<RecordStore::Meter>> knownMeters_;
};

}  // namespace

ImportResult ImportFiles(RecordStore& store, const QString& dataFolder) {
  ImportResult result;
  // Folder by folder, in the order of the days; the numbered copies, an earlier run's files,
  // before the file that kept the name.
  QMap<QString, QStringList> folders;
  QDirIterator files(dataFolder, {QStringLiteral("*.csv")}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    // QMap iterates in key order, and yyyy-mm-dd names sort as text in the order of their days.
    folders[QFileInfo(path).path()].append(path);
  }
  FolderImport folderImport(store, result);
  for (auto folder = folders.begin(); folder != folders.end(); ++folder) {
    QStringList& paths = folder.value();
    // Plain text order would not do: '~' sorts after '.', which would put H0.csv before H0~1.csv.
    // Copies therefore go first whatever their names, and the text order decides only within each
    // group.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
      const bool aCopy = a.contains(u'~');
      const bool bCopy = b.contains(u'~');
      return aCopy != bCopy ? aCopy : a < b;
    });
    // Folders committed before the failure stay in the store.
    if (!folderImport.Run(paths)) break;
  }
  return result;
}

}  // namespace orbik
