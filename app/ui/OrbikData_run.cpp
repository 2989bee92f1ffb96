// The main window's side of a reading run: the read button, the settings the run reads, and
// closing the window while a run goes on.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "app/Messages.h"
#include "app/RunProgress.h"
#include "app/ui/DropDownComboBox.h"
#include "app/ui/OrbikData_main.h"
#include "app/ui/RunStatusBar.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "store/StoreSink.h"

namespace orbik {
namespace {

const QString kRead = QStringLiteral("Читать");
const QString kStop = QStringLiteral("Прервать");
const QString kWaiting = QStringLiteral("Ожидание");

}  // namespace

void TForm1::UseMessages(Messages& messages) {
  messages_ = &messages;
  // The run's messages reach the operator through its progress, which notes them for the summary.
  progress_ = std::make_unique<RunProgress>(messages);
  progress_->Changed = [this] { sbRun->Show(*progress_); };
  progressClock_.setInterval(1000);
  connect(&progressClock_, &QTimer::timeout, this, [this] { sbRun->Show(*progress_); });
  run_ = std::make_unique<ReadingRun>(bus_, log_, *progress_, programFolder_);
  run_->SetCompanion(*progress_);
  // Every record goes to the store too: the INI file's, or the one beside Data.
  QString error;
  const std::optional<StoreAddress> store = ChooseStore({}, programFolder_, &error);
  if (!store) {
    storeProblem_ = QStringLiteral("Хранилище не пополняется: ") + error;
    return;
  }
  storeSink_ =
      std::make_unique<StoreSink>(*store, [this](const QString& text) { log_.Write(text); });
  // The store notes who read each meter: the profile loaded last, and the address.
  storeSink_->SetReading([this] {
    return StoreSink::Reading{loadedProfile_, bus_.Settings.MeterAddress};
  });
  run_->SetRecordSink(*storeSink_);
}

bool TForm1::ShowLogTicked() const {
  return cbShowLog->isChecked();
}

QString TForm1::AddressText() const {
  return edAddress->text();
}

ConnectionChoice TForm1::Connection() const {
  ConnectionChoice choice;
  choice.Tcp = cbTCP->isChecked();
  choice.TcpHost = edADDR->text();
  choice.TcpPort = sePort->value();
  choice.PortName = cbCOM->currentText();
  choice.SpeedText = cbSpeed->currentText();
  choice.Echo = cbEcho->isChecked();
  choice.Modem = cbModem->isChecked();
  choice.DialString = edModem->text();
  return choice;
}

int TForm1::FamilyIndex() const {
  return cbDevice->currentIndex();
}

bool TForm1::KindTicked(ArchiveKind kind) const {
  const QCheckBox* const boxes[kArchiveKindCount] = {cbArcHour, cbArcDay, cbArcMonth, cbArcInt,
                                                     cbArcEDay, cbLog,    cbLogZ};
  return boxes[static_cast<int>(kind)]->isChecked();
}

void TForm1::btnDoDeviceClick() {
  const QString caption = btnDoDevice->text();
  if (caption == kStop) {
    run_->StopRequested = true;
    btnDoDevice->setText(kWaiting);
    btnDoDevice->setEnabled(false);
    return;
  }
  if (caption != kRead || !run_) return;
  run_->StopRequested = false;
  btnDoDevice->setText(kStop);
  runInProgress_ = true;
  SpeedButton2->setEnabled(false);  // the run holds the channel
  if (!storeProblem_.isEmpty()) log_.Write(storeProblem_);
  progress_->Begin();
  progressClock_.start();
  run_->DoDevice(*this);
  progressClock_.stop();
  progress_->End();
  runInProgress_ = false;
  SpeedButton2->setEnabled(true);
  btnDoDevice->setText(kRead);
  btnDoDevice->setEnabled(true);
  if (closeWhenRunEnds_) close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (probeInProgress_) {  // the probe ends after its read in progress and closes the window
    event->ignore();
    closeWhenProbeEnds_ = true;
    return;
  }
  if (!runInProgress_) {
    event->accept();
    return;
  }
  // The run's exchanges go on undisturbed until its next stop point; the window closes after.
  event->ignore();
  closeWhenRunEnds_ = true;
  if (btnDoDevice->text() == kStop) btnDoDeviceClick();
}

}  // namespace orbik
