/*
 * Finds a meter by its name and turns its stored data back into file lines. One RunTables carries
 * everything the line builders need: the meter's names go in first, then the configuration where
 * columns are needed, then each record in turn just before its row is built. Failures leave
 * through the problem text and an empty result.
 */
#include "store/FileExport.h"

#include "app/FileLines.h"
#include "app/KindTexts.h"
#include "store/RunFile.h"
#include "store/SlotValues.h"

namespace orbik {

std::optional<RecordStore::Meter> FindMeter(RecordStore& store, const QString& name) {
  for (const RecordStore::Meter& meter : store.Meters())
    if (meter.model + u'/' + meter.factoryNumber == name) return meter;
  return std::nullopt;
}

std::optional<QStringList> ExportLines(RecordStore& store, const RecordStore::Meter& meter,
                                       const QString& kindCode, const QDate& from, const QDate& to,
                                       QString* problem) {
  const bool configurationFile = kindCode.compare(QStringLiteral("CFG"), Qt::CaseInsensitive) == 0;
  const std::optional<ArchiveKind> kind = KindFromCode(kindCode);
  if (!configurationFile && !kind) {
    *problem = QStringLiteral("вид \"%1\" неизвестен: CFG, H0, A0, O0, I0, EA0, LOG или LOGZ")
                   .arg(kindCode);
    return std::nullopt;
  }
  RunTables tables;
  tables.ModelName = meter.model;
  tables.FactoryNumber = meter.factoryNumber;
  // CFG may have no archive kind, so the kind is read only after that case is ruled out. Journals
  // have no slot columns and can be exported without a stored configuration.
  const bool needsColumns = configurationFile || !IsJournal(*kind);
  // An empty Problem() here means that the store worked but holds no configuration up to that day.
  if (needsColumns && !store.ConfigurationOn(meter.id, to, tables)) {
    *problem = store.Problem().isEmpty()
                   ? QStringLiteral("в хранилище нет конфигурации прибора %1/%2")
                         .arg(meter.model, meter.factoryNumber)
                   : store.Problem();
    return std::nullopt;
  }
  // A configuration depends on the end of the period alone; its start matters only for records.
  if (configurationFile)
    return CommonHeader(tables, kConfigurationTitle.toString()) + ConfigurationLines(tables);

  const std::optional<std::vector<RecordStore::Stored>> records =
      store.Records(meter.id, *kind, from, to);
  if (!records) {
    *problem = store.Problem();
    return std::nullopt;
  }
  QStringList lines = CommonHeader(tables, TextsOf(*kind).title);
  lines.append(IsJournal(*kind) ? kJournalHeader.toString() : HeaderRow(tables));
  const FlagsText flagsText = FlagsTextOf(meter.family);
  for (const RecordStore::Stored& record : *records) {
    // The same tables serve every record, so the time and the values must be replaced before the
    // row is built.
    tables.RecordTime = record.key;
    if (IsJournal(*kind)) {
      tables.EntryText = record.content;
      lines.append(JournalRow(*kind, tables));
    } else {
      DecodeSlotValues(record.content, tables);
      lines.append(ArchiveRow(*kind, tables, flagsText));
    }
  }
  return lines;
}

}  // namespace orbik
