#include "app/FileLines.h"

#include "app/KindTexts.h"

namespace orbik {

QString HeaderRow(const SlotNames& names) {
  QString row = QStringLiteral("Дата;");
  for (const QString& name : names)
    if (!name.isEmpty()) row += name + u';';
  return row;
}

int NamedSlotCount(const SlotNames& names) {
  int count = 0;
  for (const QString& name : names) count += name.isEmpty() ? 0 : 1;
  return count;
}

QStringList CommonHeader(const RunTables& tables, const QString& title) {
  return {QStringLiteral("Прибор: ") + tables.ModelName,
          QStringLiteral("Серийный номер: ") + tables.FactoryNumber, title};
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

QStringList ConfigurationLines(const RunTables& tables) {
  QStringList lines{QStringLiteral("Индекс;Тип;Наименование")};
  for (int i = 0; i < kSlotCount; ++i) {
    const std::uint16_t kind = tables.ParamKinds[i];
    if (kind != kNoKind)
      lines.append(QString::number(i) + u';' + KindWord(kind) + u';' + tables.ParamNames[i]);
  }
  return lines;
}

QString ArchiveRow(ArchiveKind kind, const RunTables& tables, const FlagsText& flagsText) {
  const QChar separator = DecimalSeparator();
  QString row = FormatRecordTime(kind, tables.RecordTime) + u';';
  for (int i = 0; i < kSlotCount; ++i) {
    const std::uint16_t slotKind = tables.ParamKinds[i];
    if (slotKind != kNoKind)
      row += ValueText(tables.ParamValues[i], slotKind, flagsText, separator) + u';';
  }
  return row;
}

QString JournalRow(ArchiveKind kind, const RunTables& tables) {
  return FormatRecordTime(kind, tables.RecordTime) + u';' + tables.EntryText + u';';
}

}  // namespace orbik
