// A file of a reading run read back: its meter, its kind and its rows turned into the run's tables
// again, each value as the row shows it. A file that is not of the run's format says why.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "app/ArchiveWalk.h"
#include "app/ValueText.h"
#include "meters/MeterDriver.h"
#include "store/RecordStore.h"

namespace orbik {

// The family a model name belongs to: ТИЛЬ-n, ОРБИК-213, and every other one ОРБИК-306/307/308.
DeviceFamily FamilyOfModel(const QString& model);

// The flag word whose text in `family`'s files is `text`; nothing when no word gives it. Bits
// without a name show as an empty part: the lowest such bit that keeps the order is taken.
std::optional<std::uint32_t> FlagWordFromText(DeviceFamily family, QStringView text);
// The text of a flag word in `family`'s files, as its driver gives it.
FlagsText FlagsTextOf(DeviceFamily family);

struct RunFile {
  QString text;  // the file's characters, which the rows show parts of (copies share them)
  QString model;
  QString factoryNumber;
  std::optional<ArchiveKind> kind;  // nothing: the configuration file
  QString headerRow;                // line 4 of an archive file
  RunTables configuration;          // the configuration file's slots
  struct Row {
    RecordPosition position;  // the record's key and its count among the rows of that key
    QStringView time;         // the first field
    QStringView fields;       // the rest, without the row's last ";"
  };
  std::vector<Row> rows;
};

// The file's lines; nothing, with `problem` set, when it is not a file of a run. A last line cut
// short (no CR LF after it) is passed over, as a run that ended there left it.
std::optional<RunFile> ReadRunFile(const QByteArray& bytes, QString* problem);

// A row of an archive file as the store keeps the record of `configuration`'s slots (what
// RecordStore::RowOf gives for the values the row shows); nothing, with `problem` set, when the
// row's fields are not the values of those slots.
std::optional<RecordStore::Row> StoredRow(const RunFile::Row& row, const RunTables& configuration,
                                          DeviceFamily family, QString* problem);

}  // namespace orbik
