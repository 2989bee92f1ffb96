#include "app/OutputFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/SafeFolderName.h"
#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/Common_Def.h"
#include "modbus/RunErrors.h"

namespace orbik {
namespace {

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// The n-th kept copy of a file: 0305H0.csv gives 0305H0~1.csv for n = 1.
QString NumberedCopy(const QString& fileName, int n) {
  const QFileInfo info(fileName);
  return info.path() + u'/' + info.completeBaseName() + u'~' + QString::number(n) + u'.' +
         info.suffix();
}

// Anything of that name, a link that leads nowhere included.
bool NameInUse(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

// A file that could not be written to, or closed.
InputOutputError FileError(const QString& fileName, int error) {
  return InputOutputError(QStringLiteral("Ошибка ввода/вывода: файл \"%1\" (%2)")
                              .arg(Native(fileName), SystemErrorText(error)));
}

}  // namespace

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
    // Another run may make the same folder at the same moment.
    if (const int error = MakeDirectory(path); error && !QFileInfo(path).isDir()) {
      creationFailure_ = QStringLiteral("не удалось создать папку \"%1\": %2")
                             .arg(Native(path), SystemErrorText(error));
      // The first level's message has a blank before "создания", the others have none.
      log_.Write(QStringLiteral("Ошибка \"%1\"%2создания папки \"%3\"")
                     .arg(error)
                     .arg(first ? QStringLiteral(" ") : QString())
                     .arg(Native(path)));
      return std::nullopt;
    }
  }
  return path;
}

bool OutputFiles::CreateConfiguration(const RunTables& tables, bool keepSame) {
  const std::optional<QString> name = TodaysFile(kConfigurationSuffix.toString(), tables);
  if (!name) return false;
  fileName_ = *name;
  const QStringList lines =
      CommonHeader(tables, kConfigurationTitle.toString()) + ConfigurationLines(tables);
  return (keepSame && Continue(lines, std::nullopt)) || Create(lines);
}

bool OutputFiles::CreateKind(ArchiveKind kind, const RunTables& tables, RecordPosition* continued) {
  const KindTexts& texts = TextsOf(kind);
  const std::optional<QString> name = TodaysFile(texts.suffix, tables);
  if (!name) return false;
  fileName_ = *name;
  const QStringList lines =
      CommonHeader(tables, texts.title) +
      QStringList{IsJournal(kind) ? kJournalHeader.toString() : tables.HeaderRow};
  if (continued) {
    if (const std::optional<RecordPosition> position = Continue(lines, kind, tables.Clock)) {
      *continued = *position;
      return true;
    }
  }
  return Create(lines);
}

std::optional<QString> OutputFiles::TodaysFile(const QString& suffix, const RunTables& tables) {
  Close();
  // One reading of the clock names both the day's folder and the file, so that a file made at
  // midnight never lands in the other day's folder.
  const QDate today = clock_().date();
  const std::optional<QString> folder =
      MeterFolderOn(today, tables.ModelName, tables.FactoryNumber);
  if (!folder) return std::nullopt;
  return *folder + u'/' + today.toString(QStringLiteral("MMdd")) + suffix;
}

bool OutputFiles::Create(const QStringList& lines) {
  int error = KeepEarlierFile();
  if (!error) {
    error = file_.Create(fileName_);
    if (error)
      creationFailure_ = QStringLiteral("не удалось создать файл \"%1\": %2")
                             .arg(Native(fileName_), SystemErrorText(error));
  }
  if (error) {
    log_.Write(
        QStringLiteral("Ошибка \"%1\"создания файла \"%2\"").arg(error).arg(Native(fileName_)));
    return false;
  }
  for (const QString& line : lines) WriteLine(line);
  made_ = true;
  rowsWritten_ = 0;
  return true;
}

std::optional<RecordPosition> OutputFiles::Continue(const QStringList& lines,
                                                    std::optional<ArchiveKind> kind,
                                                    const QDateTime& clock) {
  QFile file(fileName_);
  if (!QFileInfo(fileName_).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  file.close();
  // Whatever follows the last line end is a row cut short: it goes.
  const qsizetype end = bytes.lastIndexOf("\r\n");
  if (end < 0) return std::nullopt;
  const qsizetype whole = end + 2;
  QList<QByteArray> fileLines;
  for (qsizetype at = 0; at < whole;) {
    const qsizetype next = bytes.indexOf("\r\n", at);
    fileLines.append(bytes.mid(at, next - at));
    at = next + 2;
  }
  if (fileLines.size() < lines.size()) return std::nullopt;
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (fileLines[i] != ToAnsi(lines[i])) return std::nullopt;
  RecordPosition position;
  for (qsizetype i = lines.size(); i < fileLines.size(); ++i) {
    if (!kind) return std::nullopt;
    const QString row = FromAnsi(fileLines[i]);
    const std::optional<QDateTime> key =
        ParseRecordKey(*kind, QStringView(row).left(row.indexOf(u';')));
    if (!key || !row.endsWith(u';')) return std::nullopt;
    // A record dated after the meter's clock is no position: it would hide all that follows it.
    if (!clock.isValid() || *key <= QDateTime(clock.date(), clock.time(), Qt::UTC))
      position.Add(*key);
  }
  if (const int error = file_.Continue(fileName_, whole)) {
    creationFailure_ = QStringLiteral("не удалось дописать файл \"%1\": %2")
                           .arg(Native(fileName_), SystemErrorText(error));
    return std::nullopt;
  }
  made_ = false;
  return position;
}

int OutputFiles::KeepEarlierFile() {
  if (!QFileInfo(fileName_).isFile()) return 0;  // a folder of the name fails the creation
  int n = 1;
  QString copy;
  int error = 0;
  // Another program may take the same free number at the same moment: the rename refuses a taken
  // name, and the next number is tried.
  do {
    while (NameInUse(NumberedCopy(fileName_, n))) ++n;
    copy = NumberedCopy(fileName_, n++);
    error = RenameFile(fileName_, copy);
  } while (NameTaken(error));
  if (error)
    creationFailure_ = QStringLiteral("не удалось сохранить прежний файл \"%1\" как \"%2\": %3")
                           .arg(Native(fileName_), Native(copy), SystemErrorText(error));
  return error;
}

void OutputFiles::WriteArchiveRow(ArchiveKind kind, const RunTables& tables,
                                  const FlagsText& flagsText) {
  WriteLine(ArchiveRow(kind, tables, flagsText));
  ++rowsWritten_;
}

void OutputFiles::WriteJournalRow(ArchiveKind kind, const RunTables& tables) {
  WriteLine(JournalRow(kind, tables));
  ++rowsWritten_;
}

void OutputFiles::CloseDroppingNew() {
  const bool drop = file_.IsOpen() && made_ && rowsWritten_ == 0;
  Close();
  if (drop) QFile::remove(fileName_);
}

void OutputFiles::WriteLine(const QString& line) {
  // One write of the whole line: on a failure the file is cut back to the line before.
  const int error = file_.Write(ToAnsi(line) + "\r\n");
  if (!error) return;
  file_.Close();  // the write's error is the one to tell
  throw FileError(fileName_, error);
}

void OutputFiles::Sync() {
  if (!file_.IsOpen()) return;
  if (const int error = file_.Sync()) {
    file_.Close();  // the sync's error is the one to tell
    throw FileError(fileName_, error);
  }
}

void OutputFiles::Close() {
  // A file is on the disk when it is closed: what is noted of its rows after that holds.
  Sync();
  if (const int error = file_.Close()) throw FileError(fileName_, error);
}

}  // namespace orbik
