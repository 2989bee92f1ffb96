// The main window: every setting of a reading run, the saved profiles, the button that starts and
// stops a run, and the log pane.
#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/ReadingRun.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace orbik {

class StoreSink;

class ChannelLog;
class DropDownComboBox;
class LogMemo;
class Messages;
class RunProgress;
class RunStatusBar;
class TDataForm;
class SortedListBox;
class TLicForm;
class TModBusdrv;

// The window is also what a reading run reads its settings from.
class TForm1 : public QWidget, public RunHost {
  Q_OBJECT

 public:
  // `programFolder` ends in a path separator and holds OrbikData.ini. The window reads the
  // [General] keys into `bus.Settings` and becomes the pane of `log` as it is created.
  TForm1(QString programFolder, ChannelLog& log, TModBusdrv& bus, QWidget* parent = nullptr);
  ~TForm1() override;

  // The message dialog, created after the window, through which runs and profiles speak.
  void UseMessages(Messages& messages);

  // The agreement shown when the window first becomes active; anything but "Принять" calls
  // `endProgram`.
  void UseAgreement(TLicForm& dialog, std::function<void()> endProgram);

  QString IniPath() const { return programFolder_ + QStringLiteral("OrbikData.ini"); }

  // What a reading run reads from the window. The start position of every stored-data read is
  // the date of dtBegin at 17:54:06.044.
  bool ShowLogTicked() const override;
  QString AddressText() const override;
  ConnectionChoice Connection() const override;
  int FamilyIndex() const override;
  bool KindTicked(ArchiveKind kind) const override;
  QDateTime StartDateTime() const override;

  void FormCreate();
  void FormActivate();
  void cbCOMDropDown();
  void cbTCPClick();  // also on a click of cbModem: shows the TCP or the serial fields
  // The family rules for the chosen family; also run when the operator picks another family.
  void cbDeviceChange();
  void cbEchoClick();
  // "Читать" starts a run; "Прервать" asks the run to stop; "Ожидание" does nothing.
  void btnDoDeviceClick();
  bool RunInProgress() const { return runInProgress_; }

  // Saved profiles: a click on a name, or its selection by the keyboard, loads it; "Сохранить"
  // stores the settings under the typed name; "Удалить" removes the selected one.
  void lbIniClick();
  void btnSaveClick();
  void btnDelClick();

  // The register probe with the window's settings; ignored while a run or a probe holds the
  // channel. The read button and the probe button are disabled until it has ended.
  void SpeedButton2Click();
  bool ProbeInProgress() const { return probeInProgress_; }

  QLabel* Label1;
  DropDownComboBox* cbCOM;
  QSpinBox* sePort;
  QLabel* lbADDR;
  QComboBox* cbSpeed;
  QLineEdit* edADDR;
  QCheckBox* cbTCP;
  QCheckBox* cbModem;
  QCheckBox* cbEcho;
  QLabel* Label5;
  QLineEdit* edModem;
  QLabel* Label3;
  QLineEdit* edAddress;
  SortedListBox* lbIni;
  QLabel* Label2;
  QToolButton* SpeedButton2;
  QSpinBox* SpinEdit1;
  QLineEdit* edConf;
  QPushButton* btnSave;
  QPushButton* btnDel;
  QGroupBox* gbData;
  QCheckBox* cbArcHour;
  QCheckBox* cbArcDay;
  QCheckBox* cbArcMonth;
  QCheckBox* cbArcInt;
  QCheckBox* cbArcEDay;
  QCheckBox* cbLog;
  QCheckBox* cbLogZ;
  QLabel* Label6;
  QDateEdit* dtBegin;
  QLabel* Label4;
  QComboBox* cbDevice;
  QPushButton* btnDoDevice;
  LogMemo* memLog;
  QCheckBox* cbShowLog;
  // Below the settings, while the window is taller than them: the run's progress and summary.
  RunStatusBar* sbRun;

  // The data window, opened once and raised again; at the meter when one is named.
  void OpenData(const QString& model = {}, const QString& factoryNumber = {});
  TDataForm* DataForm() const { return dataForm_; }
  // The window that makes a meter's monthly report from the store.
  void OpenReport();

 protected:
  void changeEvent(QEvent* event) override;
  // Closing during a run or a probe asks it to stop and closes the window when it has ended.
  void closeEvent(QCloseEvent* event) override;
  // Enter that no control of the window keeps for itself presses the default button btnSave.
  void keyPressEvent(QKeyEvent* event) override;
  // Wider and taller, the log pane and the profile list take the room; the controls below them
  // keep their distance to the bottom.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  // The profile list refilled from the INI file, without `General`.
  void FillProfileList();

  QString programFolder_;
  ChannelLog& log_;
  TModBusdrv& bus_;
  TLicForm* agreement_ = nullptr;
  std::function<void()> endProgram_;
  bool agreementAsked_ = false;
  int rulesFamily_ = 0;  // the family whose rules the boxes follow; the first one at start
  std::unique_ptr<RunProgress> progress_;
  QTimer progressClock_;  // the elapsed time moves on during the line's long waits too
  std::unique_ptr<ReadingRun> run_;
  TDataForm* dataForm_ = nullptr;
  // The controls below the profile list and the log pane, with their tops at the smallest size.
  std::vector<std::pair<QWidget*, int>> belowLists_;
  std::unique_ptr<StoreSink> storeSink_;
  QString loadedProfile_;  // the profile loaded last: the store notes it as the meters' reader
  QString storeProblem_;   // an INI file's store address that names no store, logged at each run
  bool runInProgress_ = false;
  bool closeWhenRunEnds_ = false;
  Messages* messages_ = nullptr;
  bool probeInProgress_ = false;
  bool closeWhenProbeEnds_ = false;  // also ends the probe after its read in progress
};

}  // namespace orbik
