#include "store/RunFile.h"

#include <QStringList>

#include "app/FileLines.h"
#include "app/KindTexts.h"
#include "meters/Orbik213Blocks.h"
#include "meters/Orbik30xBlocks.h"
#include "meters/TilBlocks.h"
#include "modbus/Ansi.h"
#include "store/SlotValues.h"

namespace orbik {
namespace {

const QString kModelPrefix = QStringLiteral("Прибор: ");
const QString kFactoryPrefix = QStringLiteral("Серийный номер: ");

std::optional<std::uint16_t> KindOfWord(QStringView word) {
  for (const std::uint16_t kind :
       {kVolume, kMass, kTemperature, kPressure, kHeatEnergy, kElectricEnergy, kTime, kFlags})
    if (KindWord(kind) == word) return kind;
  return std::nullopt;
}

}  // namespace

DeviceFamily FamilyOfModel(const QString& model) {
  if (model.startsWith(QStringLiteral("ТИЛЬ"))) return DeviceFamily::Til;
  if (model == QStringLiteral("ОРБИК-213")) return DeviceFamily::Orbik213;
  return DeviceFamily::Orbik30x;
}

std::optional<std::uint32_t> FlagWordFromText(DeviceFamily family, QStringView text) {
  if (family == DeviceFamily::Til) {
    bool ok = false;
    const qulonglong word = text.toULongLong(&ok, 16);
    if (!ok || text.size() < 8 || word > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(word);
  }
  if (text == u"Ok") return 0;
  const orbikcommon::FlagNames& names =
      family == DeviceFamily::Orbik213 ? orbik213::FlagNames213() : orbik30x::FlagNames30x();
  std::uint32_t word = 0;
  int bit = -1;
  for (const QStringView part : text.split(QStringLiteral(", "))) {
    int found = bit + 1;
    while (found < 32 &&
           !(part.isEmpty() ? names[found] == nullptr
                            : names[found] && QString::fromUtf8(names[found]) == part))
      ++found;
    if (found >= 32) return std::nullopt;
    word |= std::uint32_t{1} << found;
    bit = found;
  }
  return word;
}

FlagsText FlagsTextOf(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::Til:
      return &til::FlagWordText;
    case DeviceFamily::Orbik213:
      return [](std::uint32_t flags) {
        return orbikcommon::FlagsText(flags, orbik213::FlagNames213());
      };
    case DeviceFamily::Orbik30x:
      break;
  }
  return
      [](std::uint32_t flags) { return orbikcommon::FlagsText(flags, orbik30x::FlagNames30x()); };
}

std::optional<RunFile> ReadRunFile(const QByteArray& bytes, QString* problem) {
  QStringList lines;
  for (qsizetype at = 0;;) {
    const qsizetype end = bytes.indexOf("\r\n", at);
    if (end < 0) break;
    lines.append(FromAnsi(bytes.mid(at, end - at)));
    at = end + 2;
  }
  if (lines.size() < 4 || !lines[0].startsWith(kModelPrefix) ||
      !lines[1].startsWith(kFactoryPrefix)) {
    *problem = QStringLiteral("нет строк заголовка \"Прибор\" и \"Серийный номер\"");
    return std::nullopt;
  }
  RunFile file;
  file.model = lines[0].mid(kModelPrefix.size());
  file.factoryNumber = lines[1].mid(kFactoryPrefix.size());
  const QString& title = lines[2];
  if (title == kConfigurationTitle) {
    if (lines[3] != QStringLiteral("Индекс;Тип;Наименование")) {
      *problem = QStringLiteral("строка 4 не заголовок конфигурации");
      return std::nullopt;
    }
    for (qsizetype i = 4; i < lines.size(); ++i) {
      const QStringList fields = lines[i].split(u';');
      bool ok = false;
      const int slot = fields.value(0).toInt(&ok);
      const std::optional<std::uint16_t> kind = KindOfWord(fields.value(1));
      if (fields.size() < 3 || !ok || slot < 0 || slot >= kSlotCount || !kind) {
        *problem = QStringLiteral("строка %1 не строка конфигурации").arg(i + 1);
        return std::nullopt;
      }
      file.configuration.ParamKinds[slot] = *kind;
      file.configuration.ParamNames[slot] = fields.mid(2).join(u';');
    }
    file.configuration.ModelName = file.model;
    file.configuration.FactoryNumber = file.factoryNumber;
    return file;
  }
  for (int k = 0; k < kArchiveKindCount; ++k)
    if (TextsOf(static_cast<ArchiveKind>(k)).title == title)
      file.kind = static_cast<ArchiveKind>(k);
  if (!file.kind) {
    *problem = QStringLiteral("строка 3 \"%1\" не название вида данных").arg(title);
    return std::nullopt;
  }
  file.headerRow = lines[3];
  if (!file.headerRow.startsWith(QStringLiteral("Дата;")) ||
      (IsJournal(*file.kind) && file.headerRow != kJournalHeader)) {
    *problem = QStringLiteral("строка 4 не заголовок столбцов");
    return std::nullopt;
  }
  RecordPosition position;
  for (qsizetype i = 4; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const qsizetype first = line.indexOf(u';');
    const std::optional<QDateTime> key =
        first < 0 ? std::nullopt : ParseRecordKey(*file.kind, QStringView(line).left(first));
    if (!key || !line.endsWith(u';') || line.size() == first + 1) {
      *problem = QStringLiteral("строка %1 не строка записи").arg(i + 1);
      return std::nullopt;
    }
    position.Add(*key);
    const QString rest = line.mid(first + 1, line.size() - first - 2);
    file.rows.push_back(
        {position, line.left(first), IsJournal(*file.kind) ? QStringList{rest} : rest.split(u';')});
  }
  return file;
}

bool RowValues(const RunFile::Row& row, const RunTables& configuration, DeviceFamily family,
               RunTables& record, QString* problem) {
  record.ParamKinds = configuration.ParamKinds;
  record.ParamValues.fill(0);
  record.RecordTime = row.position.key;
  qsizetype field = 0;
  for (int i = 0; i < kSlotCount; ++i) {
    const std::uint16_t kind = configuration.ParamKinds[i];
    if (kind == kNoKind) continue;
    if (field >= row.fields.size()) {
      *problem = QStringLiteral("в строке %1 меньше значений, чем столбцов").arg(row.time);
      return false;
    }
    const QString& text = row.fields[field++];
    std::optional<double> value;
    if (kind == kFlags) {
      if (const std::optional<std::uint32_t> word = FlagWordFromText(family, text)) value = *word;
    }
    if (!value) value = ParseValueText(text);
    if (!value) {
      *problem = QStringLiteral("в строке %1 значение \"%2\" не число").arg(row.time, text);
      return false;
    }
    record.ParamValues[i] = *value;
  }
  if (field != row.fields.size()) {
    *problem = QStringLiteral("в строке %1 больше значений, чем столбцов").arg(row.time);
    return false;
  }
  return true;
}

}  // namespace orbik
