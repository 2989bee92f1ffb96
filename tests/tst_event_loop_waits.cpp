// The program's pauses: never shorter than asked (a request must not follow an answer sooner than
// the settings allow), the program's events handled all the while, and a stop ends them at once.
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "modbus/Waits.h"

using namespace orbik;

class TstEventLoopWaits : public QObject {
  Q_OBJECT

 private slots:
  void PauseLastsWhatIsAskedAndHandlesEvents_data() {
    QTest::addColumn<int>("ms");
    // Below two milliseconds the whole pause is slept; above, the event loop runs first.
    for (int ms : {0, 1, 2, 3, 17, 60}) QTest::addRow("%d ms", ms) << ms;
  }
  void PauseLastsWhatIsAskedAndHandlesEvents() {
    QFETCH(int, ms);
    EventLoopWaits waits;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);
    for (int round = 0; round < 5; ++round) {
      QElapsedTimer clock;
      clock.start();
      waits.Pause(ms);
      QVERIFY2(clock.nsecsElapsed() >= qint64(ms) * 1'000'000,
               qPrintable(QStringLiteral("%1 ns").arg(clock.nsecsElapsed())));
    }
    if (ms >= 17) QVERIFY(ticks > 0);
  }

  void StopEndsPause() {
    EventLoopWaits waits;
    bool stop = false;
    waits.WatchStop(&stop);
    QTimer::singleShot(20, [&stop] { stop = true; });
    QElapsedTimer clock;
    clock.start();
    waits.Pause(60'000);
    QVERIFY(stop);
    QVERIFY(clock.elapsed() < 10'000);
  }
};

QTEST_GUILESS_MAIN(TstEventLoopWaits)
#include "tst_event_loop_waits.moc"
