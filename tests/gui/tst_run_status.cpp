// The main window's status strip over whole runs against the simulated meters: the progress line
// while a run goes on, and the summary of what it did once it has ended, none of it in the log.
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/ui/Data_Frm.h"
#include "app/ui/RunStatusBar.h"
#include "tests/gui/support/RunBench.h"

using namespace orbik;

namespace {

const QString kMeter5 = QStringLiteral(
    "meter 5\nmodel 307\nclock 2024-03-05 17:54:06\nfactory \"00012345\"\nconfig 10 30 C0 F0\n"
    "hourly 2024-03-05 17 12.5 55.3 0\n"
    "hourly 2024-03-05 18 13 56.25 17\n"
    "hourly 2024-03-05 19 0.0001 57 0\n"
    "daily 2024-03-05 0 100 60 0\n");

}  // namespace

class TestRunStatus : public QObject {
  Q_OBJECT

 private slots:
  // A silent address and a meter that answers: the progress line names each meter of the two
  // and moves on; the summary counts what was read and names what failed, and why.
  void progressAndSummary() {
    RunBench bench;
    QVERIFY2(bench.StartMeters(false, "orbik30x", kMeter5), qPrintable(bench.sim.Error()));
    bench.form.edAddress->setText(QStringLiteral("9 5"));
    bench.form.dtBegin->setDate(QDate(2024, 3, 5));
    bench.form.cbArcHour->setChecked(true);
    bench.form.cbArcDay->setChecked(true);
    QStringList seen;
    bool dataOpened = false;
    bench.OnTick = [&] {
      const QString line = bench.form.sbRun->lbProgress->text();
      if (seen.isEmpty() || seen.back() != line) seen << line;
      // The data window opens while the run goes on, over a store of its own connection.
      if (!dataOpened && line.startsWith("Прибор 2 из 2")) {
        bench.form.sbRun->btnData->click();
        dataOpened = bench.form.DataForm() && bench.form.DataForm()->isVisible();
      }
    };
    bench.Read();

    QCOMPARE(bench.Messages, QStringList({"Нет ответа", "Нет ответа"}));
    const auto seenStart = [&](const QString& start) {
      return std::any_of(seen.begin(), seen.end(),
                         [&](const QString& line) { return line.startsWith(start); });
    };
    QVERIFY2(seenStart("Прибор 1 из 2, адрес 9, 0:00:"), qPrintable(seen.join('\n')));
    QVERIFY2(seenStart("Прибор 2 из 2, адрес 5"), qPrintable(seen.join('\n')));

    RunStatusBar& status = *bench.form.sbRun;
    QVERIFY2(status.lbProgress->text().startsWith(
                 "Прочитано приборов 1 из 2, записей 4, файлов 3, за 0:00:"),
             qPrintable(status.lbProgress->text()));
    QCOMPARE(status.lbFailures->toolTip(),
             QStringLiteral("адрес 9: записей 0, файлов 0, Нет ответа\n"
                            "адрес 5 ОРБИК-307 № 00012345: записей 4, файлов 3"));
    QVERIFY(status.lbFailures->text().startsWith("Ошибки: адрес 9 - Нет ответа"));
    const QString day =
        bench.folder.path() + "/Data/" + QDate::currentDate().toString("yyyy-MM-dd");
    QVERIFY(status.btnFolder->isEnabled());
    QCOMPARE(status.btnFolder->toolTip(), QDir::toNativeSeparators(day));
    // The data window at the meter read, from the meters of the run.
    const QList<QAction*> meters = status.btnData->menu()->actions();
    QCOMPARE(meters.size(), 1);
    QVERIFY(meters.front()->text().startsWith("адрес 5 ОРБИК-307 № 00012345"));
    // Opened during the run, the data window held it up no more than the files say: the run read
    // everything. Chosen from the summary, it shows that meter.
    QVERIFY(dataOpened);
    meters.front()->trigger();
    QCOMPARE(bench.form.DataForm()->lbMeters->currentItem()->text(),
             QStringLiteral("ОРБИК-307 № 00012345: адрес 5"));  // read at address 5, no profile

    // The log keeps its lines: none of the summary or the progress in it.
    for (const QString& line : bench.LogLines() + bench.PaneLines())
      QVERIFY2(!line.contains("Прочитано приборов") && !line.contains("Прибор "), qPrintable(line));
  }

  // A run that ends before any meter says why, and names no folder.
  void runEndedBeforeAnyMeter() {
    RunBench bench;
    bench.form.edAddress->setText(QStringLiteral("300"));
    bench.Read();
    RunStatusBar& status = *bench.form.sbRun;
    QVERIFY(status.lbProgress->text().startsWith("Прочитано приборов 0 из 0, записей 0, файлов 0"));
    QCOMPARE(bench.Messages.size(), 1);
    QVERIFY(status.lbFailures->text().startsWith("Ошибки: " + bench.Messages.front().left(10)));
    QVERIFY(!status.btnFolder->isEnabled());
    QVERIFY(status.btnData->menu()->actions().isEmpty());
  }
};

QTEST_MAIN(TestRunStatus)
#include "tst_run_status.moc"
