// Whole reading runs of ОРБИК-306/307/308 meters: "Читать" pressed on the main window, the
// simulated meters answering over loopback TCP or a pseudo-terminal, the files and the log checked
// line by line, and the dialogs answered as an operator would.
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/ui/LogMemo.h"
#include "modbus/Common_Def.h"
#include "tests/gui/support/RunBench.h"
#include "tests/support/FileFaults.h"

using namespace orbik;

namespace {

// Serves both as the type line expected in the log and, through FilePath() and MeterFolder(), as a
// part of the path of the meter's files.
const QString kModel = QStringLiteral("ОРБИК-307");
// Kept as text because the leading zeros count: the log, the second line of each file and the
// meter's folder all show the number with them.
const QString kFactory = QStringLiteral("00012345");

// A meter at `address` with three slots (V1, T1, Ошибки 1) and the given extra lines.
QString Meter(int address, const QString& factory, const QString& lines) {
  // The slot codes on the config line end with F0, so 10 30 C0 gives three slots, and a record
  // line in `lines` must carry three values after its time. `lines` is appended after the arg()
  // calls, so a percent sign in it is not taken for a placeholder.
  return QStringLiteral(
             "meter %1\nmodel 307\nclock 2024-03-05 17:54:06\nfactory \"%2\"\n"
             "config 10 30 C0 F0\n")
             .arg(address)
             .arg(factory) +
         lines;
}

// The values exercise the number format: 12.5 and 56.25 are exact in a 32-bit float, 55.3 and
// 0.0001 are not and come out in kThreeHourRows with their rounding. The flags value 17 is 16 + 1,
// two bits set, and so gives two texts in one column; 0 gives "Ok".
const QString kThreeHours = QStringLiteral(
    "hourly 2024-03-05 17 12.5 55.3 0\n"
    "hourly 2024-03-05 18 13 56.25 17\n"
    "hourly 2024-03-05 19 0.0001 57 0\n");

const QString kOneDay = QStringLiteral("daily 2024-03-05 0 100 60 0\n");

// Holds for kFactory alone; a test that gives a meter another factory number has to spell out
// these two lines itself.
const QStringList kHeader = {
    "Прибор: ОРБИК-307",
    "Серийный номер: 00012345",
};

// Gives four lines, which is why tests take the rows of a file with mid(4). The default fourth
// line fits the slots that Meter() configures; another config line needs its own column names.
QStringList Header(const QString& title, const QString& line4 = "Дата;V1;T1;Ошибки 1;") {
  return kHeader + QStringList{title, line4};
}

// One line for each slot that Meter() configures, counted from 0; the code F0 that ends the config
// line gets none.
const QStringList kConfiguration =
    Header("Конфигурация", "Индекс;Тип;Наименование") +
    QStringList{"0;Объем;V1", "1;Температура;T1", "2;Флаги;Ошибки 1"};

// What kThreeHours must become in the file: a decimal comma, and up to 15 significant digits of
// the float's real value. So 55.3 reads 55,2999992370605 and 0.0001 reads 9,99999974737875E-5. A
// change in number formatting shows up here first.
const QStringList kThreeHourRows = {
    "05.03.2024 17:00;12,5;55,2999992370605;Ok;",
    "05.03.2024 18:00;13;56,25;Авария Vmin, НС Vmin;",
    "05.03.2024 19:00;9,99999974737875E-5;57;Ok;",
};

// The lines that reading one meter to the end of its configuration file logs.
QStringList MeterLines(int address, const QString& clock = "05.03.2024 17:54:06") {
  // Twelve lines, and their positions matter: paramNamesFailedOrStopped takes the first ten, up to
  // "Чтение имен параметров", and looks for that line at index 9. The factory number is fixed to
  // kFactory, so the list does not fit a meter with another one.
  return {QStringLiteral("******* прибор по адресу %1").arg(address),
          "Определение типа прибора",
          "ОРБИК-307",
          "Чтение даты и времени",
          "Дата - Время = " + clock,
          "Чтение заводского номера",
          "Зав. № = 00012345",
          "Чтение конфигурации архивов",
          "Выполнено",
          "Чтение имен параметров",
          "Выполнено 3",
          "Создание файла конфигурации"};
}

// The three lines before the first meter. The address text is expected as typed, so a range such
// as "21-40" is not expanded. The port line is taken from the simulator, so StartMeters() has to
// run before this is called.
QStringList Banner(const QString& addresses, const RunBench& bench) {
  const QString port =
      bench.sim.IsTcp() ? QStringLiteral("Порт %1 по IP адресу 127.0.0.1").arg(bench.sim.TcpPort())
                        : QStringLiteral("Порт %1 скорость 19200").arg(bench.sim.PtyPath());
  return {"=======================================",
          QStringLiteral("Адреса приборов: \"%1\"").arg(addresses), port};
}

// The ways a folder or a file of a run cannot be made.
enum FileFault { ReadOnlyProgram, ReadOnlyProgramLogKept, FileAtDayFolder, FolderAtHourlyFile };

// Paths in the tests are joined with "/", while the log and the dialogs show them with the
// platform's separators.
QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// Fills in the form without starting anything. The begin date is the day of the first records in
// the scripts. Boxes are checked but none is cleared, so a second run on the same bench reads the
// same kinds again.
void Prepare(RunBench& bench, const QString& addresses, QList<QCheckBox*> kinds) {
  bench.form.edAddress->setText(addresses);
  bench.form.dtBegin->setDate(QDate(2024, 3, 5));
  for (QCheckBox* box : kinds) box->setChecked(true);
}

}  // namespace

// Each test builds its own RunBench, so no folder, log or window state passes from one to the
// next. The order inside a test matters: StartMeters() first, then Prepare() and any fault or
// OnTick handler, then Read(), during which OnTick gets its chances to press buttons, and the
// comparisons after Read() has returned. A slot ending in _data supplies the rows that Qt Test
// feeds to the slot of the same name.
class TestReadingRun : public QObject {
  Q_OBJECT

 private slots:
  void oneMeterThreeHourlyRecords_data() {
    QTest::addColumn<bool>("overPty");
    QTest::newRow("tcp") << false;
    QTest::newRow("pty") << true;
  }
  // Nothing but the port line of the banner may depend on the channel; files, log, pane and final
  // state are compared with the same expectations for both rows.
  void oneMeterThreeHourlyRecords() {
    QFETCH(bool, overPty);
    RunBench bench;
    QVERIFY2(bench.StartMeters(overPty, "orbik30x", Meter(5, kFactory, kThreeHours)),
             qPrintable(bench.sim.Error()));
    Prepare(bench, "5", {bench.form.cbArcHour});
    bench.Read();

    QCOMPARE(bench.Messages, QStringList());
    QCOMPARE(bench.LogLines(), Banner("5", bench) + MeterLines(5) +
                                   QStringList({"Создание файла почасового архива",
                                                "Чтение почасового архива", "Выполнено 3"}));
    // The progress lines shown while records are read must have been replaced by the end, or the
    // pane would hold more than the log.
    QCOMPARE(bench.PaneLines(), bench.LogLines());
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "CFG.csv")), kConfiguration);
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")),
             Header("Почасовой архив") + kThreeHourRows);
    // The configuration file and the hourly one. A kind that was not ticked must leave no file,
    // not even an empty one.
    QCOMPARE(QDir(bench.MeterFolder(kModel, kFactory)).entryList(QDir::Files).size(), 2);
    QCOMPARE(bench.form.btnDoDevice->text(), QString("Читать"));
    // The run has to give the port back at its end, whatever the outcome; most tests here check
    // this together with the button's caption.
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }

  void emptyArchiveAndMidnightClock() {
    RunBench bench;
    // With no record lines in the script, the clock line is the only place where replace() finds
    // the time.
    QVERIFY(bench.StartMeters(false, "orbik30x",
                              Meter(5, kFactory, "").replace("17:54:06", "00:00:00")));
    Prepare(bench, "5", {bench.form.cbArcHour});
    bench.Read();

    // At exactly midnight the log shows the date without a time, hence the bare "05.03.2024". An
    // archive without records ends with its own text instead of "Выполнено 0", but its file has
    // been created by then and keeps its four header lines.
    QCOMPARE(bench.LogLines(),
             Banner("5", bench) + MeterLines(5, "05.03.2024") +
                 QStringList({"Создание файла почасового архива", "Чтение почасового архива",
                              "Нет данных в архиве"}));
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")),
             Header("Почасовой архив"));
    // No placeholder is left in the pane: it shows what the log holds.
    QCOMPARE(bench.PaneLines(), bench.LogLines());
  }

  // A failed name read skips the meter; a stop seen after it ends the run, failed or not. Either
  // way no file is made for the meter, and the pane keeps the progress line of the name read.
  void paramNamesFailedOrStopped_data() {
    QTest::addColumn<QStringList>("rules");  // all on the name of meter 5's volume channel 1
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("outcome");  // the line logged after "Чтение имен параметров"
    QTest::addColumn<bool>("nextMeterRead");
    const QString internal = QStringLiteral("Ответ - внутренняя ошибка");
    // The same text is expected as the dialog and as the log line. The rule names address 5, so
    // meter 6 answers normally and shows that the run went on.
    QTest::newRow("failed") << QStringList{"--rule", "exception=4,addr=5,reg=513"} << false
                            << QStringList{internal} << internal << true;
    // The delayed answer keeps the first progress line on the pane long enough for OnTick to see
    // it and press the button.
    QTest::newRow("stopped") << QStringList{"--rule", "slow=300,addr=5,reg=513"} << true
                             << QStringList{} << "Операция прервана" << false;
    // Both rules act on the same read. The stop wins: the log gets "Операция прервана", and the
    // exception's text appears neither there nor in a dialog.
    QTest::newRow("stopped while failing")
        << QStringList{"--rule", "slow=300,addr=5,reg=513", "--rule", "exception=4,addr=5,reg=513"}
        << true << QStringList{} << "Операция прервана" << false;
  }
  void paramNamesFailedOrStopped() {
    QFETCH(QStringList, rules);
    QFETCH(bool, stop);
    QFETCH(QStringList, messages);
    QFETCH(QString, outcome);
    QFETCH(bool, nextMeterRead);
    RunBench bench;
    QVERIFY(bench.StartMeters(false, "orbik30x",
                              Meter(5, kFactory, kThreeHours) + Meter(6, "00000006", kThreeHours),
                              rules));
    Prepare(bench, "5 6", {bench.form.cbArcHour});
    // Has to be set before Read(), which returns when the run is over. Testing the caption keeps
    // the click to the time when the button means stop; after a click it no longer reads
    // "Прервать", so later ticks do nothing.
    bench.OnTick = [&] {
      const QStringList pane = bench.PaneLines();
      if (stop && bench.form.btnDoDevice->text() == "Прервать" && !pane.isEmpty() &&
          pane.last() == "------> 1 из 3")
        bench.form.btnDoDevice->click();
    };
    bench.Read();

    QCOMPARE(bench.Messages, messages);
    // The ten lines up to the start of the name read, then the outcome where a good read would log
    // "Выполнено 3".
    const QStringList meter5 = MeterLines(5).mid(0, 10) + QStringList{outcome};
    const qsizetype banner = Banner("5 6", bench).size();
    QCOMPARE(bench.LogLines().mid(banner, meter5.size()), meter5);
    // The banner's three lines plus nine put the slice at index 12, the line "Чтение имен
    // параметров". The pane has one line more than the log here, the progress line.
    QCOMPARE(bench.PaneLines().mid(banner + 9, 3),
             QStringList({"Чтение имен параметров", "------> 1 из 3", outcome}));
    // Files are created after the names are read, so a meter that fails at the names must not
    // leave even its folder.
    QVERIFY(!QDir(bench.MeterFolder(kModel, kFactory)).exists());
    QCOMPARE(bench.LogLines().contains("******* прибор по адресу 6"), nextMeterRead);
    QCOMPARE(QFile::exists(bench.FilePath(kModel, "00000006", "H0.csv")), nextMeterRead);
    QCOMPARE(bench.form.btnDoDevice->text(), QString("Читать"));
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }

  // A counter name falls on B1, a slot without a kind and so without a value in the rows: the
  // header leaves it out too, so that every value stands under its own name.
  void nameOnASlotWithoutAKindHasNoColumn() {
    RunBench bench;
    // Four slots and four values in the record: 12.5 for the volume, 60 for B1, 90 for B0, 55.25
    // for the temperature. The 60 must vanish together with the name "ТС1", and the 90 is divided
    // by 60 and comes out as 1,5 under "ТС2".
    QVERIFY(bench.StartMeters(false, "orbik30x",
                              "meter 5\nmodel 307\nclock 2024-03-05 17:54:06\n"
                              "factory \"00012345\"\nconfig 10 B1 B0 30 F0\n"
                              "counter \"ТС1\"\ncounter \"ТС2\"\n"
                              "hourly 2024-03-05 17 12.5 60 90 55.25\n"));
    Prepare(bench, "5", {bench.form.cbArcHour});
    bench.Read();

    QCOMPARE(bench.Messages, QStringList());
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")),
             Header("Почасовой архив", "Дата;V1;Наработка ТС2;T1;") +
                 QStringList{"05.03.2024 17:00;12,5;1,5;55,25;"});
    // filter() matches part of a line, so this picks the ends of three steps in order: the
    // configuration, the names and the archive. The names count 3 although four slots are
    // configured, and the archive counts its single record.
    QCOMPARE(bench.LogLines().filter("Выполнено"),
             QStringList({"Выполнено", "Выполнено 3", "Выполнено 1"}));
  }

  // Control characters that a meter sends in its factory number and names become blanks in the
  // files and the log, and a ";" in a name a ",": every line stays whole, every column in place.
  void meterTextsStayOnTheirLines() {
    RunBench bench;
    // The doubled backslashes keep the escapes as text for the simulator's script. Written as real
    // C++ escapes, \x0A34 would take the following digits into the same character.
    QVERIFY(bench.StartMeters(false, "orbik30x",
                              Meter(5, "12\\x0D\\x0A34\\x00\\x00",
                                    "volume 1 \"Vin;\\x0D1\"\n"
                                    "events 2024-03-05 18 \"On\\x0A;off\\x09\"\n")));
    Prepare(bench, "5", {bench.form.cbLog});
    bench.Read();

    QCOMPARE(bench.Messages, QStringList());
    // In the folder name the control characters turn into underscores, while in the files and the
    // log they turn into blanks. Both forms keep all eight characters of the number: "12", two
    // replaced, "34", two replaced.
    const QString folder = "12__34__";
    const QStringList header = {"Прибор: ОРБИК-307", "Серийный номер: 12  34  "};
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, folder, "CFG.csv")),
             header + QStringList({"Конфигурация", "Индекс;Тип;Наименование", "0;Объем;Vin, 1",
                                   "1;Температура;T1", "2;Флаги;Ошибки 1"}));
    // In "On\x0A;off\x09" the line feed and the tab become blanks and the inner semicolon a comma,
    // so the text stays one column: "On ,off ".
    QCOMPARE(
        bench.FileLines(bench.FilePath(kModel, folder, "LOG.csv")),
        header + QStringList({"Журнал событий", "Дата;События;", "05.03.2024 18:00:00;On ,off ;"}));
    QVERIFY(bench.LogLines().contains("Зав. № = 12  34  "));
    QCOMPARE(bench.PaneLines(), bench.LogLines());
  }

  void silentMeterIsPassedBy() {
    RunBench bench;
    QVERIFY(bench.StartMeters(false, "orbik30x", Meter(5, kFactory, kThreeHours)));
    // The address without a meter comes first, so the full reading of meter 5 proves that the run
    // outlives the silence.
    Prepare(bench, "9 5", {bench.form.cbArcHour});
    bench.Read();

    // Two dialogs for one silent meter: an unanswered type read does not end it but falls back to
    // "ОРБИК-30x", and the clock read that follows fails too and ends it.
    QCOMPARE(bench.Messages, QStringList({"Нет ответа", "Нет ответа"}));
    QCOMPARE(bench.LogLines(),
             Banner("9 5", bench) +
                 QStringList({"******* прибор по адресу 9", "Определение типа прибора",
                              "Нет ответа", "ОРБИК-30x", "Чтение даты и времени", "Нет ответа"}) +
                 MeterLines(5) +
                 QStringList({"Создание файла почасового архива", "Чтение почасового архива",
                              "Выполнено 3"}));
    // The fallback type must not turn into a folder of its own under the day's folder.
    QVERIFY(!QDir(bench.folder.path() + "/Data/" + QDate::currentDate().toString("yyyy-MM-dd") +
                  "/ОРБИК-30x")
                 .exists());
  }

  void refusedStartSkipsTheMeter() {
    RunBench bench;
    // Register 96 is where the reading of an archive starts. The rule is bound to address 1, and
    // meter 2 has the same records, so the two meters' files show the difference.
    QVERIFY(bench.StartMeters(
        false, "orbik30x",
        Meter(1, "00000001", kThreeHours + kOneDay) + Meter(2, kFactory, kThreeHours + kOneDay),
        {"--rule", "exception=2,addr=1,reg=96"}));
    Prepare(bench, "1 2", {bench.form.cbArcHour, bench.form.cbArcDay});
    bench.Read();

    QCOMPARE(bench.Messages, QStringList{"Ответ - неверный регистр"});
    // The file is created before the archive is started, so a refusal leaves the header with no
    // rows. The daily archive comes after it and is skipped with the rest of the meter, so its
    // file does not exist.
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, "00000001", "H0.csv")),
             QStringList({"Прибор: ОРБИК-307", "Серийный номер: 00000001", "Почасовой архив",
                          "Дата;V1;T1;Ошибки 1;"}));
    QVERIFY(!QFile::exists(bench.FilePath(kModel, "00000001", "A0.csv")));
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")),
             Header("Почасовой архив") + kThreeHourRows);
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "A0.csv")),
             Header("Посуточный архив") + QStringList{"05.03.2024;100;60;Ok;"});
  }

  void failedFollowingReadEndsOnlyItsKind() {
    RunBench bench;
    // The first following read of the hourly archive answers; the second does not.
    QVERIFY(bench.StartMeters(false, "orbik30x", Meter(5, kFactory, kThreeHours + kOneDay),
                              {"--rule", "silence,reg=5,skip=1"}));
    Prepare(bench, "5", {bench.form.cbArcHour, bench.form.cbArcDay});
    bench.Read();

    QCOMPARE(bench.Messages, QStringList{"Нет ответа"});
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")),
             Header("Почасовой архив") + kThreeHourRows.mid(0, 2));
    // Unlike a refused start, a failure in the middle keeps the count of rows already written,
    // "Выполнено 2", and goes on to the next kind of the same meter.
    QCOMPARE(bench.LogLines().mid(Banner("5", bench).size() + MeterLines(5).size()),
             QStringList({"Создание файла почасового архива", "Чтение почасового архива",
                          "Нет ответа", "Выполнено 2", "Создание файла посуточного архива",
                          "Чтение посуточного архива", "Выполнено 1"}));
    // The failure's text was the pane's last line when the kind ended, and went with it; the
    // progress line before it stays.
    QCOMPARE(bench.PaneLines().mid(bench.PaneLines().size() - 6),
             QStringList({"Чтение почасового архива", "05.03.2024 18:00 --> 2", "Выполнено 2",
                          "Создание файла посуточного архива", "Чтение посуточного архива",
                          "Выполнено 1"}));
  }

  void stopDuringAnArchive() {
    RunBench bench;
    // Seven hours of the first day and fourteen full days make 343 records, far more than can be
    // read before the stop takes effect.
    QString records;
    for (int hour = 17; hour < 24; ++hour)
      records += QStringLiteral("hourly 2024-03-05 %1 1 2 0\n").arg(hour);
    for (int day = 6; day < 20; ++day)
      for (int hour = 0; hour < 24; ++hour)
        records += QStringLiteral("hourly 2024-03-%1 %2 1 2 0\n").arg(day).arg(hour);
    QVERIFY(bench.StartMeters(true, "orbik30x", Meter(5, kFactory, records)));
    // The address is given twice so that a stop which ended just the archive or the meter would
    // show: the log would then hold a second line for address 5.
    Prepare(bench, "5 5", {bench.form.cbArcHour});
    QStringList captions;
    // An empty list means the button has not been pressed yet, so it is pressed once. The caption
    // is taken right after the click, while the run is still winding down: the button must read
    // "Ожидание" and be disabled until the run has ended.
    bench.OnTick = [&] {
      const QStringList pane = bench.PaneLines();
      if (captions.isEmpty() && !pane.isEmpty() && pane.last().endsWith(" --> 3")) {
        bench.form.btnDoDevice->click();
        captions << bench.form.btnDoDevice->text()
                 << QString::number(bench.form.btnDoDevice->isEnabled());
      }
    };
    bench.Read();

    QCOMPARE(captions, QStringList({"Ожидание", "0"}));
    QCOMPARE(bench.LogLines().last(), QString("Операция прервана"));
    QCOMPARE(bench.LogLines().count("******* прибор по адресу 5"), 1);
    const QStringList rows = bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")).mid(4);
    // Three rows at least, because the progress line had reached 3 before the click. The upper
    // bound leaves some room for records under way when the stop came, yet is far below the 343
    // available.
    QVERIFY2(rows.size() >= 3 && rows.size() < 20, qPrintable(QString::number(rows.size())));
    QCOMPARE(rows.first(), QString("05.03.2024 17:00;1;2;Ok;"));
    QCOMPARE(bench.form.btnDoDevice->text(), QString("Читать"));
    QVERIFY(bench.form.btnDoDevice->isEnabled());
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }

  void closingTheWindowStopsTheRunFirst() {
    RunBench bench;
    QString records;
    for (int hour = 17; hour < 24; ++hour)
      records += QStringLiteral("hourly 2024-03-05 %1 1 2 0\n").arg(hour);
    QVERIFY(bench.StartMeters(false, "orbik30x", Meter(5, kFactory, records)));
    Prepare(bench, "5", {bench.form.cbArcHour});
    bool closeAsked = false;
    // The blank in " --> 2" keeps counts such as 12 from matching. A QVERIFY that fails inside the
    // lambda leaves the lambda alone, and the run goes on, though the test is still marked as
    // failed.
    bench.OnTick = [&] {
      const QStringList pane = bench.PaneLines();
      if (!closeAsked && !pane.isEmpty() && pane.last().endsWith(" --> 2")) {
        closeAsked = true;
        bench.form.close();
        QVERIFY(bench.form.isVisible());  // the run is still reading
      }
    };
    bench.Read();

    // Without this the test could pass with the close never asked for, had the progress line not
    // been seen.
    QVERIFY(closeAsked);
    QVERIFY(!bench.form.isVisible());
    QCOMPARE(bench.LogLines().last(), QString("Операция прервана"));
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
    // Four header lines and at least the two rows counted when the close was asked for: closing
    // must not lose what was already read.
    QVERIFY(bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")).size() >= 6);
  }

  // Twenty addresses where no meter answers: "Прервать", or the window's close, two seconds in
  // ends the run within one attempt's answer time, not after every address was tried.
  void stopAmongSilentAddresses_data() {
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("Прервать") << false;
    QTest::newRow("window closed") << true;
  }
  void stopAmongSilentAddresses() {
    QFETCH(bool, closeWindow);
    RunBench bench;
    QVERIFY(bench.StartMeters(false, "orbik30x", Meter(5, kFactory, "")));
    Prepare(bench, "21-40", {bench.form.cbArcHour});
    QElapsedTimer running;
    running.start();
    // A negative value means that no stop was asked for yet; OnTick uses it to act once, and the
    // check after the run uses it to prove that it acted.
    qint64 stoppedMs = -1;
    bench.OnTick = [&] {
      if (stoppedMs >= 0 || running.elapsed() < 2000) return;
      stoppedMs = running.elapsed();
      if (closeWindow)
        bench.form.close();
      else
        bench.form.btnDoDevice->click();
    };
    bench.Read();

    QVERIFY(stoppedMs >= 0);
    // Measured from the stop and not from the start, so the two seconds of waiting do not count
    // towards the limit.
    QVERIFY2(running.elapsed() - stoppedMs < 2000,
             qPrintable(QString::number(running.elapsed() - stoppedMs)));
    // The attempt that the stop cuts short must not be reported as "Нет ответа".
    QCOMPARE(bench.Messages, QStringList());
    QCOMPARE(bench.LogLines().last(), QString("Операция прервана"));
    // Two seconds in, the run is still at the first address; a second address line would mean that
    // the stop ended one meter and not the run.
    QCOMPARE(bench.LogLines().filter("******* прибор по адресу").size(), 1);
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
    QCOMPARE(bench.form.isVisible(), !closeWindow);
  }

  void emptyAddressFieldReadsNoMeter() {
    RunBench bench;
    QVERIFY(bench.StartMeters(true, "orbik30x", Meter(5, kFactory, kThreeHours)));
    Prepare(bench, "", {bench.form.cbArcHour});
    bench.Read();

    // No address is not an error: the run writes its banner, opens and closes the port and talks
    // to no meter.
    QCOMPARE(bench.LogLines(), Banner("", bench));
    // Reads the log file itself, because the lines about opening and closing the port are not
    // among those LogLines() returns.
    const QStringList all = bench.FileLines(bench.log.FileName(QDateTime::currentDateTime()));
    QVERIFY(all.filter("открытие порта").size() == 1 && all.last().endsWith("закрытие порта"));
    QVERIFY(!QDir(bench.folder.path() + "/Data").exists());
  }

  void sameAddressTwiceReadsTwice() {
    RunBench bench;
    QVERIFY(bench.StartMeters(false, "orbik30x", Meter(5, kFactory, kThreeHours)));
    Prepare(bench, "5 5", {bench.form.cbArcHour});
    bench.Read();

    QCOMPARE(bench.LogLines().count("******* прибор по адресу 5"), 2);
    // Each reading logs "Выполнено 3" twice, once for three names and once for three records, so
    // two readings give four.
    QCOMPARE(bench.LogLines().count("Выполнено 3"), 4);
    // The second reading's files; the first reading's kept beside them.
    for (const QString suffix : {"H0.csv", "H0~1.csv"})
      QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, suffix)),
               Header("Почасовой архив") + kThreeHourRows);
    for (const QString suffix : {"CFG.csv", "CFG~1.csv"})
      QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, suffix)), kConfiguration);
    // Two kinds of file times two readings; any further file would mean that an extra copy was
    // kept.
    QCOMPARE(QDir(bench.MeterFolder(kModel, kFactory)).entryList(QDir::Files).size(), 4);
  }

  void reRunOnTheSameDayKeepsTheEarlierFiles() {
    RunBench bench;
    QVERIFY(bench.StartMeters(false, "orbik30x", Meter(5, kFactory, kThreeHours)));
    Prepare(bench, "5", {bench.form.cbArcHour});
    bench.Read();
    QCOMPARE(bench.Messages, QStringList());
    // The second run's start of the archive is refused: its hourly file gets no row.
    QVERIFY(bench.StartMeters(false, "orbik30x", Meter(5, kFactory, kThreeHours),
                              {"--rule", "exception=2,reg=96"}));
    bench.Read();

    QCOMPARE(bench.Messages, QStringList{"Ответ - неверный регистр"});
    // The plain name belongs to the latest run, even when that run brought no rows; the earlier
    // file with its three rows moves to "~1" and is not overwritten.
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")),
             Header("Почасовой архив"));
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "H0~1.csv")),
             Header("Почасовой архив") + kThreeHourRows);
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "CFG~1.csv")), kConfiguration);
    // File names begin with the month and day of the run, not of the records. The list is sorted
    // by name, and "." comes before "~", so each plain name stands before its kept copy.
    const QString mmdd = QDate::currentDate().toString("MMdd");
    QCOMPARE(
        QDir(bench.MeterFolder(kModel, kFactory)).entryList(QDir::Files),
        QStringList({mmdd + "CFG.csv", mmdd + "CFG~1.csv", mmdd + "H0.csv", mmdd + "H0~1.csv"}));
  }

  void folderOrFileThatCannotBeMadeEndsTheRun_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("error");
    // The log's last two lines: the creation text and the failure (%1 the error number, %2 the
    // path); none when the log itself cannot be written.
    QTest::addColumn<QStringList>("logEnd");
    QTest::addColumn<QString>("dialog");  // %1 the path, %2 the system's reason
    const QString folderNotMade =
        QStringLiteral("Чтение остановлено: не удалось создать папку \"%1\": %2");
    // The folder of the log is the first that cannot be made, so no log line can be expected and
    // the dialog is the one trace of the failure.
    QTest::newRow("read-only program folder")
        << int(ReadOnlyProgram) << int(EACCES) << QStringList()
        << "Ошибка ввода/вывода: не удалось создать папку протоколов \"%1\" (%2)";
    // With the log folder made beforehand the run gets as far as the first file of the meter, and
    // the data folder is what fails.
    QTest::newRow("read-only program folder, its log folder writable")
        << int(ReadOnlyProgramLogKept) << int(EACCES)
        << QStringList{"Создание файла конфигурации", "Ошибка \"%1\" создания папки \"%2\""}
        << folderNotMade;
    QTest::newRow("a file where the day's folder goes")
        << int(FileAtDayFolder) << int(EEXIST)
        << QStringList{"Создание файла конфигурации", "Ошибка \"%1\"создания папки \"%2\""}
        << folderNotMade;
    QTest::newRow("a folder where the hourly file goes")
        << int(FolderAtHourlyFile) << int(EISDIR)
        << QStringList{"Создание файла почасового архива", "Ошибка \"%1\"создания файла \"%2\""}
        << "Чтение остановлено: не удалось создать файл \"%1\": %2";
  }
  void folderOrFileThatCannotBeMadeEndsTheRun() {
    QFETCH(int, fault);
    QFETCH(int, error);
    QFETCH(QStringList, logEnd);
    QFETCH(QString, dialog);
    RunBench bench;
    QVERIFY(bench.StartMeters(false, "orbik30x",
                              Meter(5, kFactory, kThreeHours) + Meter(6, "00000006", kThreeHours)));
    Prepare(bench, "5 6", {bench.form.cbArcHour});
    const QString program = bench.folder.path();
    const QString day =
        program + QStringLiteral("/Data/") + QDate::currentDate().toString("yyyy-MM-dd");
    QString failing;
    // Declared after the bench, so on an early return it is destroyed first and the folder is
    // writable again before the bench goes.
    std::optional<ReadOnlyFolder> readOnly;
    switch (fault) {
      case ReadOnlyProgram:
      case ReadOnlyProgramLogKept:
        failing = program + (fault == ReadOnlyProgram ? "/Protocols" : "/Data");
        // Must come before the program folder is made read-only, or this folder could not be
        // created either.
        if (fault == ReadOnlyProgramLogKept) QVERIFY(QDir().mkpath(program + "/Protocols"));
        // Where the folder cannot be made read-only the fault would not occur, so the row is
        // skipped with the reason and not failed.
        if (!readOnly.emplace(program).Failure().isEmpty()) QSKIP(qPrintable(readOnly->Failure()));
        break;
      case FileAtDayFolder:
        failing = day;
        QVERIFY(QDir().mkpath(program + "/Data"));
        // The temporary QFile creates an empty file and closes it at the end of the statement;
        // that file then holds the name the day's folder needs.
        QVERIFY(QFile(failing).open(QIODevice::WriteOnly));
        break;
      case FolderAtHourlyFile:
        failing = bench.FilePath(kModel, kFactory, "H0.csv");
        // Creates a folder under the very name of the hourly file, and with it the meter's folder,
        // so the configuration file can still be written.
        QVERIFY(QDir().mkpath(failing));
        break;
    }
    bench.Read();
    // Lifts the restriction before the results are checked, whichever way the comparisons below
    // end.
    readOnly.reset();

    // The arg() with two arguments fills both placeholders in one pass, so a percent sign in the
    // path cannot be taken for a placeholder.
    QCOMPARE(bench.Messages, QStringList{dialog.arg(Native(failing), SystemErrorText(error))});
    if (logEnd.isEmpty()) {
      QVERIFY(!QFile::exists(bench.log.FileName(QDateTime::currentDateTime())));
    } else {
      logEnd.last() = logEnd.last().arg(error).arg(Native(failing));
      QCOMPARE(bench.LogLines().mid(bench.LogLines().size() - 2), logEnd);
    }
    if (fault == FolderAtHourlyFile)
      QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "CFG.csv")), kConfiguration);
    // A folder or file that cannot be made ends the whole run, unlike a meter's failed answer, so
    // meter 6 must be left unread.
    QVERIFY(!QDir(bench.MeterFolder(kModel, "00000006")).exists());
    QCOMPARE(bench.form.btnDoDevice->text(), QString("Читать"));
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }

  void fullDiskLeavesOnlyWholeRows_data() {
    QTest::addColumn<bool>("smallDisk");  // else a limit on the size of files
    QTest::addColumn<int>("error");
    QTest::newRow("file size limit") << false << int(EFBIG);
    QTest::newRow("full disk") << true << int(ENOSPC);
  }
  void fullDiskLeavesOnlyWholeRows() {
    QFETCH(bool, smallDisk);
    QFETCH(int, error);
    RunBench bench;
    // One page for the hourly file (and one for the configuration file on the small disk).
    const int room = PageSize();
    // Ten values a row, and more rows than a page holds, all after the start.
    QString records;
    QStringList rows;
    // A row is 17 characters for the time and 17 for each of ten values, 187, plus CR LF: 189
    // bytes. With a page of 4096 bytes the loop makes 40 rows, 7560 bytes, so the limit is certain
    // to be hit within the rows.
    for (int hour = 0; hour < room / 100; ++hour) {
      const QDateTime time(QDate(2024, 3, 6), QTime(0, 0));
      records += time.addSecs(hour * 3600).toString("'hourly' yyyy-MM-dd h") +
                 QString(" 55.3").repeated(10) + u'\n';
      rows += time.addSecs(hour * 3600).toString("dd.MM.yyyy hh:mm;") +
              QString("55,2999992370605;").repeated(10);
    }
    QVERIFY(
        bench.StartMeters(false, "orbik30x",
                          "meter 5\nmodel 307\nclock 2024-03-05 17:54:06\nfactory \"00012345\"\n"
                          "config 10 10 10 10 10 10 10 10 10 10 F0\n" +
                              records));
    Prepare(bench, "5", {bench.form.cbArcHour});
    const QString data = bench.folder.path() + QStringLiteral("/Data");
    // The folder has to exist before the small disk is set up on it.
    QVERIFY(QDir().mkpath(data));
    std::optional<SmallDisk> disk;
    std::optional<FileSizeLimit> limit;
    // Set up last, after the meters have started and the form is filled in, so that the shortage
    // meets the run itself. The object for the other row stays empty.
    const QString fault =
        smallDisk ? disk.emplace(data, 2 * room).Failure() : limit.emplace(room).Failure();
    if (!fault.isEmpty()) QSKIP(qPrintable(fault));
    bench.Read();

    const QString hourly = bench.FilePath(kModel, kFactory, "H0.csv");
    const QString failure = QStringLiteral("Ошибка ввода/вывода: файл \"%1\" (%2)")
                                .arg(Native(hourly), SystemErrorText(error));
    QCOMPARE(bench.Messages, QStringList{failure});
    QCOMPARE(bench.LogLines().last(), failure);
    QCOMPARE(bench.form.btnDoDevice->text(), QString("Читать"));
    const QStringList lines = bench.FileLines(hourly);  // each ended by CR LF
    // More than five lines means at least two rows after the header, so the comparison below
    // cannot pass on an empty list.
    QVERIFY2(lines.size() > 5, qPrintable(lines.join(u'\n')));
    // The file must hold the first rows unchanged and in order, with no cut-off row at its end.
    QCOMPARE(lines.mid(4), rows.mid(0, lines.size() - 4));
    // Every row that had room is there.
    const qint64 size = QFileInfo(hourly).size();
    // rows[lines.size() - 4] is the first row missing from the file: with 20 rows written it is
    // rows[20]. Adding its length and the two bytes of CR LF must exceed the room, or the writing
    // stopped too early.
    QVERIFY2(size + rows[lines.size() - 4].size() + 2 > room, qPrintable(QString::number(size)));
  }

  void invalidRecordDateEndsTheRunKeepingItsRows() {
    RunBench bench;
    // The second record is dated 30 February, which no calendar has. The first is valid and must
    // survive in the file.
    QVERIFY(bench.StartMeters(false, "orbik30x",
                              Meter(5, kFactory,
                                    "hourly 2024-03-05 17 12.5 55.3 0\n"
                                    "hourly 2024-02-30 18 1 2 0\n") +
                                  Meter(6, "00000006", kThreeHours)));
    Prepare(bench, "5 6", {bench.form.cbArcHour});
    bench.Read();

    QCOMPARE(bench.Messages.size(), 1);
    // Just the date is looked for, so the wording around it may change, but the operator must be
    // told which date was wrong.
    QVERIFY2(bench.Messages.first().contains("30.02.2024"), qPrintable(bench.Messages.first()));
    QCOMPARE(bench.FileLines(bench.FilePath(kModel, kFactory, "H0.csv")),
             Header("Почасовой архив") + kThreeHourRows.mid(0, 1));
    // An impossible date ends the run and not only the meter, so meter 6 leaves no folder.
    QVERIFY(!QDir(bench.MeterFolder(kModel, "00000006")).exists());
    QCOMPARE(bench.form.btnDoDevice->text(), QString("Читать"));
    QCOMPARE(bench.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  }
};

// Supplies main() with the application object that the widgets need. The class with Q_OBJECT is
// defined in this source file and not in a header, so its generated moc code has to be included
// below it.
QTEST_MAIN(TestReadingRun)
#include "tst_reading_run.moc"
