// A whole reading run of a ТИЛЬ meter: "Читать" on the main window, the simulated meter over
// loopback TCP, the hourly, daily and monthly files compared line by line, flag words in
// hexadecimal, nothing read for the kinds the family lacks.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QtTest>

#include "tests/gui/support/RunBench.h"

using namespace orbik;

class TestTilRun : public QObject {
  Q_OBJECT

 private slots:
  void hourlyDailyAndMonthlyArchives() {
    RunBench bench;
    QVERIFY2(bench.StartMeters(false, "til",
                               "meter 7\n"
                               "model 4\n"
                               "clock 2017-06-05 13:30:05\n"
                               "factory 1 2 3 4 5 6 7 8\n"
                               "name 0 \"F1\"\n"
                               "name 1 \"H1\"\n"
                               "name 4 \"V1\"\n"
                               "name 5 \"X\"\n"
                               "name 6 \"Тпод\"\n"
                               "hourly 2017-06-05 17 0=0x1A2B 1=5000 4=131.5 6=71.25\n"
                               "hourly 2017-06-05 18 0=0 1=5001 4=133 6=71\n"
                               "daily 2017-06-05 0 4=2400\n"
                               "monthly 2017-06-17 13 0=6699 4=72000\n"),
             qPrintable(bench.sim.Error()));
    bench.form.cbDevice->setCurrentIndex(1);
    bench.form.cbDeviceChange();
    bench.form.edAddress->setText("7");
    bench.form.dtBegin->setDate(QDate(2017, 6, 5));
    for (QCheckBox* box : {bench.form.cbArcHour, bench.form.cbArcDay, bench.form.cbArcMonth})
      box->setChecked(true);
    // Ticked behind the family rule's back: the family keeps none of these, so nothing is read.
    for (QCheckBox* box :
         {bench.form.cbArcInt, bench.form.cbArcEDay, bench.form.cbLog, bench.form.cbLogZ}) {
      QVERIFY(!box->isEnabled());
      box->setChecked(true);
    }
    bench.Read();

    QCOMPARE(bench.Messages, QStringList());
    const QString model = "ТИЛЬ-4", factory = "21436587";
    const QStringList header = {"Прибор: ТИЛЬ-4", "Серийный номер: 21436587"};
    // Slot 5's name X gives it no kind: no value in the rows, and so no column in the header.
    const QString columns = "Дата;F1;H1;V1;Тпод;";
    QCOMPARE(bench.FileLines(bench.FilePath(model, factory, "CFG.csv")),
             header + QStringList({"Конфигурация", "Индекс;Тип;Наименование", "0;Флаги;F1",
                                   "1;Время;H1", "4;Объем;V1", "6;Температура;Тпод"}));
    QCOMPARE(bench.FileLines(bench.FilePath(model, factory, "H0.csv")),
             header + QStringList({"Почасовой архив", columns,
                                   "05.06.2017 17:00;00001A2B;5000;131,5;71,25;",
                                   "05.06.2017 18:00;00000000;5001;133;71;"}));
    QCOMPARE(bench.FileLines(bench.FilePath(model, factory, "A0.csv")),
             header + QStringList({"Посуточный архив", columns, "05.06.2017;00000000;0;2400;0;"}));
    QCOMPARE(bench.FileLines(bench.FilePath(model, factory, "O0.csv")),
             header + QStringList({"Помесячный архив", columns, "01.06.2017;00001A2B;0;72000;0;"}));
    QCOMPARE(QDir(bench.MeterFolder(model, factory)).entryList(QDir::Files).size(), 4);
    const QStringList log = bench.LogLines();
    QCOMPARE(log.mid(3, 5),
             QStringList({"******* прибор по адресу 7", "Определение типа прибора", "ТИЛЬ-4",
                          "Чтение даты и времени", "Дата - Время = 05.06.2017 13:30:05"}));
    QCOMPARE(log.filter("Выполнено"), QStringList({"Выполнено", "Выполнено 4", "Выполнено 2",
                                                   "Выполнено 1", "Выполнено 1"}));
  }
};

QTEST_MAIN(TestTilRun)
#include "tst_til_run.moc"
