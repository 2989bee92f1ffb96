/*
 * Collects one meter, one month, the formats and a folder, and hands them to MakeReports as a
 * ReportRequest. The constructor builds the widgets and ends by filling the meter list from the
 * store; if that fails or finds no meters, the make button is disabled. Make opens the store anew
 * on each press, so no connection is held while the dialog waits. Results and problems go to the
 * same status label, and the first file made is passed to opener_.
 */
#include "app/ui/ReportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "report/MonthReports.h"
#include "report/ReportBlocks.h"
#include "store/StoreReader.h"

namespace orbik {

ReportDialog::ReportDialog(StoreAddress store, const QString& folder, QWidget* parent)
    : QDialog(parent),
      store_(std::move(store)),
      opener_([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }) {
  setWindowTitle(QStringLiteral("Отчёт за месяц"));
  meterBox = new QComboBox(this);
  meterBox->setMinimumContentsLength(24);
  // Starts at the previous month. addMonths cuts the day to the month's length, so 31 March gives
  // the last day of February, not a day in March.
  monthEdit = new QDateEdit(QDate::currentDate().addMonths(-1), this);
  monthEdit->setDisplayFormat(QStringLiteral("MM.yyyy"));
  pdfBox = new QCheckBox(QStringLiteral("PDF"), this);
  xlsxBox = new QCheckBox(QStringLiteral("XLSX"), this);
  csvBox = new QCheckBox(QStringLiteral("CSV"), this);
  pdfBox->setChecked(true);
  xlsxBox->setChecked(true);
  folderEdit = new QLineEdit(folder, this);
  folderButton = new QPushButton(QStringLiteral("..."), this);
  makeButton = new QPushButton(QStringLiteral("Составить и открыть"), this);
  makeButton->setDefault(true);
  statusLabel = new QLabel(this);
  statusLabel->setWordWrap(true);

  auto* formats = new QHBoxLayout;
  formats->addWidget(pdfBox);
  formats->addWidget(xlsxBox);
  formats->addWidget(csvBox);
  formats->addStretch();
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folderEdit, 1);
  folderRow->addWidget(folderButton);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Прибор"), meterBox);
  form->addRow(QStringLiteral("Месяц"), monthEdit);
  form->addRow(QStringLiteral("Форматы"), formats);
  form->addRow(QStringLiteral("Папка"), folderRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // ActionRole leaves the dialog open after a press, so the status stays readable and another
  // report can be made.
  buttons->addButton(makeButton, QDialogButtonBox::ActionRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(statusLabel);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(makeButton, &QPushButton::clicked, this, &ReportDialog::Make);
  connect(folderButton, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка отчётов"),
                                                             folderEdit->text());
    // A cancelled folder dialog returns an empty string, and the folder already entered then
    // stays.
    if (!chosen.isEmpty()) folderEdit->setText(chosen);
  });
  // Comes last because it writes to meterBox, makeButton and statusLabel, which must exist by
  // then.
  LoadMeters();
}

void ReportDialog::Status(const QString& text, bool problem) {
  statusLabel->setStyleSheet(problem ? QStringLiteral("color: red") : QString());
  statusLabel->setText(text);
}

void ReportDialog::LoadMeters() {
  meterBox->clear();
  RecordStore store(store_);
  if (!store.Open()) {
    Status(store.Problem(), true);
    makeButton->setEnabled(false);
    return;
  }
  StoreReader reader(store);
  const auto meters = reader.Meters();
  if (!meters) {
    Status(reader.Problem(), true);
    makeButton->setEnabled(false);
    return;
  }
  for (const StoredMeter& meter : *meters) meterBox->addItem(meter.Name());
  makeButton->setEnabled(!meters->empty());
  if (meters->empty()) Status(QStringLiteral("В хранилище нет приборов"), true);
}

// The meter text must equal an item's whole text as meter.Name() gave it. An unknown meter leaves
// the selection as it is, while a valid month is still taken over.
void ReportDialog::Preselect(const QString& meter, const QDate& month) {
  const int index = meterBox->findText(meter);
  if (index >= 0) meterBox->setCurrentIndex(index);
  if (month.isValid()) monthEdit->setDate(month);
}

void ReportDialog::Make() {
  // Cleared before any check, so MadeFiles() is empty after a failed attempt and does not return
  // the files of an earlier one.
  made_.clear();
  ReportRequest request;
  request.month = monthEdit->date();
  request.meters = {meterBox->currentText()};
  request.formats = {pdfBox->isChecked(), xlsxBox->isChecked(), csvBox->isChecked()};
  request.folder = folderEdit->text();
  request.summary = false;
  if (!request.formats.pdf && !request.formats.xlsx && !request.formats.csv) {
    Status(QStringLiteral("Выберите хотя бы один формат"), true);
    return;
  }
  RecordStore store(store_);
  QString problem;
  std::optional<ReportOutcome> outcome;
  if (store.Open()) outcome = MakeReports(store, request, QDateTime::currentDateTime(), &problem);
  if (!outcome) {
    // An empty outcome has two sources. If Open failed, MakeReports did not run and problem is
    // still empty, so the store's own text is shown; otherwise problem takes precedence.
    Status(problem.isEmpty() ? store.Problem() : problem, true);
    return;
  }
  made_ = outcome->files;
  // The request names a single meter, so the first report is the one to describe.
  const MonthReport& report = outcome->reports.front();
  // The three texts go in with one arg() call, so a percent sign and digit inside a meter's name
  // is not taken for a placeholder.
  Status(QStringLiteral("%1: %2, %3")
             .arg(report.meter.Name(), DaysWithDataText(report), ReconciliationText(report)),
         outcome->flawed);
  // A flawed outcome only turns the status red; its first file is opened all the same.
  if (!made_.isEmpty()) opener_(made_.front());
}

}  // namespace orbik
