// The window while the line is silent: the operator's "Прервать" and a close of the window made
// while the run waits for an answer are handled at once, not swallowed by the "Нет ответа" dialog
// that follows, and end the wait they come in.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "tests/gui/support/RunBench.h"

using namespace orbik;

namespace {

// Meter 5 answers; meter 1 is not on the line.
const QString kMeter5 = QStringLiteral(
    "meter 5\nmodel 307\nclock 2024-03-05 17:54:06\nfactory \"00012345\"\nconfig 10 F0\n"
    "hourly 2024-03-05 17 1\n");

}  // namespace

class TestSilentLine : public QObject {
  Q_OBJECT

 private slots:
  void operatorActsDuringASilentWait_data() {
    QTest::addColumn<bool>("overPty");
    QTest::addColumn<bool>("closeWindow");
    for (const bool overPty : {false, true}) {
      const QString line = overPty ? "pty/" : "tcp/";
      QTest::newRow(qPrintable(line + "Прервать")) << overPty << false;
      QTest::newRow(qPrintable(line + "window closed")) << overPty << true;
    }
  }

  void operatorActsDuringASilentWait() {
    QFETCH(bool, overPty);
    QFETCH(bool, closeWindow);
    RunBench bench;
    QVERIFY2(bench.StartMeters(overPty, "orbik30x", kMeter5), qPrintable(bench.sim.Error()));
    bench.form.edAddress->setText(QStringLiteral("1 5"));
    bench.form.dtBegin->setDate(QDate(2024, 3, 5));
    bench.form.cbArcHour->setChecked(true);
    // 700 ms after "Читать" the run waits for meter 1's first answer.
    bool dialogOpen = true;
    QString caption;
    QTimer::singleShot(700, [&] {
      dialogOpen = QApplication::activeModalWidget() != nullptr;
      if (closeWindow)
        bench.form.close();
      else
        QTest::mouseClick(bench.form.btnDoDevice, Qt::LeftButton);
      caption = bench.form.btnDoDevice->text();
    });
    bench.Read();

    QVERIFY(!dialogOpen);
    QCOMPARE(caption, QStringLiteral("Ожидание"));
    // The wait for meter 1's answer ends at once: no "Нет ответа", meter 5 is never asked.
    QCOMPARE(bench.Messages, QStringList());
    QCOMPARE(bench.LogLines().mid(bench.LogLines().size() - 3),
             QStringList(
                 {"******* прибор по адресу 1", "Определение типа прибора", "Операция прервана"}));
    QVERIFY(!QDir(bench.folder.path() + "/Data").exists());
    QCOMPARE(bench.form.isVisible(), !closeWindow);
    QCOMPARE(bench.form.btnDoDevice->text(), QStringLiteral("Читать"));
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }
};

QTEST_MAIN(TestSilentLine)
#include "tst_silent_line.moc"
