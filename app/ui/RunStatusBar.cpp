/*
 * Lays out two text lines and three buttons by hand and refills them from a RunProgress. While a
 * run goes on, Show touches the progress line alone; once it has ended, Show rebuilds the failure
 * line, its tooltip, the meter menu and the data folder. The uncut failure text stays in
 * failures_, so that each resize can shorten it afresh. Presses on the report and data buttons
 * leave as signals, and the folder button opens folder_ directly.
 */
#include "app/ui/RunStatusBar.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "app/RunProgress.h"
#include "app/ui/UiFonts.h"

namespace orbik {
namespace {

constexpr int kLeft = 16;
constexpr int kButtonWidth = 110;

QString MeterName(const MeterOutcomeSummary& meter) {
  QString name = QStringLiteral("адрес %1").arg(meter.address);
  if (!meter.model.isEmpty()) name += u' ' + meter.model;
  if (!meter.factoryNumber.isEmpty()) name += QStringLiteral(" № ") + meter.factoryNumber;
  return name;
}

QString MeterLine(const MeterOutcomeSummary& meter) {
  QString line = MeterName(meter) +
                 QStringLiteral(": записей %1, файлов %2").arg(meter.records).arg(meter.files);
  if (!meter.failure.isEmpty()) line += QStringLiteral(", ") + meter.failure;
  return line;
}

}  // namespace

RunStatusBar::RunStatusBar(QWidget* parent) : QWidget(parent) {
  lbProgress = new QLabel(this);
  lbProgress->setFont(UiFont(13));
  lbFailures = new QLabel(this);
  lbFailures->setFont(UiFont(12));
  btnFolder = new QPushButton(QStringLiteral("Папка данных"), this);
  btnFolder->setEnabled(false);
  btnReport = new QPushButton(QStringLiteral("Отчёт..."), this);
  connect(btnReport, &QPushButton::clicked, this, &RunStatusBar::ReportAsked);
  btnData = new QToolButton(this);
  btnData->setText(QStringLiteral("Данные"));
  btnData->setPopupMode(QToolButton::MenuButtonPopup);
  meters_ = new QMenu(btnData);
  btnData->setMenu(meters_);
  // A press on the button itself asks for data with no meter chosen; the menu's actions name one.
  connect(btnData, &QToolButton::clicked, this, [this] { emit DataAsked({}, {}); });
  connect(btnFolder, &QPushButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder_)); });
  setFixedHeight(kHeight);
}

void RunStatusBar::resizeEvent(QResizeEvent*) {
  // The 24 is two gaps of 8 between the buttons and 8 at the right edge, 354 in all. At a width of
  // 800 the buttons start at 446, 564 and 682, and the texts get 422.
  const int buttons = 3 * kButtonWidth + 24;
  const int textWidth = std::max(0, width() - kLeft - buttons - 8);
  lbProgress->setGeometry(kLeft, 4, textWidth, 20);
  lbFailures->setGeometry(kLeft, 24, textWidth, 18);
  btnReport->setGeometry(width() - buttons, 11, kButtonWidth, 25);
  btnFolder->setGeometry(width() - 2 * kButtonWidth - 16, 11, kButtonWidth, 25);
  btnData->setGeometry(width() - kButtonWidth - 8, 11, kButtonWidth, 25);
  // The cut depends on the label's width, so it is redone after the geometry is set.
  ShowFailures();
}

void RunStatusBar::ShowFailures() {
  lbFailures->setText(
      lbFailures->fontMetrics().elidedText(failures_, Qt::ElideRight, lbFailures->width()));
}

void RunStatusBar::Show(const RunProgress& progress) {
  if (progress.Running()) {
    lbProgress->setText(progress.ProgressText());
    return;
  }
  const RunSummary& summary = progress.Summary();
  lbProgress->setText(progress.SummaryText());
  QStringList failures;
  QStringList all;
  if (!summary.failure.isEmpty()) failures << summary.failure;
  meters_->clear();
  for (const MeterOutcomeSummary& meter : summary.meters) {
    all << MeterLine(meter);
    if (!meter.failure.isEmpty())
      failures << MeterName(meter) + QStringLiteral(" - ") + meter.failure;
    // Without a factory number there is nothing to ask the data by, so the meter gets no menu
    // action. It is already in the tooltip and, if it failed, in the failure line.
    if (meter.factoryNumber.isEmpty()) continue;
    // Model and number are captured by value, because the action outlives this call and the
    // summary it reads from.
    connect(meters_->addAction(MeterLine(meter)), &QAction::triggered, this,
            [this, model = meter.model, number = meter.factoryNumber] {
              emit DataAsked(model, number);
            });
  }
  folder_ = summary.DataFolder();
  btnFolder->setEnabled(!folder_.isEmpty());
  btnFolder->setToolTip(QDir::toNativeSeparators(folder_));
  failures_ = failures.isEmpty() ? QStringLiteral("Без ошибок")
                                 : QStringLiteral("Ошибки: ") + failures.join(QStringLiteral("; "));
  ShowFailures();
  lbFailures->setToolTip(all.join(u'\n'));
}

}  // namespace orbik
