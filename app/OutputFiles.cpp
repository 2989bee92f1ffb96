#include "app/OutputFiles.h"

#include <QDir>
#include <QFileInfo>

#include "app/SafeFolderName.h"
#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/Common_Def.h"
#include "modbus/RunErrors.h"

namespace orbik {

OutputFiles::OutputFiles(QString programFolder, ChannelLog& log, Clock clock)
    : programFolder_(std::move(programFolder)), log_(log), clock_(std::move(clock)) {}

std::optional<QString> OutputFiles::MakeMeterFolder(const QString& model,
                                                    const QString& factoryNumber) {
  return MeterFolderOn(clock_().date(), model, factoryNumber);
}

std::optional<QString> OutputFiles::MeterFolderOn(const QDate& day, const QString& model,
                                                  const QString& factoryNumber) {
  const QString levels[] = {
      QStringLiteral("Data"),
      day.toString(QStringLiteral("yyyy-MM-dd")),
      SafeFolderName(model),
      SafeFolderName(factoryNumber),
  };
  QString path = programFolder_;
  for (const QString& level : levels) {
    const bool first = path == programFolder_;
    path += first ? level : u'/' + level;
    if (QFileInfo(path).isDir()) continue;  // also a link to a folder
    if (const int error = MakeDirectory(path)) {
      // The first level's message has a blank before "создания", the others have none.
      log_.Write(QStringLiteral("Ошибка \"%1\"%2создания папки \"%3\"")
                     .arg(error)
                     .arg(first ? QStringLiteral(" ") : QString())
                     .arg(QDir::toNativeSeparators(path)));
      return std::nullopt;
    }
  }
  return path;
}

bool OutputFiles::CreateConfiguration(const RunTables& tables) {
  return Create(kConfigurationSuffix.toString(), tables, kConfigurationTitle.toString(),
                ConfigurationLines(tables));
}

bool OutputFiles::CreateKind(ArchiveKind kind, const RunTables& tables) {
  const KindTexts& texts = TextsOf(kind);
  const QString line4 = IsJournal(kind) ? kJournalHeader.toString() : tables.HeaderRow;
  return Create(texts.suffix, tables, texts.title, {line4});
}

bool OutputFiles::Create(const QString& suffix, const RunTables& tables, const QString& title,
                         const QStringList& firstLines) {
  Close();
  // One reading of the clock names both the day's folder and the file, so that a file made at
  // midnight never lands in the other day's folder.
  const QDate today = clock_().date();
  const std::optional<QString> folder =
      MeterFolderOn(today, tables.ModelName, tables.FactoryNumber);
  if (!folder) return false;
  fileName_ = *folder + u'/' + today.toString(QStringLiteral("MMdd")) + suffix;
  if (const int error = file_.Create(fileName_)) {
    log_.Write(QStringLiteral("Ошибка \"%1\"создания файла \"%2\"")
                   .arg(error)
                   .arg(QDir::toNativeSeparators(fileName_)));
    return false;
  }
  for (const QString& line : CommonHeader(tables, title)) WriteLine(line);
  for (const QString& line : firstLines) WriteLine(line);
  return true;
}

void OutputFiles::WriteArchiveRow(ArchiveKind kind, const RunTables& tables,
                                  const FlagsText& flagsText) {
  WriteLine(ArchiveRow(kind, tables, flagsText));
}

void OutputFiles::WriteJournalRow(ArchiveKind kind, const RunTables& tables) {
  WriteLine(JournalRow(kind, tables));
}

void OutputFiles::WriteLine(const QString& line) {
  const int error = file_.Write(ToAnsi(line) + "\r\n");
  if (!error) return;
  file_.Close();
  throw InputOutputError(QStringLiteral("Ошибка ввода/вывода: файл \"%1\" (%2)")
                             .arg(QDir::toNativeSeparators(fileName_), SystemErrorText(error)));
}

void OutputFiles::Close() {
  file_.Close();
}

}  // namespace orbik
