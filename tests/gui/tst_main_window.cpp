// The main window: its controls and their places, the [General] keys and the profile list from
// the INI file, the family rules, the TCP or serial fields, the default button and the agreement.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <map>
#include <memory>

#include "Version_Def.h"
#include "app/ui/DropDownComboBox.h"
#include "app/ui/Lic_Frm.h"
#include "app/ui/LogMemo.h"
#include "app/ui/OrbikData_main.h"
#include "app/ui/RunStatusBar.h"
#include "app/ui/SortedListBox.h"
#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/Common_Def.h"
#include "modbus/LocaleFormats.h"
#include "modbus/ModBus_Drv.h"

using namespace orbik;

namespace {

// A main window over a folder of its own, with the INI file given (none when empty).
struct Window {
  // The order of the members below matters. The form is given the log and the bus, so they are
  // declared before it, and as members are destroyed in reverse order the form goes first.
  explicit Window(const QString& iniText = {}) {
    // Tests for null, not for empty: the default argument leaves the folder without an INI file,
    // while an empty literal would write an empty one.
    if (!iniText.isNull()) {
      QFile ini(folder.filePath(QStringLiteral("OrbikData.ini")));
      if (!ini.open(QIODevice::WriteOnly)) qFatal("cannot write the INI file");
      // Rows may use plain "\n"; the file gets CR LF line ends and the program's ANSI encoding.
      ini.write(ToAnsi(QString(iniText).replace(u'\n', QLatin1String("\r\n"))));
    }
    // Has to come after the file is written: generalKeys and profileList expect the values right
    // after construction, with no further call to load them.
    form = std::make_unique<TForm1>(folder.path() + u'/', log, bus);
  }
  QTemporaryDir folder;
  ChannelLog log{folder.path() + u'/'};
  TModBusdrv bus{log};
  std::unique_ptr<TForm1> form;
};

// Gives the one text by which a row recognises a control, whatever its class. Check boxes, push
// buttons and tool buttons all pass as QAbstractButton. A class with no branch here gives its name
// in angle brackets, such as "<QDateEdit>", so its row checks the type instead of a text.
QString Caption(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* spin = qobject_cast<QSpinBox*>(widget)) return QString::number(spin->value());
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText();
  return QStringLiteral("<%1>").arg(widget->metaObject()->className());
}

// Lets a data row name a control, since rows are built before there is a form to point into. The
// pointers hold only as long as the form lives, and at() throws for a name that is not listed.
std::map<QString, QWidget*> Controls(TForm1& f) {
  return {{"Label1", f.Label1},
          {"cbCOM", f.cbCOM},
          {"sePort", f.sePort},
          {"lbADDR", f.lbADDR},
          {"cbSpeed", f.cbSpeed},
          {"edADDR", f.edADDR},
          {"cbTCP", f.cbTCP},
          {"cbModem", f.cbModem},
          {"cbEcho", f.cbEcho},
          {"Label5", f.Label5},
          {"edModem", f.edModem},
          {"Label3", f.Label3},
          {"edAddress", f.edAddress},
          {"lbIni", f.lbIni},
          {"Label2", f.Label2},
          {"SpeedButton2", f.SpeedButton2},
          {"SpinEdit1", f.SpinEdit1},
          {"edConf", f.edConf},
          {"btnSave", f.btnSave},
          {"btnDel", f.btnDel},
          {"gbData", f.gbData},
          {"cbArcHour", f.cbArcHour},
          {"cbArcDay", f.cbArcDay},
          {"cbArcMonth", f.cbArcMonth},
          {"cbArcInt", f.cbArcInt},
          {"cbArcEDay", f.cbArcEDay},
          {"cbLog", f.cbLog},
          {"cbLogZ", f.cbLogZ},
          {"Label6", f.Label6},
          {"dtBegin", f.dtBegin},
          {"Label4", f.Label4},
          {"cbDevice", f.cbDevice},
          {"btnDoDevice", f.btnDoDevice},
          {"memLog", f.memLog},
          {"cbShowLog", f.cbShowLog}};
}

// A combo box emits activated() for a choice made by the user and not for setCurrentIndex(), so it
// is emitted by hand, even when the index has not changed.
void ChooseFamily(TForm1& form, int index) {
  form.cbDevice->setCurrentIndex(index);
  emit form.cbDevice->activated(index);
}

// Fixes the order in which the rows of familyRules list their values: cbArcInt, cbArcEDay, cbLog,
// cbLogZ. The boxes are read live on each call, so one object can be asked before and after a
// change.
struct FamilyBoxes {
  QList<QCheckBox*> all;
  explicit FamilyBoxes(TForm1& f) : all{f.cbArcInt, f.cbArcEDay, f.cbLog, f.cbLogZ} {}
  QList<bool> Enabled() const {
    QList<bool> result;
    for (QCheckBox* box : all) result.append(box->isEnabled());
    return result;
  }
  QList<bool> Ticked() const {
    QList<bool> result;
    for (QCheckBox* box : all) result.append(box->isChecked());
    return result;
  }
};

// Answers every agreement dialog that opens with `answer`, counting them.
struct AgreementAnswerer {
  // Polls every 20 ms, which works inside a modal dialog's event loop too, so the test need not
  // know when or how the dialog is opened.
  explicit AgreementAnswerer(std::function<void(TLicForm*)> answer) {
    QObject::connect(&timer, &QTimer::timeout, [this, answer] {
      if (auto* dialog = qobject_cast<TLicForm*>(QApplication::activeModalWidget())) {
        // Counts the polls that find the dialog open. This equals the number of dialogs as long as
        // each answer closes its dialog; one left open would be counted again 20 ms later.
        ++shown;
        answer(dialog);
      }
    });
    timer.start(20);
  }
  QTimer timer;
  int shown = 0;
};

}  // namespace

// Tests of the main window each build a Window with its own folder, log and bus, so no settings
// pass from one to another and the order of the slots does not matter. The agreement's own tests
// need the dialog alone.
class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void windowFrameAndCaption() {
    Window w;
    TForm1& form = *w.form;
    // The settings' area and the run's status strip below it; never smaller than the settings.
    QCOMPARE(form.size(), QSize(759, 595 + RunStatusBar::kHeight));
    QCOMPARE(form.minimumSize(), QSize(759, 595));
    QVERIFY(form.maximumWidth() > 759 && form.maximumHeight() > 595);
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QCOMPARE(form.windowTitle(),
             QStringLiteral("Программа чтения данных \"ОРБИК ДАТА\"   Версия: ") +
                 QStringLiteral("%1.%2.%3.%4")
                     .arg(ORBIK_VERSION_MAJOR)
                     .arg(ORBIK_VERSION_MINOR)
                     .arg(ORBIK_VERSION_PATCH)
                     .arg(ORBIK_VERSION_BUILD));
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");  // an empty size: only the position is fixed
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("shown");
    const auto row = [](const char* name, QRect place, const QString& caption, bool shown = true) {
      QTest::newRow(name) << QString(name) << place << caption << shown;
    };
    // A rectangle without a size counts as empty, and for an empty one controls() compares the
    // position alone. It serves the labels and the check boxes in the group.
    const auto at = [](int left, int top) { return QRect(left, top, 0, 0); };
    row("Label1", at(16, 5), "Port");
    // The port number and the IP address start hidden, as their fields belong to TCP and that box
    // is not ticked at first.
    row("sePort", {16, 23, 73, 26}, "4001", false);
    row("lbADDR", at(16, 54), "Скорость");
    row("cbSpeed", {16, 73, 81, 24}, "19200");
    row("edADDR", {16, 73, 105, 24}, "192.168.1.100", false);
    row("cbTCP", {16, 98, 49, 17}, "TCP");
    row("cbModem", {16, 114, 73, 17}, "Модем");
    row("cbEcho", {16, 130, 73, 17}, "M-Bus");
    row("Label5", at(16, 152), "Строка набора для модема");
    row("edModem", {16, 172, 362, 24}, "");
    row("Label3", at(16, 204), "Адреса приборов");
    row("edAddress", {16, 224, 362, 24}, "1");
    row("lbIni", {16, 256, 362, 249}, "<orbik::SortedListBox>");
    row("Label2", at(16, 511), "Имя для сохранения");
    row("SpeedButton2", {252, 511, 23, 22}, "");
    row("SpinEdit1", {281, 511, 65, 22}, "0");
    row("edConf", {16, 533, 362, 21}, "");
    row("btnSave", {50, 560, 75, 25}, "Сохранить");
    row("btnDel", {252, 560, 75, 25}, "Удалить");
    row("gbData", {132, 8, 131, 145}, "Читать архивы");
    // This row and the six after it are measured from the corner of the group box: (9, 21) inside
    // a group at (132, 8) is (141, 29) in the window.
    row("cbArcHour", at(9, 21), "Почасовой");
    row("cbArcDay", at(9, 37), "Посуточный");
    row("cbArcMonth", at(9, 54), "Помесячный");
    row("cbArcInt", at(9, 71), "Интегральный");
    row("cbArcEDay", at(9, 88), "Аварийный");
    row("cbLog", at(9, 105), "Журнал событий");
    row("cbLogZ", at(9, 122), "Защ. журнал");
    row("Label6", at(276, 6), "Начинать с");
    row("dtBegin", {269, 25, 109, 24}, "<QDateEdit>");
    row("Label4", at(276, 53), "Приборы");
    row("cbDevice", {269, 75, 109, 24}, "ОРБИК-306,7,8");
    row("btnDoDevice", {269, 105, 109, 47}, "Читать");
    row("memLog", {392, 8, 359, 546}, "");
    row("cbShowLog", {480, 560, 249, 17}, "Показывать канальные данные");
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(bool, shown);
    Window w;
    QWidget* control = Controls(*w.form).at(name);
    QVERIFY(control);
    if (place.isEmpty())
      QCOMPARE(control->pos(), place.topLeft());
    else
      QCOMPARE(control->geometry(), place);
    QCOMPARE(Caption(control), caption);
    // The window is not shown in this test, so isVisible() would be false for every control.
    // isVisibleTo() tells whether the control would appear together with the form.
    QCOMPARE(control->isVisibleTo(w.form.get()), shown);
    // The prefix "cbLog" covers both cbLog and cbLogZ. Together with "cbArc" it picks out exactly
    // the seven boxes whose parent is the group.
    const bool inGroup = name.startsWith("cbArc") || name.startsWith("cbLog");
    QCOMPARE(control->parentWidget(),
             inGroup ? static_cast<QWidget*>(w.form->gbData) : static_cast<QWidget*>(w.form.get()));
    if (auto* box = qobject_cast<QCheckBox*>(control)) QVERIFY(!box->isChecked());
  }

  // Shown at its smallest size, and at its opening size with the status strip below, every
  // control is where it is specified; the strip shows only when there is room for it.
  void controlsWhenShown_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("strip");
    QTest::newRow("smallest") << 595 << false;
    // One pixel short of the strip's full height is already too little: the strip is hidden whole
    // and not cut off.
    QTest::newRow("strip too low to show") << 595 + RunStatusBar::kHeight - 1 << false;
    QTest::newRow("opening size") << 595 + RunStatusBar::kHeight << true;
  }
  void controlsWhenShown() {
    QFETCH(int, height);
    QFETCH(bool, strip);
    Window w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(300, 200);  // refused below the smallest size
    QCOMPARE(form.size(), QSize(759, 595));
    form.resize(759, height);
    QCOMPARE(form.size(), QSize(759, height));
    const std::map<QString, QWidget*> controls = Controls(form);
    for (const auto& [name, place] : std::initializer_list<std::pair<const char*, QRect>>{
             {"lbIni", {16, 256, 362, 249}},
             {"Label2", {16, 511, 0, 0}},
             {"SpeedButton2", {252, 511, 23, 22}},
             {"SpinEdit1", {281, 511, 65, 22}},
             {"edConf", {16, 533, 362, 21}},
             {"btnSave", {50, 560, 75, 25}},
             {"btnDel", {252, 560, 75, 25}},
             {"memLog", {392, 8, 359, 546}},
             {"cbShowLog", {480, 560, 249, 17}},
             {"btnDoDevice", {269, 105, 109, 47}}}) {
      QWidget* control = controls.at(name);
      if (place.isEmpty())
        QCOMPARE(control->pos(), place.topLeft());
      else
        QCOMPARE(control->geometry(), place);
    }
    // A strip too low to show has to be hidden and not just covered, so its visibility is compared
    // as well as its place.
    QCOMPARE(form.sbRun->isVisible(), strip);
    if (strip) QCOMPARE(form.sbRun->geometry(), QRect(0, 595, 759, RunStatusBar::kHeight));
  }

  // Larger, the log pane takes the width and the height, the profile list the height; what lies
  // below them keeps its distance to the bottom.
  void largerTheLogPaneGrows() {
    Window w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // 200 pixels wider and 100 higher than the opening size. The expected places below write these
    // amounts out: the log pane grows by both, the profile list by 100, and the strip becomes 759
    // + 200 = 959 wide.
    form.resize(759 + 200, 595 + RunStatusBar::kHeight + 100);
    QCOMPARE(form.memLog->geometry(), QRect(392, 8, 359 + 200, 546 + 100));
    QCOMPARE(form.lbIni->geometry(), QRect(16, 256, 362, 249 + 100));
    QCOMPARE(form.edConf->geometry(), QRect(16, 533 + 100, 362, 21));
    QCOMPARE(form.btnSave->geometry(), QRect(50, 560 + 100, 75, 25));
    QCOMPARE(form.cbShowLog->geometry(), QRect(480, 560 + 100, 249, 17));
    QCOMPARE(form.Label2->pos(), QPoint(16, 511 + 100));
    // The controls above the profile list stay where they were, with the size they had.
    QCOMPARE(form.btnDoDevice->geometry(), QRect(269, 105, 109, 47));
    QCOMPARE(form.sbRun->geometry(), QRect(0, 595 + 100, 959, RunStatusBar::kHeight));
    QVERIFY(form.sbRun->isVisible());
  }

  void choiceLists() {
    Window w;
    TForm1& form = *w.form;
    QVERIFY(form.cbSpeed->isEditable());
    QStringList speeds;
    for (int i = 0; i < form.cbSpeed->count(); ++i) speeds << form.cbSpeed->itemText(i);
    QCOMPARE(speeds, QStringList({"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    QVERIFY(!form.cbDevice->isEditable());
    QCOMPARE(form.cbDevice->count(), 3);
    QCOMPARE(form.cbDevice->itemText(1), QStringLiteral("Тиль"));
    QCOMPARE(form.cbDevice->itemText(2), QStringLiteral("Орбик-213"));
    QCOMPARE(form.cbDevice->currentIndex(), 0);
    // A QSpinBox runs from 0 to 99 unless told otherwise and pulls any other value into its range,
    // so a port such as 4001 needs the wider limits.
    for (QSpinBox* spin : {form.sePort, form.SpinEdit1}) {
      QCOMPARE(spin->minimum(), INT_MIN);
      QCOMPARE(spin->maximum(), INT_MAX);
    }
  }

  void fonts() {
    Window w;
    TForm1& form = *w.form;
    const QString family = form.font().family();
    // Tahoma is asked for only where it is installed. Elsewhere any family will do, provided it
    // has the Cyrillic letters that the captions need.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
      QCOMPARE(family, QStringLiteral("Tahoma"));
    QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic),
             qPrintable(family));
    // Sizes are in pixels, so text keeps its proportion to the fixed places of the controls
    // whatever the screen's resolution.
    QCOMPARE(form.font().pixelSize(), 11);
    for (QWidget* field : std::initializer_list<QWidget*>{
             form.Label1, form.lbADDR, form.cbCOM, form.cbSpeed, form.edADDR, form.edAddress,
             form.cbTCP, form.cbArcHour, form.cbDevice, form.cbShowLog, form.edConf})
      QCOMPARE(field->font().pixelSize(), 13);
    QCOMPARE(form.btnDoDevice->font().pixelSize(), 16);
    QCOMPARE(form.btnDoDevice->font().family(), family);
  }

  void onlyTheAddressFieldHasAHint() {
    Window w;
    QCOMPARE(w.form->edAddress->toolTip(),
             QStringLiteral("Здесь вводится список адресов приборов через пробел и/или "
                            "диапазоном через \"-\".\nНапример:   1 3 6-11 18"));
    for (const auto& [name, control] : Controls(*w.form)) {
      if (control != w.form->edAddress) QVERIFY2(control->toolTip().isEmpty(), qPrintable(name));
    }
  }

  void generalKeys_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("showLog");
    QTest::addColumn<int>("globalTimeOut");
    QTest::addColumn<int>("localTimeOut");
    // Without a file or a key the defaults hold: 0 for ShowLog, 1200 for GlobalTimeOut and 50 for
    // LocalTimeOut.
    QTest::newRow("no file") << QString() << false << 0 << 1200 << 50;
    QTest::newRow("no keys") << "[General]\n" << false << 0 << 1200 << 50;
    QTest::newRow("ShowLog 1") << "[General]\nShowLog=1\n" << true << 1 << 1200 << 50;
    QTest::newRow("ShowLog 0") << "[General]\nShowLog=0\n" << false << 0 << 1200 << 50;
    // The number is kept as it was read, but the box is ticked for the positive values only: 1 and
    // 7 tick it, 0 and -1 do not.
    QTest::newRow("ShowLog -1") << "[General]\nShowLog=-1\n" << false << -1 << 1200 << 50;
    // The section is found whatever the case of its name, and the ShowLog=0 of the profile before
    // it must not be taken for the general key.
    QTest::newRow("all three") << "[Склад]\nShowLog=0\n[general]\nShowLog=7\nGlobalTimeOut=3000\n"
                                  "LocalTimeOut=20\n"
                               << true << 7 << 3000 << 20;
  }
  void generalKeys() {
    QFETCH(QString, ini);
    QFETCH(bool, ticked);
    QFETCH(int, showLog);
    QFETCH(int, globalTimeOut);
    QFETCH(int, localTimeOut);
    Window w(ini);
    QCOMPARE(w.form->cbShowLog->isChecked(), ticked);
    QCOMPARE(w.bus.Settings.ShowLog, showLog);
    QCOMPARE(w.bus.Settings.GlobalTimeOut, globalTimeOut);
    QCOMPARE(w.bus.Settings.LocalTimeOut, localTimeOut);
  }

  void profileList_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("profiles");
    QTest::newRow("no file") << QString() << QStringList();
    QTest::newRow("General left out")
        << "[General]\nShowLog=1\n[Склад]\nPortName=COM1\n[Абонент 2]\nPortName=COM2\n"
        << QStringList({"Абонент 2", "Склад"});
    // Cyrillic names come before Latin ones, and within each script upper and lower case sort
    // together.
    QTest::newRow("case ignored") << "[beta]\n[GENERAL]\n[Alpha]\n[gamma]\n[склад]\n[Абонент]\n"
                                  << QStringList({"Абонент", "склад", "Alpha", "beta", "gamma"});
    // By character code "ё" would come after "Я" and put "ёлка" last; the list has to place it
    // next to "Е".
    QTest::newRow("the operator's order") << "[Ячейка]\n[ёлка]\n[Дом]\n[Елка]\n"
                                          << QStringList({"Дом", "Елка", "ёлка", "Ячейка"});
  }
  void profileList() {
    QFETCH(QString, ini);
    QFETCH(QStringList, profiles);
    Window w(ini);
    QStringList shown;
    for (int i = 0; i < w.form->lbIni->count(); ++i) shown << w.form->lbIni->item(i)->text();
    QCOMPARE(shown, profiles);
  }

  void familyRules_data() {
    QTest::addColumn<QList<int>>("before");  // families chosen before the boxes are ticked
    QTest::addColumn<QList<bool>>("ticks");  // cbArcInt, cbArcEDay, cbLog, cbLogZ
    QTest::addColumn<int>("family");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<QList<bool>>("ticked");
    const QList<bool> all{true, true, true, true};
    const QList<bool> none{false, false, false, false};
    // The form starts with family 0, so this is a real change: the four boxes are disabled and
    // lose their ticks.
    QTest::newRow("Тиль") << QList<int>{} << all << 1 << none << none;
    // Going back to the first family enables the boxes again and leaves them unticked.
    QTest::newRow("Тиль then ОРБИК-306,7,8") << QList<int>{1} << none << 0 << all << none;
    QTest::newRow("ОРБИК-306,7,8 keeps the ticks") << QList<int>{} << all << 0 << all << all;
    // Both ticked boxes stay available for this family, yet they lose their ticks: a change of
    // family clears all four, not just the ones it disables.
    QTest::newRow("Орбик-213 with Интегральный and Журнал событий")
        << QList<int>{} << QList<bool>{true, false, true, false} << 2
        << QList<bool>{true, false, true, false} << none;
    QTest::newRow("Орбик-213 with all ticked")
        << QList<int>{} << all << 2 << QList<bool>{true, false, true, false} << none;
    QTest::newRow("Тиль then Орбик-213")
        << QList<int>{1} << none << 2 << QList<bool>{true, false, true, false} << none;
    // Picking the family already chosen is no change: the ticks made since stay.
    QTest::newRow("Орбик-213 picked again")
        << QList<int>{2} << QList<bool>{true, false, true, false} << 2
        << QList<bool>{true, false, true, false} << QList<bool>{true, false, true, false};
  }
  void familyRules() {
    QFETCH(QList<int>, before);
    QFETCH(QList<bool>, ticks);
    QFETCH(int, family);
    QFETCH(QList<bool>, enabled);
    QFETCH(QList<bool>, ticked);
    Window w;
    TForm1& form = *w.form;
    for (int earlier : before) ChooseFamily(form, earlier);
    const FamilyBoxes boxes(form);
    // Set after the earlier families have been chosen, so that those choices cannot clear the
    // ticks. setChecked() works on a disabled box too.
    for (int i = 0; i < boxes.all.size(); ++i) boxes.all[i]->setChecked(ticks[i]);
    // These three boxes lie outside the rules; ticking them shows that a change of family neither
    // disables nor clears them.
    for (QCheckBox* box : {form.cbArcHour, form.cbArcDay, form.cbArcMonth}) box->setChecked(true);

    ChooseFamily(form, family);
    QCOMPARE(boxes.Enabled(), enabled);
    QCOMPARE(boxes.Ticked(), ticked);
    for (QCheckBox* box : {form.cbArcHour, form.cbArcDay, form.cbArcMonth}) {
      QVERIFY(box->isEnabled());
      QVERIFY(box->isChecked());
    }
  }

  void familyRulesOnlyOnTheOperatorsChoice() {
    Window w;
    w.form->cbLog->setChecked(true);
    // setCurrentIndex() alone does not emit activated(), so the boxes stay as they are until
    // cbDeviceChange() is called.
    w.form->cbDevice->setCurrentIndex(1);  // as a loaded profile does, before it calls the rules
    QVERIFY(w.form->cbLog->isEnabled());
    QVERIFY(w.form->cbLog->isChecked());
    w.form->cbDeviceChange();
    QVERIFY(!w.form->cbLog->isEnabled());
  }

  // The operator picks in the open list, as Qt reports it: another family runs the rules, the
  // family already chosen does not.
  void familyPickedInItsList() {
    Window w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const FamilyBoxes boxes(form);
    // Goes through the real list, unlike ChooseFamily: it opens the popup, moves to the row and
    // presses Enter, so the signals come from Qt itself. The waits are needed because the popup
    // may open and close after the calls return.
    const auto pick = [&form](int family) {
      form.cbDevice->showPopup();
      QAbstractItemView* list = form.cbDevice->view();
      QTRY_VERIFY(list->isVisible());
      list->setCurrentIndex(list->model()->index(family, 0));
      QTest::keyClick(list, Qt::Key_Return);
      QTRY_VERIFY(!list->isVisible());
    };
    pick(2);
    QCOMPARE(boxes.Enabled(), QList<bool>({true, false, true, false}));
    form.cbArcInt->setChecked(true);
    form.cbLog->setChecked(true);
    // The same family again: the two ticks just made have to survive, so the rules must not have
    // run.
    pick(2);
    QCOMPARE(boxes.Ticked(), QList<bool>({true, false, true, false}));
    pick(1);
    QCOMPARE(boxes.Ticked(), QList<bool>({false, false, false, false}));
    QCOMPARE(form.cbDevice->currentIndex(), 1);
  }

  // The speed list's selection is the speed shown: the open list highlights it and the arrow
  // keys step on from it.
  void speedListSelectsTheShownSpeed() {
    Window w;
    TForm1& form = *w.form;
    // Index 3 is 19200 in the list 2400, 4800, 9600, 19200. If the text were shown without being
    // selected, Down would step from another entry and not reach 38400.
    QCOMPARE(form.cbSpeed->currentIndex(), 3);
    QCOMPARE(form.cbSpeed->currentText(), QStringLiteral("19200"));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.cbSpeed->setFocus();
    QTest::keyClick(form.cbSpeed, Qt::Key_Down);
    QCOMPARE(form.cbSpeed->currentText(), QStringLiteral("38400"));
  }

  void tcpOrSerialFields() {
    Window w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // isVisible() needs the window on the screen, hence the show() above. Each pair of fields
    // swaps as a whole, and Label1 serves both modes, so it stays visible.
    const auto expectTcp = [&form](bool tcp) {
      QCOMPARE(form.cbCOM->isVisible(), !tcp);
      QCOMPARE(form.cbSpeed->isVisible(), !tcp);
      QCOMPARE(form.sePort->isVisible(), tcp);
      QCOMPARE(form.edADDR->isVisible(), tcp);
      QCOMPARE(form.lbADDR->text(), tcp ? QStringLiteral("IP адрес") : QStringLiteral("Скорость"));
      QVERIFY(form.Label1->isVisible());
    };
    QTest::mouseClick(form.cbModem, Qt::LeftButton);  // the modem alone changes nothing
    expectTcp(false);
    QTest::mouseClick(form.cbTCP, Qt::LeftButton);
    QVERIFY(form.cbTCP->isChecked());
    expectTcp(true);
    QCOMPARE(form.sePort->value(), 4001);
    QTest::mouseClick(form.cbModem, Qt::LeftButton);
    expectTcp(true);
    QTest::mouseClick(form.cbModem, Qt::LeftButton);
    expectTcp(true);
    QTest::mouseClick(form.cbTCP, Qt::LeftButton);
    expectTcp(false);
    // The modem box was clicked three times, so it ends ticked; switching TCP on and off has not
    // touched it.
    QVERIFY(form.cbModem->isChecked());
  }

  void echoClick() {
    Window w;
    QVERIFY(!w.bus.Settings.EchoMode);
    QTest::mouseClick(w.form->cbEcho, Qt::LeftButton);
    // The click takes effect on the bus settings at once, without a save or the start of a run.
    QVERIFY(w.bus.Settings.EchoMode);
    QTest::mouseClick(w.form->cbEcho, Qt::LeftButton);
    QVERIFY(!w.bus.Settings.EchoMode);
  }

  void startDateKeepsItsTimeOfDay() {
    Window w;
    TForm1& form = *w.form;
    const QTime timeOfDay(17, 54, 6, 44);
    // The hidden time of day is part of the start: a new form gives today at 17:54:06.044.
    QCOMPARE(form.StartDateTime(), QDateTime(QDate::currentDate(), timeOfDay));
    // None of the time sections is displayed, so the operator can change the date alone.
    QCOMPARE(form.dtBegin->displayedSections() & QDateTimeEdit::TimeSections_Mask, 0);
    // setDate() leaves the time part as it is, so 17:54:06.044 has to carry over to the new date.
    form.dtBegin->setDate(QDate(2017, 3, 1));
    QCOMPARE(form.StartDateTime(), QDateTime(QDate(2017, 3, 1), timeOfDay));
    QCOMPARE(form.StartDateTime().time().hour(), 17);
  }

  void portListIsRefilledWhenOpened() {
    Window w;
    TForm1& form = *w.form;
    QStringList ports;
    // The expected list is read from the machine and sorted by the program's own functions, so the
    // test does not depend on which ports are present.
    ListSerialPorts(ports);
    SortAsOperator(ports);
    const auto listed = [&form] {
      QStringList items;
      for (int i = 0; i < form.cbCOM->count(); ++i) items << form.cbCOM->itemText(i);
      return items;
    };
    QCOMPARE(listed(), ports);
    // value(0) gives an empty string when the machine has no ports, where at(0) would stop the
    // test.
    QCOMPARE(form.cbCOM->currentText(), ports.value(0));

    // A stale entry and a typed name, set before the list is opened: refilling has to drop the
    // first and keep the second, although /dev/ttyTyped is not among the ports.
    form.cbCOM->addItem(QStringLiteral("COM99 gone"));
    form.cbCOM->setEditText(QStringLiteral("/dev/ttyTyped"));
    form.show();
    form.cbCOM->showPopup();
    form.cbCOM->hidePopup();
    QCOMPARE(listed(), ports);
    QCOMPARE(form.cbCOM->currentText(), QStringLiteral("/dev/ttyTyped"));
  }

  void enterPressesTheDefaultButton_data() {
    QTest::addColumn<QString>("name");
    // Clicks of btnSave expected from one Enter: 1 where the control passes the key on to the
    // default button, 0 where the control uses it itself.
    QTest::addColumn<int>("saves");
    QTest::newRow("edit field") << "edAddress" << 1;
    QTest::newRow("profile name") << "edConf" << 1;
    QTest::newRow("list") << "lbIni" << 1;
    QTest::newRow("check box") << "cbArcHour" << 1;
    QTest::newRow("editable combo box") << "cbSpeed" << 1;
    QTest::newRow("drop-down list") << "cbDevice" << 1;
    QTest::newRow("spin edit") << "SpinEdit1" << 1;
    QTest::newRow("log pane keeps it") << "memLog" << 0;
    QTest::newRow("another button") << "btnDel" << 0;
  }
  void enterPressesTheDefaultButton() {
    QFETCH(QString, name);
    QFETCH(int, saves);
    // One profile, so that the list has an entry when Enter reaches it.
    Window w(QStringLiteral("[Склад]\n"));
    TForm1& form = *w.form;
    form.show();
    // Keyboard focus needs an active window, not just an exposed one.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget* control = Controls(form).at(name);
    control->setFocus();
    // The spies listen to clicked(), so they count the press of a button whatever the form then
    // does with it.
    QSignalSpy saved(form.btnSave, &QPushButton::clicked);
    QSignalSpy deleted(form.btnDel, &QPushButton::clicked);
    QTest::keyClick(control, Qt::Key_Return);
    QCOMPARE(saved.count(), saves);
    QCOMPARE(deleted.count(), control == form.btnDel ? 1 : 0);
    QCOMPARE(form.cbSpeed->count(), 7);  // Enter never adds a typed entry to a list
  }

  void agreement_data() {
    QTest::addColumn<QString>("answer");
    // Whether the agreement's refusal callback is expected to run.
    QTest::addColumn<bool>("ends");
    QTest::newRow("Принять") << "accept" << false;
    QTest::newRow("Отклонить") << "decline" << true;
    QTest::newRow("Escape") << "escape" << true;
  }
  void agreement() {
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    Window w;
    TForm1& form = *w.form;
    TLicForm dialog;
    int endings = 0;
    // The callback is a plain counter here, so the test can go on after a refusal and look at the
    // form again.
    form.UseAgreement(dialog, [&endings] { ++endings; });
    // Set up before the form is shown, because showing it is what brings up the agreement. The
    // timer also answers while a modal event loop holds the test.
    AgreementAnswerer answerer([&answer](TLicForm* shown) {
      QVERIFY(shown->isModal());
      if (answer == "accept") QTest::mouseClick(shown->btnAccept, Qt::LeftButton);
      if (answer == "decline") QTest::mouseClick(shown->btnDecline, Qt::LeftButton);
      if (answer == "escape") QTest::keyClick(shown, Qt::Key_Escape);
    });
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_COMPARE(answerer.shown, 1);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(endings, ends ? 1 : 0);

    // The window becoming active again does not bring the agreement back.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Calls the handler directly as well, so the check does not rest on the window system
    // reporting the new activation.
    form.FormActivate();
    // Long enough for about five polls of the answerer, so a second dialog would be found and
    // counted.
    QTest::qWait(100);
    QCOMPARE(answerer.shown, 1);
    QCOMPARE(endings, ends ? 1 : 0);
  }

  // Neither button of the agreement is the default: Enter in the text does nothing, and a
  // focused button takes its own Enter, Space and click.
  void agreementKeys_data() {
    QTest::addColumn<QString>("focus");  // "text", "Принять" or "Отклонить"
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");  // -1: the dialog stays open
    QTest::newRow("Enter in the text") << "text" << int(Qt::Key_Return) << -1;
    QTest::newRow("keypad Enter in the text") << "text" << int(Qt::Key_Enter) << -1;
    QTest::newRow("Enter on Принять") << "Принять" << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Space on Принять") << "Принять" << int(Qt::Key_Space) << int(QDialog::Accepted);
    QTest::newRow("Enter on Отклонить")
        << "Отклонить" << int(Qt::Key_Return) << int(QDialog::Rejected);
    QTest::newRow("Space on Отклонить")
        << "Отклонить" << int(Qt::Key_Space) << int(QDialog::Rejected);
  }
  void agreementKeys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);
    TLicForm dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    // open() returns at once, unlike exec(), so the test itself can send the keys.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QWidget* target = focus == "text"      ? static_cast<QWidget*>(dialog.memText)
                      : focus == "Принять" ? dialog.btnAccept
                                           : dialog.btnDecline;
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key));
    // For a negative result the dialog has to be open still and must not have finished. The click
    // after that shows that the ignored Enter has not spoiled the dialog, which then finishes
    // exactly once.
    if (result < 0) {
      QVERIFY(dialog.isVisible());
      QCOMPARE(finished.count(), 0);
      dialog.btnAccept->click();  // the operator's click still answers
      QCOMPARE(finished.count(), 1);
      QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    } else {
      QCOMPARE(finished.count(), 1);
      QCOMPARE(finished.at(0).at(0).toInt(), result);
    }
  }

  void agreementDialog() {
    TLicForm dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Лицензионное соглашение"));
    QCOMPARE(dialog.size(), QSize(536, 576));
    // Without a close button in the title bar, the operator answers by one of the two buttons or
    // by Escape, which agreement() tests as a refusal.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(dialog.btnDecline->text(), QStringLiteral("Отклонить"));
    QCOMPARE(dialog.btnAccept->text(), QStringLiteral("Принять"));
    QCOMPARE(dialog.btnDecline->geometry(), QRect(96, 538, 105, 35));
    QCOMPARE(dialog.btnAccept->geometry(), QRect(320, 538, 105, 35));
    QCOMPARE(dialog.btnAccept->font().pixelSize(), 16);
    QCOMPARE(dialog.memText->geometry(), QRect(0, 0, 536, 535));
    QVERIFY(dialog.memText->isReadOnly());
    QVERIFY(dialog.memText->toPlainText().contains(QStringLiteral("Принять")));
  }

  void formBecomesTheLogPane() {
    Window w;
    // Building the form is enough to connect the log to its pane. The cast turns the pointer into
    // one to the LogPane base, so both sides of the comparison have the same type.
    QCOMPARE(w.log.Pane(), static_cast<LogPane*>(w.form->memLog));
    w.log.Write(QStringLiteral("Порт открыт"));
    QCOMPARE(w.form->memLog->LineCount(), 1);
    // This log runs on the real clock, so only the part after the time can be compared.
    QVERIFY(w.form->memLog->Line(0).endsWith(QStringLiteral(": Порт открыт")));
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
