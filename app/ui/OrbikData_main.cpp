/*
 * Builds the settings window at fixed coordinates and connects its controls to the bus settings,
 * the log and the data and report windows. The constructor creates the controls, sizes the window
 * and then lets FormCreate fill them from the serial ports, the profiles and the ini file. Clicks
 * later swap the serial and TCP fields or apply a device family's rules to the archive boxes. The
 * window's activation runs the agreement given to UseAgreement, once, and a refusal ends the
 * program.
 */
#include "app/ui/OrbikData_main.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <climits>

#include "app/Messages.h"
#include "app/RunProgress.h"
#include "app/ui/ComboText.h"
#include "app/ui/Data_Frm.h"
#include "app/ui/DropDownComboBox.h"
#include "app/ui/Lic_Frm.h"
#include "app/ui/LogMemo.h"
#include "app/ui/ReportDialog.h"
#include "app/ui/RunStatusBar.h"
#include "app/ui/SortedListBox.h"
#include "app/ui/UiFonts.h"
#include "modbus/ChannelLog.h"
#include "modbus/Common_Def.h"
#include "modbus/LocaleFormats.h"
#include "modbus/ModBus_Drv.h"
#include "store/StoreAddress.h"
#include "store/StoreSink.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

namespace orbik {
namespace {

// The design size that the coordinates below are written for; resizeEvent measures growth against
// it.
constexpr int kClientWidth = 759;
constexpr int kClientHeight = 595;
constexpr int kFieldFontSize = 13;  // labels, edit fields, combo boxes and check boxes

QLabel* MakeLabel(QWidget* parent, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, parent);
  label->setFont(UiFont(kFieldFontSize));
  label->move(left, top);
  // Only a position is given, so the label must take its size from the caption, after the font is
  // set.
  label->adjustSize();
  return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& caption, QRect place) {
  auto* box = new QCheckBox(caption, parent);
  box->setFont(UiFont(kFieldFontSize));
  box->setGeometry(place);
  return box;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& text, QRect place) {
  auto* edit = new QLineEdit(text, parent);
  edit->setFont(UiFont(kFieldFontSize));
  edit->setGeometry(place);
  return edit;
}

// Takes a box made by the caller, so that it serves both a plain QComboBox and the
// DropDownComboBox of the ports, and returns it so that creation and setup fit one expression.
QComboBox* SetUpComboBox(QComboBox* box, bool editable, QRect place) {
  box->setFont(UiFont(kFieldFontSize));
  box->setEditable(editable);
  box->setInsertPolicy(QComboBox::NoInsert);  // Enter belongs to the default button
  box->setGeometry(place);
  return box;
}

QSpinBox* MakeSpinEdit(QWidget* parent, int value, QRect place) {
  auto* spin = new QSpinBox(parent);
  // Must come before the value: a new QSpinBox ends at 99 and would cut 4001 down to that.
  spin->setRange(INT_MIN, INT_MAX);
  spin->setValue(value);
  spin->setGeometry(place);
  return spin;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, QRect place) {
  auto* button = new QPushButton(caption, parent);
  button->setAutoDefault(true);  // Enter on a focused button presses that button
  button->setGeometry(place);
  return button;
}

QStringList SortedSerialPorts() {
  QStringList ports;
  ListSerialPorts(ports);
  SortAsOperator(ports);
  return ports;
}

}  // namespace

TForm1::TForm1(QString programFolder, ChannelLog& log, TModBusdrv& bus, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      programFolder_(std::move(programFolder)),
      log_(log),
      bus_(bus) {
  setFont(UiFont(11));
  // The settings fill the specified client area; the status strip opens below them.
  setMinimumSize(kClientWidth, kClientHeight);
  // resizeEvent uses the lists, the log and the strip without null checks, so the controls must
  // exist before the window is resized.
  CreateControls();
  resize(kClientWidth, kClientHeight + RunStatusBar::kHeight);
  const QRect desktop = QGuiApplication::primaryScreen()->geometry();
  move(desktop.center() - QPoint(width() / 2, height() / 2));
  // Last, since it writes into the controls and hands memLog to the log.
  FormCreate();
}

void TForm1::CreateControls() {
  Label1 = MakeLabel(this, QStringLiteral("Port"), 16, 5);
  cbCOM = new DropDownComboBox(this);
  SetUpComboBox(cbCOM, true, {16, 24, 81, 24});
  connect(cbCOM, &DropDownComboBox::DropDown, this, &TForm1::cbCOMDropDown);
  sePort = MakeSpinEdit(this, 4001, {16, 23, 73, 26});
  // The port number lies over cbCOM, and edADDR over cbSpeed; one of each pair is visible. Hiding
  // these two matches the unticked cbTCP at the start, and cbTCPClick swaps them later.
  sePort->hide();

  lbADDR = MakeLabel(this, QStringLiteral("Скорость"), 16, 54);
  cbSpeed = SetUpComboBox(new QComboBox(this), true, {16, 73, 81, 24});
  cbSpeed->addItems({QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                     QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                     QStringLiteral("115200")});
  ShowComboText(*cbSpeed, QStringLiteral("19200"));
  edADDR = MakeEdit(this, QStringLiteral("192.168.1.100"), {16, 73, 105, 24});
  edADDR->hide();

  cbTCP = MakeCheckBox(this, QStringLiteral("TCP"), {16, 98, 49, 17});
  cbModem = MakeCheckBox(this, QStringLiteral("Модем"), {16, 114, 73, 17});
  cbEcho = MakeCheckBox(this, QStringLiteral("M-Bus"), {16, 130, 73, 17});
  // clicked comes from the user and not from setChecked(), so code that ticks these boxes must
  // call the slot itself. A click on cbModem runs the same slot, which looks only at cbTCP and so
  // leaves the fields as they are.
  connect(cbTCP, &QCheckBox::clicked, this, &TForm1::cbTCPClick);
  connect(cbModem, &QCheckBox::clicked, this, &TForm1::cbTCPClick);
  connect(cbEcho, &QCheckBox::clicked, this, &TForm1::cbEchoClick);

  Label5 = MakeLabel(this, QStringLiteral("Строка набора для модема"), 16, 152);
  edModem = MakeEdit(this, QString(), {16, 172, 362, 24});
  Label3 = MakeLabel(this, QStringLiteral("Адреса приборов"), 16, 204);
  edAddress = MakeEdit(this, QStringLiteral("1"), {16, 224, 362, 24});
  edAddress->setToolTip(
      QStringLiteral("Здесь вводится список адресов приборов через пробел и/или диапазоном через "
                     "\"-\".\nНапример:   1 3 6-11 18"));

  lbIni = new SortedListBox(this);
  lbIni->setGeometry(16, 256, 362, 249);
  connect(lbIni, &SortedListBox::Chosen, this, &TForm1::lbIniClick);
  Label2 = MakeLabel(this, QStringLiteral("Имя для сохранения"), 16, 511);
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setGeometry(252, 511, 23, 22);
  SpeedButton2->setFocusPolicy(Qt::NoFocus);  // a blank button: no caption, no picture
  connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  SpinEdit1 = MakeSpinEdit(this, 0, {281, 511, 65, 22});
  edConf = MakeEdit(this, QString(), {16, 533, 362, 21});
  btnSave = MakeButton(this, QStringLiteral("Сохранить"), {50, 560, 75, 25});
  btnSave->setDefault(true);
  btnDel = MakeButton(this, QStringLiteral("Удалить"), {252, 560, 75, 25});
  connect(btnSave, &QPushButton::clicked, this, &TForm1::btnSaveClick);
  connect(btnDel, &QPushButton::clicked, this, &TForm1::btnDelClick);

  gbData = new QGroupBox(QStringLiteral("Читать архивы"), this);
  gbData->setGeometry(132, 8, 131, 145);
  // The boxes are children of gbData, so their coordinates count from its corner and not from the
  // window's.
  const auto kindBox = [this](const QString& caption, int top) {
    return MakeCheckBox(gbData, caption, {9, top, 120, 17});
  };
  cbArcHour = kindBox(QStringLiteral("Почасовой"), 21);
  cbArcDay = kindBox(QStringLiteral("Посуточный"), 37);
  cbArcMonth = kindBox(QStringLiteral("Помесячный"), 54);
  cbArcInt = kindBox(QStringLiteral("Интегральный"), 71);
  cbArcEDay = kindBox(QStringLiteral("Аварийный"), 88);
  cbLog = kindBox(QStringLiteral("Журнал событий"), 105);
  cbLogZ = kindBox(QStringLiteral("Защ. журнал"), 122);

  Label6 = MakeLabel(this, QStringLiteral("Начинать с"), 276, 6);
  dtBegin = new QDateEdit(this);
  dtBegin->setGeometry(269, 25, 109, 24);
  dtBegin->setCalendarPopup(true);
  dtBegin->setDisplayFormat(OperatorLocale().dateFormat(QLocale::ShortFormat));

  Label4 = MakeLabel(this, QStringLiteral("Приборы"), 276, 53);
  cbDevice = SetUpComboBox(new QComboBox(this), false, {269, 75, 109, 24});
  // The order matters: cbDeviceChange casts the index of the item to DeviceFamily.
  cbDevice->addItems(
      {QStringLiteral("ОРБИК-306,7,8"), QStringLiteral("Тиль"), QStringLiteral("Орбик-213")});
  // Qt reports a pick of the item already chosen as well; only another family runs the rules.
  connect(cbDevice, &QComboBox::activated, this, [this](int family) {
    // rulesFamily_ is the index that cbDeviceChange last worked on. Picking the same family again
    // therefore leaves the ticks the user has set since. The signal does not come when code
    // changes the index.
    if (family != rulesFamily_) cbDeviceChange();
  });

  btnDoDevice = MakeButton(this, QStringLiteral("Читать"), {269, 105, 109, 47});
  btnDoDevice->setFont(UiFont(16));
  connect(btnDoDevice, &QPushButton::clicked, this, &TForm1::btnDoDeviceClick);

  memLog = new LogMemo(this);
  memLog->setGeometry(392, 8, 359, 546);
  cbShowLog =
      MakeCheckBox(this, QStringLiteral("Показывать канальные данные"), {480, 560, 249, 17});

  // Keeps the design top of each widget under the lists, from which resizeEvent works out its
  // place.
  for (QWidget* below : std::initializer_list<QWidget*>{Label2, SpeedButton2, SpinEdit1, edConf,
                                                        btnSave, btnDel, cbShowLog})
    belowLists_.emplace_back(below, below->y());
  sbRun = new RunStatusBar(this);
  sbRun->hide();
  connect(sbRun, &RunStatusBar::DataAsked, this, &TForm1::OpenData);
  connect(sbRun, &RunStatusBar::ReportAsked, this, &TForm1::OpenReport);
}

// Height beyond the design goes first to the status strip and then to the lists. With the strip
// and 100 pixels more, grow is 100: lbIni becomes 349 high, memLog 646, and btnSave moves from 560
// to 660. With less room than the strip needs, it is hidden and grow is 0. Extra width goes to
// memLog and the strip alone.
void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int extraHeight = height() - kClientHeight;
  const bool strip = extraHeight >= RunStatusBar::kHeight;
  const int grow = strip ? extraHeight - RunStatusBar::kHeight : 0;
  const int widen = width() - kClientWidth;
  lbIni->resize(362, 249 + grow);
  memLog->resize(359 + widen, 546 + grow);
  // Moves from the stored top, so that a series of resizes does not add up.
  for (const auto& [below, top] : belowLists_) below->move(below->x(), top + grow);
  sbRun->setGeometry(0, height() - RunStatusBar::kHeight, width(), RunStatusBar::kHeight);
  sbRun->setVisible(strip);
}

// Each call opens a new dialog that runs beside this window and deletes itself when closed. When
// no store can be chosen, the reason is shown only if messages_ has been set; without it the call
// just returns.
void TForm1::OpenReport() {
  QString error;
  const std::optional<StoreAddress> store = ChooseStore({}, programFolder_, &error);
  if (!store) {
    if (messages_) messages_->ShowError(QStringLiteral("Хранилище не открыто: ") + error);
    return;
  }
  // The folder name is joined on directly, so programFolder_ has to end with a separator.
  auto* dialog = new ReportDialog(*store, programFolder_ + QStringLiteral("Reports"), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

// The data window is made on the first request, as a child of this one, and used again afterwards.
// An empty factory number only brings it to the front and leaves its chosen meter alone.
void TForm1::OpenData(const QString& model, const QString& factoryNumber) {
  if (!dataForm_) {
    dataForm_ = new TDataForm(programFolder_, this);
  }
  dataForm_->show();
  dataForm_->raise();
  dataForm_->activateWindow();
  if (!factoryNumber.isEmpty()) dataForm_->ShowMeter(model, factoryNumber);
}

void TForm1::FormCreate() {
  const QStringList ports = SortedSerialPorts();
  cbCOM->addItems(ports);
  // Without ports nothing is chosen, and the editable box stays empty for typing.
  cbCOM->setCurrentIndex(ports.isEmpty() ? -1 : 0);

  dtBegin->setDate(QDate::currentDate());
  setWindowTitle(QStringLiteral("Программа чтения данных \"ОРБИК ДАТА\"   ") + VersionText());

  FillProfileList();

  const IniFile ini(IniPath());
  bus_.Settings.ShowLog = ini.ReadInteger(kGeneralSection, QStringLiteral("ShowLog"), 0);
  // ShowLog is a number in the settings, and any value above 0 shows as a tick.
  cbShowLog->setChecked(bus_.Settings.ShowLog > 0);
  bus_.Settings.GlobalTimeOut =
      ini.ReadInteger(kGeneralSection, QStringLiteral("GlobalTimeOut"), 1200);
  bus_.Settings.LocalTimeOut = ini.ReadInteger(kGeneralSection, QStringLiteral("LocalTimeOut"), 50);

  log_.SetPane(memLog);
}

// Keeps only a pointer, so the dialog must live until it has been asked. endProgram must be
// callable, since FormActivate calls it unchecked on a refusal. An activation before this call
// asks nothing and does not use up the one showing.
void TForm1::UseAgreement(TLicForm& dialog, std::function<void()> endProgram) {
  agreement_ = &dialog;
  endProgram_ = std::move(endProgram);
}

// The operator picks only a day; the time is always kStartTimeOfDay.
QDateTime TForm1::StartDateTime() const {
  return QDateTime(dtBegin->date(), kStartTimeOfDay);
}

TForm1::~TForm1() = default;

// Shown once per start: the agreement dialog closing makes the window active again.
void TForm1::FormActivate() {
  if (agreementAsked_ || !agreement_) return;
  // Set before exec(), whose event loop can deliver another queued FormActivate while the dialog
  // is still open.
  agreementAsked_ = true;
  if (agreement_->exec() != QDialog::Accepted) endProgram_();
}

// Runs just before the list opens, so ports plugged in since then appear. The text is saved first
// because clear() empties the edit field too, and a typed port name would be lost.
void TForm1::cbCOMDropDown() {
  const QString typed = cbCOM->currentText();
  cbCOM->clear();
  cbCOM->addItems(SortedSerialPorts());
  ShowComboText(*cbCOM, typed);
}

void TForm1::cbTCPClick() {
  const bool tcp = cbTCP->isChecked();
  cbCOM->setVisible(!tcp);
  cbSpeed->setVisible(!tcp);
  sePort->setVisible(tcp);
  edADDR->setVisible(tcp);
  lbADDR->setText(tcp ? QStringLiteral("IP адрес") : QStringLiteral("Скорость"));
  // The label was sized for its former caption, and a longer one would be cut off.
  lbADDR->adjustSize();
}

// Applies the family's rules to four of the archive boxes; hourly, daily and monthly are not in
// the table and keep their state. Rules can take a tick away but never set one, so going back to
// the former family does not bring it back.
void TForm1::cbDeviceChange() {
  const std::pair<QCheckBox*, ArchiveKind> boxes[] = {
      {cbArcInt, ArchiveKind::IntegralMonthly},
      {cbArcEDay, ArchiveKind::EmergencyDaily},
      {cbLog, ArchiveKind::EventJournal},
      {cbLogZ, ArchiveKind::ProtectedJournal},
  };
  const int index = cbDevice->currentIndex();
  // Recorded before the range check, so that an index without rules is remembered as well.
  rulesFamily_ = index;
  // With no item chosen the index is -1, which is no family; the boxes then stay as they are.
  if (index < 0 || index > 2) return;
  const auto family = static_cast<DeviceFamily>(index);
  for (const auto& [box, kind] : boxes) {
    box->setEnabled(KindSupport(family, kind));
    if (FamilyRulesUntick(family, kind)) box->setChecked(false);
  }
}

void TForm1::cbEchoClick() {
  // Goes straight into the bus settings, without waiting for a save or a run.
  bus_.Settings.EchoMode = cbEcho->isChecked();
}

// ActivationChange comes on losing activation as well as on gaining it, so isActiveWindow() picks
// out the gain.
void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Queued, so that the dialog's own event loop does not run inside the activation event.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    QMetaObject::invokeMethod(this, &TForm1::FormActivate, Qt::QueuedConnection);
}

// Makes Enter save from a field that passes the key on, since this is a plain QWidget without a
// dialog's default-button handling. memLog accepts Enter itself, so it does not save from there.
// With btnSave hidden or disabled the key takes its normal course.
void TForm1::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && btnSave->isVisible() && btnSave->isEnabled()) {
    btnSave->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace orbik
