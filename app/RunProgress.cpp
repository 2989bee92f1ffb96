/*
 * Follows a reading run through the callbacks it makes and keeps two things: the state behind the
 * one-line progress text, and a summary with an entry per meter. Begin resets both, the callbacks
 * fill them in, and End fixes the elapsed time. Entries are only appended during a run, so the
 * last one is the meter being read, and rows, files and errors are booked to it. Steps that change
 * the progress line go through Tell, which calls Changed.
 */
#include "app/RunProgress.h"

#include <QDir>
#include <QFileInfo>

#include "app/KindTexts.h"
#include "app/MeterText.h"

namespace orbik {

// Hours are neither padded nor wrapped at 24: 3725400 ms is 3725 s, shown as 1:02:05.
QString ElapsedText(qint64 ms) {
  const qint64 seconds = ms / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int RunSummary::MetersRead() const {
  int read = 0;
  // Adds 1 only when both hold. A meter that failed after some files were made is not counted
  // here, though Records and Files still include its share.
  for (const MeterOutcomeSummary& meter : meters)
    read += meter.failure.isEmpty() && meter.files > 0;
  return read;
}

int RunSummary::Records() const {
  int records = 0;
  for (const MeterOutcomeSummary& meter : meters) records += meter.records;
  return records;
}

int RunSummary::Files() const {
  int files = 0;
  for (const MeterOutcomeSummary& meter : meters) files += meter.files;
  return files;
}

QString RunSummary::DataFolder() const {
  // A meter's folder is Data/<day>/<model>/<factory number>.
  for (const MeterOutcomeSummary& meter : meters)
    if (!meter.folder.isEmpty()) return QDir::cleanPath(meter.folder + QStringLiteral("/../.."));
  return {};
}

RunProgress::RunProgress(Messages& operatorMessages) : operator_(operatorMessages) {}

// Tell comes last so that Changed finds the fresh state; elapsed_ must be running by then, since
// ProgressText reads it.
void RunProgress::Begin() {
  summary_ = {};
  running_ = true;
  kind_.reset();
  rows_ = 0;
  elapsed_.start();
  Tell();
}

void RunProgress::End() {
  summary_.elapsedMs = elapsed_.elapsed();
  running_ = false;
  kind_.reset();
  Tell();
}

void RunProgress::Tell() {
  // RowWritten measures its pause from here, so any step told in between also puts off the next
  // report of rows.
  sinceTold_.start();
  if (Changed) Changed();
}

MeterOutcomeSummary* RunProgress::Current() {
  return summary_.meters.empty() ? nullptr : &summary_.meters.back();
}

QString RunProgress::ProgressText() const {
  QString text;
  if (!summary_.meters.empty()) {
    text = QStringLiteral("Прибор %1 из %2, адрес %3")
               .arg(summary_.meters.size())
               .arg(summary_.metersToRead)
               .arg(summary_.meters.back().address);
    if (kind_) text += QStringLiteral(": %1, записей %2").arg(TextsOf(*kind_).title).arg(rows_);
  } else {
    text = QStringLiteral("Подключение");
  }
  return text + QStringLiteral(", ") + ElapsedText(elapsed_.elapsed());
}

QString RunProgress::SummaryText() const {
  return QStringLiteral("Прочитано приборов %1 из %2, записей %3, файлов %4, за %5")
      .arg(summary_.MetersRead())
      .arg(summary_.meters.size())
      .arg(summary_.Records())
      .arg(summary_.Files())
      .arg(ElapsedText(summary_.elapsedMs));
}

void RunProgress::MetersToRead(int count) {
  summary_.metersToRead = count;
  Tell();
}

void RunProgress::MeterStarted(std::uint8_t address) {
  kind_.reset();
  summary_.meters.push_back(MeterOutcomeSummary{address, {}, {}, {}, 0, 0, {}});
  Tell();
}

// No Tell here: the progress line shows neither the model nor the number.
void RunProgress::MeterIdentified(const RunTables& meter) {
  if (MeterOutcomeSummary* current = Current()) {
    current->model = OneLineText(meter.ModelName);
    current->factoryNumber = OneLineText(meter.FactoryNumber);
  }
}

void RunProgress::FileMade(const QString& path) {
  if (MeterOutcomeSummary* current = Current()) {
    ++current->files;
    current->folder = QFileInfo(path).absolutePath();
  }
}

void RunProgress::KindStarted(ArchiveKind kind, const RecordPosition&) {
  kind_ = kind;
  rows_ = 0;
  Tell();
}

bool RunProgress::RowWritten(ArchiveKind, int rows, const QDateTime&) {
  rows_ = rows;
  if (MeterOutcomeSummary* current = Current()) ++current->records;
  if (sinceTold_.elapsed() >= kRowsEveryMs) Tell();
  return false;
}

void RunProgress::KindEnded(ArchiveKind, int, bool) {
  kind_.reset();
  Tell();
}

int RunProgress::ShowError(const QString& text) {
  if (running_) {
    // Before the first MeterStarted a failure belongs to the run, afterwards to the last meter
    // started. Only the first text is kept.
    QString& failure = Current() ? Current()->failure : summary_.failure;
    if (failure.isEmpty()) failure = text;
  }
  return operator_.ShowError(text);
}

int RunProgress::ShowConf(const QString& text) {
  return operator_.ShowConf(text);
}

int RunProgress::ShowInf(const QString& text) {
  return operator_.ShowInf(text);
}

int RunProgress::ShowCont(const QString& text) {
  return operator_.ShowCont(text);
}

}  // namespace orbik
