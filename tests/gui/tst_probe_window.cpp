// The register probe started from the main window's blank button against the simulator's
// generic meters over loopback TCP: the window's settings reach the probe, the channel serves one
// user at a time, and closing the window during a probe.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "app/ui/LogMemo.h"
#include "app/ui/OrbikData_main.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

// The main window pointed at the generic meters over TCP, with a watch that runs `onTick` every
// 20 ms while the window's exchanges dispatch events.
struct Bench {
  Bench() {
    form.UseMessages(messages);
    form.show();
    QObject::connect(&watch, &QTimer::timeout, [this] {
      if (onTick) onTick();
    });
    watch.start(20);
  }
  bool Start() {
    if (!sim.Start({"--generic", "--tcp", "0"})) return false;
    form.cbTCP->setChecked(true);
    form.cbTCPClick();
    form.edADDR->setText(QStringLiteral("127.0.0.1"));
    form.sePort->setValue(sim.TcpPort());
    return true;
  }
  QStringList PaneLines() const {
    QStringList lines;
    for (int i = 0; i < form.memLog->LineCount(); ++i)
      lines << form.memLog->Line(i).section(QStringLiteral(": "), 1);
    return lines;
  }
  QStringList ValueLines() const {
    return PaneLines().filter(QRegularExpression(QStringLiteral("^-?\\d+ = \\d+$")));
  }

  QTemporaryDir folder;
  ChannelLog log{folder.path() + u'/'};
  TModBusdrv bus{log};
  TForm1 form{folder.path() + u'/', log, bus};
  RecordedMessages messages;
  SimProcess sim;
  QTimer watch;
  std::function<void()> onTick;
};

}  // namespace

class TestProbeWindow : public QObject {
  Q_OBJECT

 private slots:
  void blankButton() {
    Bench bench;
    QVERIFY(bench.form.SpeedButton2->text().isEmpty());
    QVERIFY(bench.form.SpeedButton2->icon().isNull());
  }

  // While the probe goes on, neither a run nor another probe can start; both buttons come back.
  void probeFromTheWindow() {
    Bench bench;
    QVERIFY2(bench.Start(), qPrintable(bench.sim.Error()));
    TForm1& form = bench.form;
    form.edAddress->setText(QStringLiteral("3-5"));
    form.SpinEdit1->setValue(65530);
    form.cbShowLog->setChecked(true);
    form.cbModem->setChecked(true);  // never dialled by the probe
    int ticks = 0;
    bench.onTick = [&] {
      if (!form.ProbeInProgress()) return;
      ++ticks;
      QVERIFY(!form.btnDoDevice->isEnabled());
      QVERIFY(!form.SpeedButton2->isEnabled());
      form.SpeedButton2Click();  // ignored: the channel is taken
    };
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QVERIFY(!form.ProbeInProgress());
    QVERIFY(ticks > 0);
    QVERIFY(form.btnDoDevice->isEnabled());
    QVERIFY(form.SpeedButton2->isEnabled());
    QCOMPARE(bench.messages.errors, QStringList());

    const QStringList lines = bench.PaneLines();
    QCOMPARE(lines.front(),
             QStringLiteral("Порт %1 по IP адресу 127.0.0.1").arg(bench.sim.TcpPort()));
    QCOMPARE(lines.filter(QStringLiteral("Порт ")).size(), 1);
    QStringList values;
    for (int r = 65530; r < 65630; ++r) values << QStringLiteral("%1 = %2").arg(r).arg(r % 65536);
    QCOMPARE(bench.ValueLines(), values);
    // "Показывать канальные данные" ticked: every request is logged.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^>>  03 03 "))).size(), 100);
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }

  // The probe button does nothing while a reading run holds the channel.
  void noProbeDuringARun() {
    Bench bench;
    QVERIFY2(bench.Start(), qPrintable(bench.sim.Error()));
    TForm1& form = bench.form;
    bool tried = false;
    bench.onTick = [&] {
      if (!form.RunInProgress() || tried) return;
      tried = true;
      QVERIFY(!form.SpeedButton2->isEnabled());
      form.SpeedButton2Click();
      QVERIFY(!form.ProbeInProgress());
      form.btnDoDevice->click();  // "Прервать"
    };
    form.btnDoDevice->click();
    QVERIFY(tried);
    QVERIFY(form.SpeedButton2->isEnabled());
    QCOMPARE(bench.PaneLines().filter(QStringLiteral("Порт ")).size(), 1);  // the run's own
    QCOMPARE(bench.ValueLines(), QStringList());
  }

  // Closing the window ends the probe after its read in progress, closes the channel and then
  // the window.
  void closingDuringAProbe() {
    Bench bench;
    QVERIFY2(bench.Start(), qPrintable(bench.sim.Error()));
    TForm1& form = bench.form;
    bool closed = false;
    bench.onTick = [&] {
      if (closed || bench.ValueLines().size() < 3) return;
      closed = true;
      form.close();
      QVERIFY(form.isVisible());
    };
    form.SpeedButton2->click();
    QVERIFY(closed);
    QVERIFY(!form.isVisible());
    QVERIFY(bench.ValueLines().size() < 100);
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
    QVERIFY(!form.ProbeInProgress());
  }
};

QTEST_MAIN(TestProbeWindow)
#include "tst_probe_window.moc"
