/*
 * Builds the text lines of the output files from the run's tables, without writing them. The
 * header, the column count, the configuration lines and the archive rows all skip slots whose kind
 * is kNoKind, which keeps names and values in the same columns. The kinds in the tables must
 * therefore stay the same from a file's header to its last row.
 */
#include "app/FileLines.h"

#include <algorithm>

#include "app/KindTexts.h"
#include "app/MeterText.h"

namespace orbik {

// With only slots 0 and 2 in use, named T1 and V1, the row is "Дата;T1;V1;".
QString HeaderRow(const RunTables& tables) {
  QString row = QStringLiteral("Дата;");
  for (int i = 0; i < kSlotCount; ++i)
    if (tables.ParamKinds[i] != kNoKind) row += ColumnText(tables.ParamNames[i]) + u';';
  return row;
}

int ColumnCount(const RunTables& tables) {
  return static_cast<int>(std::count_if(tables.ParamKinds.begin(), tables.ParamKinds.end(),
                                        [](std::uint16_t kind) { return kind != kNoKind; }));
}

QStringList CommonHeader(const RunTables& tables, const QString& title) {
  return {QStringLiteral("Прибор: ") + OneLineText(tables.ModelName),
          QStringLiteral("Серийный номер: ") + OneLineText(tables.FactoryNumber), title};
}

QString KindWord(std::uint16_t kind) {
  switch (kind) {
    case kVolume:
      return QStringLiteral("Объем");
    case kMass:
      return QStringLiteral("Масса");
    case kTemperature:
      return QStringLiteral("Температура");
    case kPressure:
      return QStringLiteral("Давление");
    case kHeatEnergy:
      return QStringLiteral("Тепловая энергия");
    case kElectricEnergy:
      return QStringLiteral("Электроэнергия");
    case kTime:
      return QStringLiteral("Время");
    case kFlags:
      return QStringLiteral("Флаги");
    default:
      return {};
  }
}

// The index is the slot number, not a running count: slots 0 and 3 in use give rows 0 and 3. A
// kind without a word keeps its row, with the middle field empty.
QStringList ConfigurationLines(const RunTables& tables) {
  QStringList lines{QStringLiteral("Индекс;Тип;Наименование")};
  for (int i = 0; i < kSlotCount; ++i) {
    const std::uint16_t kind = tables.ParamKinds[i];
    if (kind != kNoKind)
      lines.append(QString::number(i) + u';' + KindWord(kind) + u';' +
                   ColumnText(tables.ParamNames[i]));
  }
  return lines;
}

QString ArchiveRow(ArchiveKind kind, const RunTables& tables, const FlagsText& flagsText) {
  const QChar separator = DecimalSeparator();
  // ParseRecordKey reads this first field back, so the two must agree on its format.
  QString row = FormatRecordTime(kind, tables.RecordTime) + u';';
  for (int i = 0; i < kSlotCount; ++i) {
    const std::uint16_t slotKind = tables.ParamKinds[i];
    if (slotKind != kNoKind)
      row += ValueText(tables.ParamValues[i], slotKind, flagsText, separator) + u';';
  }
  return row;
}

QString JournalRow(ArchiveKind kind, const RunTables& tables) {
  return FormatRecordTime(kind, tables.RecordTime) + u';' + ColumnText(tables.EntryText) + u';';
}

}  // namespace orbik
