/*
 * Turns the bytes of a run's file back into a meter, a kind and rows, and a row into the record
 * the store keeps. ReadRunFile decodes the text, cuts it into lines and checks the first four; the
 * lines after them fill either the configuration's slots or the list of rows. StoredRow then pairs
 * one row's fields with the slots of a configuration, which the caller has to supply, since an
 * archive file names no slots. The rows' views point into RunFile::text, so that text must stay
 * alive and unchanged while they are used.
 */
#include "store/RunFile.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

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

// Inverts KindWord by trying each listed kind. kNoKind is not in the list, so a configuration line
// cannot name a slot without a kind.
std::optional<std::uint16_t> KindOfWord(QStringView word) {
  for (const std::uint16_t kind :
       {kVolume, kMass, kTemperature, kPressure, kHeatEnergy, kElectricEnergy, kTime, kFlags})
    if (KindWord(kind) == word) return kind;
  return std::nullopt;
}

}  // namespace

// Only the first test goes by prefix. The second wants the whole name, so a longer name that
// merely starts with it gets the family of the last line, as does an empty one.
DeviceFamily FamilyOfModel(const QString& model) {
  if (model.startsWith(QStringLiteral("ТИЛЬ"))) return DeviceFamily::Til;
  if (model == QStringLiteral("ОРБИК-213")) return DeviceFamily::Orbik213;
  return DeviceFamily::Orbik30x;
}

std::optional<std::uint32_t> FlagWordFromText(DeviceFamily family, QStringView text) {
  if (family == DeviceFamily::Til) {
    bool ok = false;
    const qulonglong word = text.toULongLong(&ok, 16);
    // Fewer than 8 digits are refused so that a short number such as "12" is not read as
    // hexadecimal; StoredRow then reads it with ParseValueText.
    if (!ok || text.size() < 8 || word > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(word);
  }
  if (text == u"Ok") return 0;
  const orbikcommon::FlagNames& names =
      family == DeviceFamily::Orbik213 ? orbik213::FlagNames213() : orbik30x::FlagNames30x();
  std::uint32_t word = 0;
  // The bit found last. Each part is searched for above it, so the parts must come in rising bit
  // order and a name or empty part that repeats goes on to the next bit that fits. If bits 3 and 5
  // are the lowest without a name, ", " splits into two empty parts and gives 0x28.
  int bit = -1;
  for (const QStringView part : text.split(QStringLiteral(", "))) {
    int found = bit + 1;
    while (found < 32 &&
           !(part.isEmpty()
                 ? names[found] == nullptr
                 : names[found] && QAnyStringView::equal(part, QUtf8StringView(names[found]))))
      ++found;
    if (found >= 32) return std::nullopt;
    word |= std::uint32_t{1} << found;
    bit = found;
  }
  return word;
}

// The way back from FlagWordFromText. Both must pick the same name table for a family, or a word
// would be read back with other bits than it was written from.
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
  RunFile file;
  file.text = FromAnsi(bytes);
  std::vector<QStringView> lines;
  const QStringView text(file.text);
  // A line is taken only when its CR LF is found, so whatever follows the last one never reaches
  // `lines`.
  for (qsizetype at = 0;;) {
    const qsizetype end = text.indexOf(u"\r\n", at);
    if (end < 0) break;
    lines.push_back(text.mid(at, end - at));
    at = end + 2;
  }
  if (lines.size() < 4 || !lines[0].startsWith(kModelPrefix) ||
      !lines[1].startsWith(kFactoryPrefix)) {
    *problem = QStringLiteral("нет строк заголовка \"Прибор\" и \"Серийный номер\"");
    return std::nullopt;
  }
  file.model = lines[0].mid(kModelPrefix.size()).toString();
  file.factoryNumber = lines[1].mid(kFactoryPrefix.size()).toString();
  const QStringView title = lines[2];
  if (title == kConfigurationTitle) {
    if (lines[3] != QStringLiteral("Индекс;Тип;Наименование")) {
      *problem = QStringLiteral("строка 4 не заголовок конфигурации");
      return std::nullopt;
    }
    for (std::size_t i = 4; i < lines.size(); ++i) {
      const QList<QStringView> fields = lines[i].split(u';');
      bool ok = false;
      const int slot = fields.value(0).toInt(&ok);
      const std::optional<std::uint16_t> kind = KindOfWord(fields.value(1));
      // value() gives an empty view for a field that is not there, so the number of fields can be
      // checked after the first two are read.
      if (fields.size() < 3 || !ok || slot < 0 || slot >= kSlotCount || !kind) {
        *problem = QStringLiteral("строка %1 не строка конфигурации").arg(i + 1);
        return std::nullopt;
      }
      // The name is the rest of the line after the second ";", not the third field, so a name
      // "a;b" stays whole. When a slot appears twice, the later line wins.
      file.configuration.ParamKinds[slot] = *kind;
      file.configuration.ParamNames[slot] =
          lines[i].mid(fields[0].size() + fields[1].size() + 2).toString();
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
  file.headerRow = lines[3].toString();
  // A journal has one fixed header. The columns of the other kinds vary with the meter's slots, so
  // only their first column is checked.
  if (!file.headerRow.startsWith(QStringLiteral("Дата;")) ||
      (IsJournal(*file.kind) && file.headerRow != kJournalHeader)) {
    *problem = QStringLiteral("строка 4 не заголовок столбцов");
    return std::nullopt;
  }
  // One position goes through all the rows, and each row keeps a copy of it as it stands after its
  // own key was added. Starting it anew for each row would lose the count among rows of the same
  // key.
  RecordPosition position;
  file.rows.reserve(lines.size() - 4);
  for (std::size_t i = 4; i < lines.size(); ++i) {
    const QStringView line = lines[i];
    const qsizetype first = line.indexOf(u';');
    const std::optional<QDateTime> key =
        first < 0 ? std::nullopt : ParseRecordKey(*file.kind, line.left(first));
    // A row needs a readable time, a ";" at its end and a second ";" besides the one after the
    // time. From "T;1;2;" with time T, `fields` becomes "1;2"; "T;;" passes with empty fields,
    // "T;" does not.
    if (!key || !line.endsWith(u';') || line.size() == first + 1) {
      *problem = QStringLiteral("строка %1 не строка записи").arg(i + 1);
      return std::nullopt;
    }
    position.Add(*key);
    file.rows.push_back({position, line.left(first), line.mid(first + 1, line.size() - first - 2)});
  }
  return file;
}

std::optional<RecordStore::Row> StoredRow(const RunFile::Row& row, const RunTables& configuration,
                                          DeviceFamily family, QString* problem) {
  RecordStore::Row stored{row.position, {}, std::nullopt};
  // The row's values, each after its slot's "NN=".
  const auto slotCount =
      std::count_if(configuration.ParamKinds.begin(), configuration.ParamKinds.end(),
                    [](std::uint16_t kind) { return kind != kNoKind; });
  stored.content.reserve(row.fields.size() + 3 * slotCount);
  // The fields one by one, as QStringView::split would give them.
  qsizetype at = 0;
  // Needed because `at` returns to 0 after the last field (`end` is -1 there). Without it a slot
  // too many would read the first field again.
  bool fieldsLeft = true;
  for (int i = 0; i < kSlotCount; ++i) {
    const std::uint16_t kind = configuration.ParamKinds[i];
    if (kind == kNoKind) continue;
    if (!fieldsLeft) {
      *problem = QStringLiteral("в строке %1 меньше значений, чем столбцов").arg(row.time);
      return std::nullopt;
    }
    const qsizetype end = row.fields.indexOf(u';', at);
    const QStringView text = row.fields.mid(at, (end < 0 ? row.fields.size() : end) - at);
    fieldsLeft = end >= 0;
    at = end + 1;
    bool ok = true;
    if (kind == kFlags) {
      std::optional<double> value;
      // Names or hexadecimal digits come first, then a plain number. A value that is not finite is
      // kept in the content but adds nothing to `flags`.
      if (const std::optional<std::uint32_t> word = FlagWordFromText(family, text)) value = *word;
      if (!value) value = ParseValueText(text);
      if (value) {
        AppendSlotValue(stored.content, i, kind, *value);
        if (std::isfinite(*value)) stored.flags = stored.flags.value_or(0) | FlagWord(*value);
      }
      ok = value.has_value();
    } else {
      ok = AppendShownValue(stored.content, i, text);
    }
    if (!ok) {
      *problem = QStringLiteral("в строке %1 значение \"%2\" не число").arg(row.time, text);
      return std::nullopt;
    }
  }
  // Still set when the last slot's field was followed by another ";", and also when the
  // configuration has no slot with a kind.
  if (fieldsLeft) {
    *problem = QStringLiteral("в строке %1 больше значений, чем столбцов").arg(row.time);
    return std::nullopt;
  }
  return stored;
}

}  // namespace orbik
