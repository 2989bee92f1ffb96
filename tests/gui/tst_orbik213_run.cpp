// A whole reading run of an ОРБИК-213 meter: a saved profile with every stored-data box ticked
// loaded from the window's list, "Читать" pressed, the simulated meter answering over loopback
// TCP, and every file compared byte for byte. The kinds the family lacks leave no file.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QtTest>

#include "app/ui/SortedListBox.h"
#include "modbus/Ansi.h"
#include "tests/gui/support/RunBench.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

const QString kModel = QStringLiteral("ОРБИК-213");
const QString kFactory = QStringLiteral("21300777");
const QString kProfile = QStringLiteral("Орбик-213 все архивы");

// Slots V1, T1, Наработка 1, Ошибки 2, Tmin 2 and one without a kind (A0). The records before
// the start position (5 June 2017, 17 o'clock) are not read.
const QString kScenario = QStringLiteral(
    "meter 7\n"
    "model 213\n"
    "clock 2017-06-05 17:54:06\n"
    "factory \"21300777\"\n"
    "config 10 30 B0 C0 D1 A0 F0\n"
    "hourly 2017-06-05 16 12 55 3000 0 0 1\n"
    "hourly 2017-06-05 17 12.5 55.3 3600 0 900 1\n"
    "hourly 2017-06-05 18 13 56.25 4200 68 0 1\n"
    "daily 2017-06-04 0 90 60 30000 0 0 1\n"
    "daily 2017-06-05 0 100 60 36000 12 60 1\n"
    "monthly 2017-05-01 0 900 58 400000 0 0 1\n"
    "monthly 2017-06-01 0 1000.25 58.5 432000 0 6000 1\n"
    "integral 2017-06-01 0 5000 57 864000 4 0 1\n"
    "events 2017-06-05 16 7\n"
    "events 2017-06-05 18 5 2 9\n"
    "events 2017-06-05 19 37 16\n");

// The file's exact bytes: the three common lines, the given ones, CR LF after each.
QByteArray FileBytes(const QString& title, const QStringList& lines) {
  const QStringList all =
      QStringList{"Прибор: ОРБИК-213", "Серийный номер: 21300777", title} + lines;
  return ToAnsi(all.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

const QString kHeaderRow = QStringLiteral("Дата;V1;T1;Наработка 1;Ошибки 2;Tmin 2;");

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

}  // namespace

class TestOrbik213Run : public QObject {
  Q_OBJECT

 private slots:
  void everyKindOfTheFamily();
};

void TestOrbik213Run::everyKindOfTheFamily() {
  RunBench bench;
  QVERIFY2(bench.StartMeters(false, "orbik213", kScenario), qPrintable(bench.sim.Error()));

  // A profile saved with every box ticked, the two kinds this family lacks among them; the list
  // shows it as after a start of the program.
  Profile profile;
  profile.cbTCP = true;
  profile.cbDevice = int(DeviceFamily::Orbik213);
  profile.edADDR = QStringLiteral("127.0.0.1");
  profile.sePort = bench.sim.TcpPort();
  profile.edAddress = QStringLiteral("7");
  profile.cbArcHour = profile.cbArcDay = profile.cbArcMonth = profile.cbArcInt = true;
  profile.cbArcEDay = profile.cbLog = profile.cbLogZ = true;
  IniFile ini(bench.form.IniPath());
  SaveProfile(ini, kProfile, profile);
  bench.form.lbIni->SetEntries(ProfileNames(ini));

  const QList<QListWidgetItem*> items = bench.form.lbIni->findItems(kProfile, Qt::MatchExactly);
  QCOMPARE(items.size(), 1);
  QTest::mouseClick(bench.form.lbIni->viewport(), Qt::LeftButton, {},
                    bench.form.lbIni->visualItemRect(items.front()).center());
  QCOMPARE(bench.form.cbDevice->currentIndex(), int(DeviceFamily::Orbik213));
  QVERIFY(!bench.form.cbArcEDay->isEnabled() && !bench.form.cbArcEDay->isChecked());
  QVERIFY(!bench.form.cbLogZ->isEnabled() && !bench.form.cbLogZ->isChecked());

  // The operator ticks what the family rule cleared; the boxes of the kinds the family lacks are
  // ticked too, behind the family rule's back: the run still reads nothing for them.
  for (QCheckBox* box : {bench.form.cbArcInt, bench.form.cbLog}) {
    QVERIFY(box->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
  }
  bench.form.cbArcEDay->setChecked(true);
  bench.form.cbLogZ->setChecked(true);
  bench.form.dtBegin->setDate(QDate(2017, 6, 5));
  bench.Read();

  QCOMPARE(bench.Messages, QStringList());
  QCOMPARE(bench.LogLines(),
           QStringList({"=======================================",
                        "Адреса приборов: \"7\"",
                        QStringLiteral("Порт %1 по IP адресу 127.0.0.1").arg(bench.sim.TcpPort()),
                        "******* прибор по адресу 7",
                        "Определение типа прибора",
                        "ОРБИК-213",
                        "Чтение даты и времени",
                        "Дата - Время = 05.06.2017 17:54:06",
                        "Чтение заводского номера",
                        "Зав. № = 21300777",
                        "Чтение конфигурации архивов",
                        "Выполнено",
                        "Чтение имен параметров",
                        "Выполнено 5",
                        "Создание файла конфигурации",
                        "Создание файла почасового архива",
                        "Чтение почасового архива",
                        "Выполнено 2",
                        "Создание файла посуточного архива",
                        "Чтение посуточного архива",
                        "Выполнено 1",
                        "Создание файла помесячного архива",
                        "Чтение помесячного архива",
                        "Выполнено 1",
                        "Создание файла интегрального помесячного архива",
                        "Чтение интегрального помесячного архива",
                        "Выполнено 1",
                        "Создание файла журнала событий",
                        "Чтение журнала событий",
                        "Выполнено 2"}));

  auto file = [&](const char* suffix) {
    return Read(bench.FilePath(kModel, kFactory, QString::fromLatin1(suffix)));
  };
  QCOMPARE(file("CFG.csv"), FileBytes("Конфигурация", {"Индекс;Тип;Наименование", "0;Объем;V1",
                                                       "1;Температура;T1", "2;Время;Наработка 1",
                                                       "3;Флаги;Ошибки 2", "4;Время;Tmin 2"}));
  QCOMPARE(
      file("H0.csv"),
      FileBytes("Почасовой архив", {kHeaderRow, "05.06.2017 17:00;12,5;55,2999992370605;6;Ok;1,5;",
                                    "05.06.2017 18:00;13;56,25;7;Авария Gvtp, ;0;"}));
  QCOMPARE(file("A0.csv"),
           FileBytes("Посуточный архив",
                     {kHeaderRow, "05.06.2017;100;60;60;Авария Gvtp, Авария V;0,1;"}));
  QCOMPARE(file("O0.csv"),
           FileBytes("Помесячный архив", {kHeaderRow, "01.06.2017;1000,25;58,5;720;Ok;10;"}));
  QCOMPARE(file("I0.csv"), FileBytes("Интегральный помесячный архив",
                                     {kHeaderRow, "01.06.2017;5000;57;1440;Авария Gvtp;0;"}));
  QCOMPARE(file("LOG.csv"),
           FileBytes("Журнал событий", {"Дата;События;", "05.06.2017 18:00:00;Vmin,,T1max;",
                                        "05.06.2017 19:00:00;37,Tdt<3;"}));
  const QStringList files = QDir(bench.MeterFolder(kModel, kFactory)).entryList(QDir::Files);
  QCOMPARE(files.size(), 6);
  QVERIFY(!QFile::exists(bench.FilePath(kModel, kFactory, "EA0.csv")));
  QVERIFY(!QFile::exists(bench.FilePath(kModel, kFactory, "LOGZ.csv")));
  QCOMPARE(bench.form.btnDoDevice->text(), QString("Читать"));
  QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
}

QTEST_MAIN(TestOrbik213Run)
#include "tst_orbik213_run.moc"
