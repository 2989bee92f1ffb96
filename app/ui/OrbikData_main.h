// The main window: every setting of a reading run, the saved profiles, the button that starts and
// stops a run, and the log pane.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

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

class ChannelLog;
class DropDownComboBox;
class LogMemo;
class SortedListBox;
class TLicForm;
class TModBusdrv;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // `programFolder` ends in a path separator and holds OrbikData.ini. The window reads the
  // [General] keys into `bus.Settings` and becomes the pane of `log` as it is created.
  TForm1(QString programFolder, ChannelLog& log, TModBusdrv& bus, QWidget* parent = nullptr);

  // The agreement shown when the window first becomes active; anything but "Принять" calls
  // `endProgram`.
  void UseAgreement(TLicForm& dialog, std::function<void()> endProgram);

  QString IniPath() const { return programFolder_ + QStringLiteral("OrbikData.ini"); }

  // The start position of every stored-data read: the date of dtBegin at 17:54:06.044.
  QDateTime StartDateTime() const;

  void FormCreate();
  void FormActivate();
  void cbCOMDropDown();
  void cbTCPClick();  // also on a click of cbModem: shows the TCP or the serial fields
  void cbDeviceChange();
  void cbEchoClick();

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

 protected:
  void changeEvent(QEvent* event) override;
  // Enter that no control of the window keeps for itself presses the default button btnSave.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();

  QString programFolder_;
  ChannelLog& log_;
  TModBusdrv& bus_;
  TLicForm* agreement_ = nullptr;
  std::function<void()> endProgram_;
  bool agreementAsked_ = false;
};

}  // namespace orbik
