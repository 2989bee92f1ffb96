// Saved profiles through the main window: a click on a name loads it with the TCP or serial
// fields and the family rules, "Сохранить" and "Удалить" with their messages and confirmations,
// the INI file's exact bytes after each, the list without `General`, names that could break the
// file refused, and a file that cannot be written.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>

#include "app/ui/DropDownComboBox.h"
#include "app/ui/LogMemo.h"
#include "app/ui/OrbikData_main.h"
#include "app/ui/SortedListBox.h"
#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/RecordedMessages.h"
#include "tools/IniFile.h"

using namespace orbik;

namespace {

// The operator's answer to every confirmation is `answer`.
class AnsweredMessages : public RecordedMessages {
 public:
  int answer = kResultYes;
  int ShowConf(const QString& text) override {
    RecordedMessages::ShowConf(text);
    return answer;
  }
};

// The main window over a folder of its own; `ini` is the INI file's text, written in
// Windows-1251 as it stands (no file when it is null).
struct Window {
  explicit Window(const QString& ini = {}) {
    if (!ini.isNull()) WriteIni(ini);
    form = std::make_unique<TForm1>(folder.path() + u'/', log, bus);
    form->UseMessages(messages);
  }
  QString IniPath() const { return folder.filePath(QStringLiteral("OrbikData.ini")); }
  void WriteIni(const QString& text) const {
    QFile file(IniPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(ToAnsi(text)) < 0)
      qFatal("cannot write the INI file");
  }
  QString IniText() const {
    QFile file(IniPath());
    return file.open(QIODevice::ReadOnly) ? FromAnsi(file.readAll()) : QStringLiteral("<none>");
  }
  QStringList Listed() const {
    QStringList names;
    for (int row = 0; row < form->lbIni->count(); ++row) names << form->lbIni->item(row)->text();
    return names;
  }
  // Clicks the name in the list as the operator does.
  void ClickName(const QString& name, Qt::KeyboardModifiers modifiers = {}) const {
    const QList<QListWidgetItem*> found = form->lbIni->findItems(name, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(name));
    const QRect place = form->lbIni->visualItemRect(found.front());
    QTest::mouseClick(form->lbIni->viewport(), Qt::LeftButton, modifiers, place.center());
  }
  void Save(const QString& name) const {
    form->edConf->setText(name);
    form->btnSave->click();
  }

  QTemporaryDir folder;
  ChannelLog log{folder.path() + u'/'};
  TModBusdrv bus{log};
  AnsweredMessages messages;
  std::unique_ptr<TForm1> form;
};

QString Flag(bool on) {
  return on ? QStringLiteral("1") : QStringLiteral("0");
}

// What the window shows of a profile, key by key, then what follows a load: which of the boxes
// "Интегральный", "Аварийный", "Журнал событий", "Защ. журнал" are enabled, whether the TCP
// fields are shown instead of the serial ones, and the transport's M-Bus mode.
std::map<QString, QString> Shown(const TForm1& f, const TModBusdrv& bus) {
  return {{"cbCOM", f.cbCOM->currentText()},
          {"cbSpeed", f.cbSpeed->currentText()},
          {"cbTCP", Flag(f.cbTCP->isChecked())},
          {"cbModem", Flag(f.cbModem->isChecked())},
          {"cbEcho", Flag(f.cbEcho->isChecked())},
          {"cbDevice", QString::number(f.cbDevice->currentIndex())},
          {"edADDR", f.edADDR->text()},
          {"edAddress", f.edAddress->text()},
          {"edModem", f.edModem->text()},
          {"sePort", QString::number(f.sePort->value())},
          {"cbArcHour", Flag(f.cbArcHour->isChecked())},
          {"cbArcDay", Flag(f.cbArcDay->isChecked())},
          {"cbArcMonth", Flag(f.cbArcMonth->isChecked())},
          {"cbArcInt", Flag(f.cbArcInt->isChecked())},
          {"cbArcEDay", Flag(f.cbArcEDay->isChecked())},
          {"cbLog", Flag(f.cbLog->isChecked())},
          {"cbLogZ", Flag(f.cbLogZ->isChecked())},
          {"enabled", Flag(f.cbArcInt->isEnabled()) + Flag(f.cbArcEDay->isEnabled()) +
                          Flag(f.cbLog->isEnabled()) + Flag(f.cbLogZ->isEnabled())},
          {"tcpFields", Flag(f.sePort->isVisibleTo(&f) && f.edADDR->isVisibleTo(&f) &&
                             !f.cbCOM->isVisibleTo(&f) && !f.cbSpeed->isVisibleTo(&f))},
          {"EchoMode", Flag(bus.Settings.EchoMode)}};
}

// A profile section without keys as the window shows it, with `changes` applied.
std::map<QString, QString> Expected(const std::map<QString, QString>& changes) {
  std::map<QString, QString> shown = {
      {"cbCOM", ""},       {"cbSpeed", ""},     {"cbTCP", "0"},     {"cbModem", "0"},
      {"cbEcho", "0"},     {"cbDevice", "0"},   {"edADDR", ""},     {"edAddress", ""},
      {"edModem", ""},     {"sePort", "0"},     {"cbArcHour", "0"}, {"cbArcDay", "0"},
      {"cbArcMonth", "0"}, {"cbArcInt", "0"},   {"cbArcEDay", "0"}, {"cbLog", "0"},
      {"cbLogZ", "0"},     {"enabled", "1111"}, {"tcpFields", "0"}, {"EchoMode", "0"}};
  for (const auto& [key, value] : changes) shown[key] = value;
  return shown;
}

QStringList Lines(const std::map<QString, QString>& shown) {
  QStringList lines;
  for (const auto& [key, value] : shown) lines << key + u'=' + value;
  return lines;
}

// Every setting that a profile holds, none at its default, as the operator might leave them
// (the family rules not applied).
void FillEverything(TForm1& f) {
  f.cbCOM->setCurrentText(QStringLiteral("COM10"));
  f.cbSpeed->setCurrentText(QStringLiteral("9600"));
  f.cbTCP->setChecked(true);
  f.cbModem->setChecked(true);
  f.cbEcho->setChecked(true);
  f.cbDevice->setCurrentIndex(1);
  f.edADDR->setText(QStringLiteral("10.0.0.5"));
  f.edAddress->setText(QStringLiteral("1 3 6-11 18"));
  f.edModem->setText(QStringLiteral("ATDP=8 Котельная"));
  f.sePort->setValue(8001);
  for (QCheckBox* box :
       {f.cbArcHour, f.cbArcDay, f.cbArcMonth, f.cbArcInt, f.cbArcEDay, f.cbLog, f.cbLogZ})
    box->setChecked(true);
  f.cbTCPClick();
  f.cbEchoClick();
}

// FillEverything's keys as "Сохранить" writes them.
const QString kEverythingKeys = QStringLiteral(
    "cbCOM=COM10\r\n"
    "cbSpeed=9600\r\n"
    "cbTCP=1\r\n"
    "cbModem=1\r\n"
    "cbEcho=1\r\n"
    "cbDevice=1\r\n"
    "edADDR=10.0.0.5\r\n"
    "edAddress=1 3 6-11 18\r\n"
    "edModem=ATDP=8 Котельная\r\n"
    "sePort=8001\r\n"
    "cbArcHour=1\r\n"
    "cbArcDay=1\r\n"
    "cbArcMonth=1\r\n"
    "cbArcInt=1\r\n"
    "cbArcEDay=1\r\n"
    "cbLog=1\r\n"
    "cbLogZ=1\r\n");

const QString kOthers = QStringLiteral(
    "; settings of the program\r\n"
    "[General]\r\n"
    "ShowLog=1\r\n"
    "\r\n"
    "[Абонент 2]\r\n"
    "edAddress=3\r\n"
    "Unknown=kept\r\n");

}  // namespace

class TestProfilesWindow : public QObject {
  Q_OBJECT

 private slots:
  void loadingAProfile_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("familyBefore");  // the family chosen by the operator before the load
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("a section without keys clears everything") << "" << 0 << Lines(Expected({}));
    QTest::newRow("a section without keys after Тиль") << "" << 1 << Lines(Expected({}));
    QTest::newRow("texts not in the lists, shown as they are")
        << "cbCOM=/dev/ttyUSB3\r\ncbSpeed=12345\r\nedAddress=1 3 6-11 18\r\nedModem=ATD 8=1\r\n"
           "edADDR=10.0.0.5\r\nsePort=0x1F41\r\ncbArcHour=1\r\ncbArcMonth=-1\r\n"
        << 0
        << Lines(Expected({{"cbCOM", "/dev/ttyUSB3"},
                           {"cbSpeed", "12345"},
                           {"edAddress", "1 3 6-11 18"},
                           {"edModem", "ATD 8=1"},
                           {"edADDR", "10.0.0.5"},
                           {"sePort", "8001"},
                           {"cbArcHour", "1"},
                           {"cbArcMonth", "1"}}));
    QTest::newRow("family 2 unticks Интегральный and Журнал событий")
        << "cbDevice=2\r\ncbArcInt=1\r\ncbLog=1\r\ncbArcEDay=1\r\ncbLogZ=1\r\ncbArcDay=1\r\n"
        << 0 << Lines(Expected({{"cbDevice", "2"}, {"enabled", "1010"}, {"cbArcDay", "1"}}));
    QTest::newRow("family 0 keeps every tick after Тиль")
        << "cbDevice=0\r\ncbArcInt=1\r\ncbLog=1\r\ncbArcEDay=1\r\ncbLogZ=1\r\n"
        << 1
        << Lines(
               Expected({{"cbArcInt", "1"}, {"cbLog", "1"}, {"cbArcEDay", "1"}, {"cbLogZ", "1"}}));
    QTest::newRow("cbTCP 5 shows the TCP fields")
        << "cbTCP=5\r\nsePort=4001\r\n"
        << 0 << Lines(Expected({{"cbTCP", "1"}, {"sePort", "4001"}, {"tcpFields", "1"}}));
    QTest::newRow("cbTCP yes is no number") << "cbTCP=yes\r\n" << 0 << Lines(Expected({}));
    QTest::newRow("M-Bus sets the transport's echo mode")
        << "cbEcho=1\r\ncbModem=0x1\r\n"
        << 0 << Lines(Expected({{"cbEcho", "1"}, {"cbModem", "1"}, {"EchoMode", "1"}}));
    // A family number that names no family: no family chosen, and the rules change nothing.
    QTest::newRow("family 7 after Тиль")
        << "cbDevice=7\r\ncbLog=1\r\n"
        << 1 << Lines(Expected({{"cbDevice", "-1"}, {"cbLog", "1"}, {"enabled", "0000"}}));
    QTest::newRow("family -1") << "cbDevice=-1\r\ncbLogZ=1\r\n"
                               << 0 << Lines(Expected({{"cbDevice", "-1"}, {"cbLogZ", "1"}}));
  }
  void loadingAProfile() {
    QFETCH(QString, keys);
    QFETCH(int, familyBefore);
    QFETCH(QStringList, shown);
    Window w(kOthers + QStringLiteral("[Склад]\r\n") + keys);
    TForm1& form = *w.form;
    FillEverything(form);
    form.cbDevice->setCurrentIndex(familyBefore);
    form.cbDeviceChange();
    form.edConf->setText(QStringLiteral("typed"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    w.ClickName(QStringLiteral("Склад"));
    QCOMPARE(Lines(Shown(form, w.bus)), shown);
    QCOMPARE(form.edConf->text(), QStringLiteral("Склад"));  // saved again without typing
    QCOMPARE(w.messages.errors + w.messages.others, QStringList());
  }

  // A click that leaves no name selected loads nothing.
  void clickThatDeselects() {
    Window w(QStringLiteral("[Склад]\r\nedAddress=5\r\n"));
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    w.ClickName(QStringLiteral("Склад"));
    QCOMPARE(form.edAddress->text(), QStringLiteral("5"));
    form.edAddress->setText(QStringLiteral("9"));
    w.ClickName(QStringLiteral("Склад"), Qt::ControlModifier);
    QVERIFY(form.lbIni->selectedItems().isEmpty());
    QCOMPARE(form.edAddress->text(), QStringLiteral("9"));
  }

  // Choosing a profile with the keyboard loads it as a click does, so that the window always
  // shows the profile that "Удалить" would remove.
  void keyboardSelectionLoads_data() {
    QTest::addColumn<QList<int>>("keys");  // pressed in the list after a click on "Абонент 2"
    QTest::addColumn<QString>("typed");    // then typed into it
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("address");  // the loaded profile's edAddress
    QTest::newRow("Down") << QList<int>{Qt::Key_Down} << ""
                          << "Склад"
                          << "2";
    QTest::newRow("End") << QList<int>{Qt::Key_End} << ""
                         << "Ячейка"
                         << "3";
    QTest::newRow("End, Up") << QList<int>{Qt::Key_End, Qt::Key_Up} << ""
                             << "Склад"
                             << "2";
    QTest::newRow("the start of a name typed") << QList<int>{} << "Я"
                                               << "Ячейка"
                                               << "3";
  }
  void keyboardSelectionLoads() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    QFETCH(QString, address);
    Window w(
        QStringLiteral("[Абонент 2]\r\nedAddress=1\r\n[Склад]\r\nedAddress=2\r\n"
                       "[Ячейка]\r\nedAddress=3\r\ncbDevice=1\r\n"));
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    w.ClickName(QStringLiteral("Абонент 2"));
    QCOMPARE(form.edAddress->text(), QStringLiteral("1"));
    for (const int key : keys) QTest::keyClick(form.lbIni, Qt::Key(key));
    if (!typed.isEmpty())  // a letter that no key code names, as the keyboard sends it
      QTest::sendKeyEvent(QTest::Click, form.lbIni, Qt::Key_unknown, typed, Qt::NoModifier);
    QCOMPARE(form.lbIni->selectedItems().size(), 1);
    QCOMPARE(form.lbIni->selectedItems().front()->text(), selected);
    QCOMPARE(form.edAddress->text(), address);
    QCOMPARE(form.cbDevice->currentIndex(), selected == "Ячейка" ? 1 : 0);
    form.btnDel->click();
    QCOMPARE(w.messages.others,
             QStringList{QStringLiteral("Вы действительно хотите удалить\r%1 ?").arg(selected)});
  }

  // A hand-edited file may hold a section whose name is empty or blank: it is listed as an
  // empty name, and loads and deletes like any other.
  void sectionWithoutAName_data() {
    QTest::addColumn<QString>("header");
    QTest::newRow("empty") << "[]";
    QTest::newRow("blank") << "[   ]";
  }
  void sectionWithoutAName() {
    QFETCH(QString, header);
    const QString section = header + QStringLiteral("\r\nedAddress=7\r\ncbDevice=2\r\n");
    Window w(kOthers + section + QStringLiteral("[Склад]\r\nedAddress=5\r\n"));
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(w.Listed(), QStringList({"", "Абонент 2", "Склад"}));
    const QRect place = form.lbIni->visualItemRect(form.lbIni->item(0));
    QTest::mouseClick(form.lbIni->viewport(), Qt::LeftButton, {}, place.center());
    QCOMPARE(form.edAddress->text(), QStringLiteral("7"));
    QCOMPARE(form.cbDevice->currentIndex(), 2);

    form.btnDel->click();
    QCOMPARE(w.messages.others, QStringList{"Вы действительно хотите удалить\r ?"});
    QCOMPARE(w.IniText(), kOthers + QStringLiteral("[Склад]\r\nedAddress=5\r\n"));
    QCOMPARE(w.Listed(), QStringList({"Абонент 2", "Склад"}));
  }

  // A loaded speed is selected in the speed list when the list has it; a typed one is shown as
  // its text alone.
  void loadedSpeedIsSelectedInTheList_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("afterDown");  // the speed after the Down key
    QTest::newRow("listed") << "9600" << 2 << "19200";
    QTest::newRow("the last one") << "115200" << 6 << "115200";
    QTest::newRow("typed") << "12345" << -1 << "2400";
    QTest::newRow("none") << "" << -1 << "2400";
  }
  void loadedSpeedIsSelectedInTheList() {
    QFETCH(QString, speed);
    QFETCH(int, index);
    QFETCH(QString, afterDown);
    Window w(QStringLiteral("[Склад]\r\ncbSpeed=%1\r\n").arg(speed));
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    w.ClickName(QStringLiteral("Склад"));
    QCOMPARE(form.cbSpeed->currentText(), speed);
    QCOMPARE(form.cbSpeed->currentIndex(), index);
    form.cbSpeed->setFocus();
    QTest::keyClick(form.cbSpeed, Qt::Key_Down);
    QCOMPARE(form.cbSpeed->currentText(), afterDown);
  }

  // A reading run refuses a profile whose family number names no family, before any exchange.
  void runRefusesALoadedProfileWithoutFamily() {
    Window w(QStringLiteral("[Склад]\r\ncbDevice=3\r\nedAddress=1\r\n"));
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.ClickName(QStringLiteral("Склад"));
    w.form->btnDoDevice->click();
    QCOMPARE(w.messages.errors, QStringList{"Не выбран тип приборов"});
    for (int i = 0; i < w.form->memLog->LineCount(); ++i)
      QVERIFY2(!w.form->memLog->Line(i).contains(QStringLiteral("Порт ")),
               qPrintable(w.form->memLog->Line(i)));
    QCOMPARE(w.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }

  void savingAndLoadingAgain() {
    Window w(kOthers);
    TForm1& form = *w.form;
    FillEverything(form);
    form.cbDevice->setCurrentIndex(0);
    const QStringList saved = Lines(Shown(form, w.bus));
    w.Save(QStringLiteral("Котельная"));
    form.cbTCP->setChecked(false);
    form.edADDR->clear();
    form.cbLogZ->setChecked(false);
    form.sePort->setValue(1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    w.ClickName(QStringLiteral("Котельная"));
    QCOMPARE(Lines(Shown(form, w.bus)), saved);
  }

  // A new name: no question; the section goes to the end of the file and every other line stays.
  void savingUnderANewName() {
    Window w(kOthers);
    FillEverything(*w.form);
    w.Save(QStringLiteral("Котельная 2"));
    QCOMPARE(w.messages.errors + w.messages.others, QStringList());
    QCOMPARE(w.IniText(), kOthers + QStringLiteral("[Котельная 2]\r\n") + kEverythingKeys);
    QCOMPARE(w.Listed(), QStringList({"Абонент 2", "Котельная 2"}));
  }

  // A value typed with a line break or brackets stays one value on its line.
  void valuesCannotChangeTheFilesStructure() {
    Window w;
    w.form->edAddress->setText(QStringLiteral("1\r\n[Склад]\nedAddress=2"));
    w.form->edModem->setText(QStringLiteral("ATD=1]"));
    w.Save(QStringLiteral("Котельная"));
    const QString text = w.IniText();
    QVERIFY2(text.contains(QStringLiteral("\r\nedAddress=1 [Склад] edAddress=2\r\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\r\nedModem=ATD=1]\r\n")), qPrintable(text));
    QCOMPARE(IniFile(w.IniPath()).Sections(), QStringList{"Котельная"});
    QCOMPARE(w.Listed(), QStringList{"Котельная"});
  }

  // A listed name, in any spelling of letter case: the question, then the keys replaced where
  // they stand in the existing section, its other keys kept; "Нет" changes nothing.
  void savingOverAListedName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("same spelling, Да") << "Склад" << kResultYes << true;
    QTest::newRow("other letter case, Да") << "сКЛАД" << kResultYes << true;
    QTest::newRow("other letter case, Нет") << "СКЛАД" << kResultNo << false;
  }
  void savingOverAListedName() {
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(bool, written);
    const QString before = kOthers + QStringLiteral(
                                         "[Склад]\r\n"
                                         "Unknown=kept\r\n"
                                         "CBTCP=yes\r\n"
                                         "edAddress = 99\r\n"
                                         "\r\n"
                                         "[Последний]\r\n"
                                         "cbCOM=COM1\r\n");
    Window w(before);
    FillEverything(*w.form);
    w.messages.answer = answer;
    w.Save(name);
    QCOMPARE(w.messages.others,
             QStringList{"Вы действительно хотите перезаписать\r" + name + " ?"});
    QCOMPARE(w.messages.errors, QStringList());
    QStringList keys = kEverythingKeys.split(QStringLiteral("\r\n"));
    keys.removeAll(QString());
    keys.removeAll(QStringLiteral("cbTCP=1"));
    keys.removeAll(QStringLiteral("edAddress=1 3 6-11 18"));
    const QString after = kOthers +
                          QStringLiteral(
                              "[Склад]\r\n"
                              "Unknown=kept\r\n"
                              "CBTCP=1\r\n"
                              "edAddress=1 3 6-11 18\r\n") +
                          keys.join(QStringLiteral("\r\n")) +
                          QStringLiteral(
                              "\r\n"
                              "\r\n"
                              "[Последний]\r\n"
                              "cbCOM=COM1\r\n");
    QCOMPARE(w.IniText(), written ? after : before);
    QCOMPARE(w.Listed(), QStringList({"Абонент 2", "Последний", "Склад"}));
  }

  // `General` is never listed, so saving under it asks nothing and puts the keys beside the
  // program's own settings; the list still leaves it out.
  void savingUnderGeneral_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("General") << "General";
    QTest::newRow("GENERAL") << "GENERAL";
  }
  void savingUnderGeneral() {
    QFETCH(QString, name);
    Window w(QStringLiteral("[general]\r\nShowLog=1\r\nGlobalTimeOut=3000\r\n"));
    FillEverything(*w.form);
    w.Save(name);
    QCOMPARE(w.messages.errors + w.messages.others, QStringList());
    QCOMPARE(w.IniText(),
             QStringLiteral("[general]\r\nShowLog=1\r\nGlobalTimeOut=3000\r\n") + kEverythingKeys);
    QCOMPARE(w.Listed(), QStringList());
  }

  // Names that could add, split or rename a section are refused with the reason, before any
  // question, and the file stays as it was.
  void refusedNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "Нет имени для записи";
    const auto reason = [](const QString& name) { return IniFile::SectionNameProblem(name); };
    const std::pair<const char*, QString> names[] = {{"closing bracket", "Склад]"},
                                                     {"opening bracket", "[Склад"},
                                                     {"a second section", "Склад]\r\n[General"},
                                                     {"a key", "Склад\nedAddress=1"},
                                                     {"leading blank", " Склад"},
                                                     {"trailing tab", "Склад\t"},
                                                     {"not in Windows-1251", "Склад 日本"}};
    for (const auto& [tag, name] : names) QTest::newRow(tag) << name << reason(name);
  }
  void refusedNames() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    QVERIFY(!error.isEmpty());
    const QString before = kOthers + QStringLiteral("[Склад]\r\ncbCOM=COM1\r\n");
    Window w(before);
    w.Save(name);
    QCOMPARE(w.messages.errors, QStringList{error});
    QCOMPARE(w.messages.others, QStringList());
    QCOMPARE(w.IniText(), before);
    QCOMPARE(w.Listed(), QStringList({"Абонент 2", "Склад"}));
  }

  void deleting_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Да") << kResultYes << true;
    QTest::newRow("Нет") << kResultNo << false;
  }
  void deleting() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    const QString sklad = QStringLiteral("[Склад]\r\ncbCOM=COM1\r\n\r\n");
    const QString last = QStringLiteral("[general]\r\nLocalTimeOut=20\r\n");
    Window w(kOthers + sklad + last);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.ClickName(QStringLiteral("Склад"));
    w.messages.answer = answer;
    w.form->btnDel->click();
    QCOMPARE(w.messages.others, QStringList{"Вы действительно хотите удалить\rСклад ?"});
    QCOMPARE(w.IniText(), deleted ? kOthers + last : kOthers + sklad + last);
    QCOMPARE(w.Listed(), deleted ? QStringList{"Абонент 2"} : QStringList({"Абонент 2", "Склад"}));
  }

  void deletingWithoutASelection() {
    Window w(kOthers);
    w.form->btnDel->click();
    QCOMPARE(w.messages.errors + w.messages.others, QStringList());
    QCOMPARE(w.IniText(), kOthers);
  }

  // A file that cannot be written: the platform's message with the file's name; the list is not
  // refilled.
  void fileThatRefusesTheWrite_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("delete") << false;
  }
  void fileThatRefusesTheWrite() {
    QFETCH(bool, save);
    Window w;
    QVERIFY(QDir(w.folder.path()).mkdir(QStringLiteral("OrbikData.ini")));
    w.form->lbIni->SetEntries({QStringLiteral("Склад")});
    w.form->lbIni->item(0)->setSelected(true);
    if (save)
      w.Save(QStringLiteral("Котельная"));
    else
      w.form->btnDel->click();
    QCOMPARE(w.messages.errors.size(), 1);
    const QString error = w.messages.errors.front();
    QVERIFY2(error.startsWith(QStringLiteral("Ошибка ввода/вывода: файл настроек \"")) &&
                 error.contains(QDir::toNativeSeparators(w.IniPath())),
             qPrintable(error));
    QCOMPARE(w.Listed(), QStringList{"Склад"});
  }

  // Enter outside the log pane presses "Сохранить", so the typed name is saved.
  void enterSaves_data() {
    QTest::addColumn<bool>("inLogPane");
    QTest::newRow("name box") << false;
    QTest::newRow("log pane") << true;
  }
  void enterSaves() {
    QFETCH(bool, inLogPane);
    Window w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.edConf->setFocus();
    QTest::keyClicks(form.edConf, QStringLiteral("Boiler 2"));
    QWidget* focus = inLogPane ? static_cast<QWidget*>(form.memLog) : form.edConf;
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Return);
    QCOMPARE(w.Listed(), inLogPane ? QStringList() : QStringList{"Boiler 2"});
    QCOMPARE(IniFile(w.IniPath()).SectionExists(QStringLiteral("Boiler 2")), !inLogPane);
  }
};

QTEST_MAIN(TestProfilesWindow)
#include "tst_profiles_window.moc"
