// The report window offscreen: it lists the store's meters, makes the chosen meter's report of the
// chosen month in the chosen formats and opens it; it says what is wrong instead of making nothing
// silently.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/ui/ReportDialog.h"
#include "store/RecordStore.h"

using namespace orbik;

// Fills a temporary store with two meters that differ only in factory number, then drives the
// report window over it by setting its widgets and clicking its button. The tests share the folder
// and the store address, which the setup fills before either runs; each builds its own dialog from
// them. One checks the files made and the path handed to the opener, the other the status texts
// when no report can be made.
class TestReportDialog : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  StoreAddress store_;

 private slots:
  // Qt Test runs this once before the tests and skips them if a check here fails.
  void initTestCase() {
    QVERIFY(folder_.isValid());
    store_.path = folder_.filePath(QStringLiteral("OrbikData.sqlite"));
    RecordStore store(store_);
    QVERIFY2(store.Open(), qPrintable(store.Problem()));
    RunTables meter;
    meter.ModelName = QStringLiteral("ОРБИК-307");
    meter.ParamKinds[0] = kHeatEnergy;
    meter.ParamNames[0] = QStringLiteral("Q1");
    for (const QString& factory : {QStringLiteral("1"), QStringLiteral("2")}) {
      meter.FactoryNumber = factory;
      const auto id = store.MeterId(meter.ModelName, factory, DeviceFamily::Orbik30x);
      QVERIFY(id && store.PutConfiguration(*id, QDate(2024, 2, 1), meter));
      for (const int day : {1, 2}) {
        // Day 1 stores 1.1 and day 2 stores 2.2, so each meter has data on two days of February
        // 2024.
        meter.ParamValues[0] = static_cast<float>(1.1 * day);
        QCOMPARE(store.PutRecord(*id, ArchiveKind::Daily,
                                 {QDateTime(QDate(2024, 2, day), QTime(0, 0), Qt::UTC), 0}, meter),
                 RecordStore::Put::Added);
      }
    }
  }

  void makesAndOpensTheReport() {
    ReportDialog dialog(store_, folder_.filePath(QStringLiteral("Reports")));
    QStringList opened;
    // Paths are collected instead of being opened in a real viewer.
    dialog.SetOpener([&opened](const QString& path) { opened << path; });
    dialog.show();
    QCOMPARE(dialog.meterBox->count(), 2);
    // The 10th has no record: the date serves to choose its month, as the 2024-02 in the file
    // names shows.
    dialog.Preselect(QStringLiteral("ОРБИК-307/2"), QDate(2024, 2, 10));
    QCOMPARE(dialog.meterBox->currentText(), QStringLiteral("ОРБИК-307/2"));
    dialog.xlsxBox->setChecked(false);
    dialog.csvBox->setChecked(true);
    QTest::mouseClick(dialog.makeButton, Qt::LeftButton);
    // The slash of ОРБИК-307/2 is a space in the file name.
    const QString base = folder_.filePath(QStringLiteral("Reports/2024-02 ОРБИК-307 2"));
    QCOMPARE(dialog.MadeFiles(),
             QStringList({base + QStringLiteral(".pdf"), base + QStringLiteral(".csv")}));
    // Two files are made, but only the PDF is opened.
    QCOMPARE(opened, QStringList{base + QStringLiteral(".pdf")});
    QVERIFY(QFileInfo(base + QStringLiteral(".pdf")).size() > 0);
    // 2024 is a leap year, hence 29 days.
    QVERIFY2(dialog.statusLabel->text().contains(QStringLiteral("дней с данными 2 из 29")),
             qPrintable(dialog.statusLabel->text()));
  }

  void saysWhatIsWrong() {
    ReportDialog dialog(store_, folder_.filePath(QStringLiteral("Reports")));
    // QFAIL returns only from the lambda, but still marks the test failed.
    dialog.SetOpener([](const QString&) { QFAIL("nothing to open"); });
    dialog.pdfBox->setChecked(false);
    dialog.xlsxBox->setChecked(false);
    dialog.csvBox->setChecked(false);
    QTest::mouseClick(dialog.makeButton, Qt::LeftButton);
    QCOMPARE(dialog.statusLabel->text(), QStringLiteral("Выберите хотя бы один формат"));
    QVERIFY(dialog.MadeFiles().isEmpty());

    StoreAddress empty;
    empty.path = folder_.filePath(QStringLiteral("empty.sqlite"));
    ReportDialog nothing(empty, folder_.path());
    QVERIFY(!nothing.makeButton->isEnabled());
    QCOMPARE(nothing.statusLabel->text(), QStringLiteral("В хранилище нет приборов"));
  }
};

QTEST_MAIN(TestReportDialog)
#include "tst_report_dialog.moc"
