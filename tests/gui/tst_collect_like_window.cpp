// orbik-collect reads a saved profile exactly as the window does when the operator loads it and
// presses "Читать": the same files, byte for byte, and the same log lines (each of orbik-collect's
// lines tagged with its profile). The window and orbik-collect reading one meter into one folder at
// once, through two gateways, write its files in turn.
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include "app/ui/SortedListBox.h"
#include "modbus/Ansi.h"
#include "tests/gui/support/RunBench.h"
#include "tests/support/CollectProcess.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

// Every file under `root`, by its path relative to it, with its bytes.
QMap<QString, QByteArray> Files(const QString& root) {
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly))
      files.insert(QDir(root).relativeFilePath(file.fileName()), file.readAll());
  }
  return files;
}

// The log's lines of the runs without their time prefixes (and tags), by whose they are.
QStringList RunLines(const QStringList& lines, const QString& tag = {}) {
  static const QRegularExpression kPrefix(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: )?"));
  QStringList kept;
  for (QString line : lines) {
    line.remove(kPrefix);
    if (!tag.isEmpty()) {
      if (!line.startsWith(tag)) continue;
      line.remove(0, tag.size());
    }
    kept << line;
  }
  return kept;
}

// The names of today's files of `folder` with `suffix`, numbered copies included.
QStringList CopiesOf(const QString& folder, const QString& suffix) {
  const QString day = QDate::currentDate().toString(QStringLiteral("MMdd"));
  return QDir(folder).entryList({day + suffix + QStringLiteral("*.csv")}, QDir::Files);
}

}  // namespace

class TestCollectLikeWindow : public QObject {
  Q_OBJECT

 private slots:
  void sameFilesAndLogLines() {
    RunBench window;
    SimProcess second;
    // Two meters behind two gateways, their clocks after their records. The second profile is of
    // the ОРБИК-213 family, whose load unticks its integral archive and journal: neither is read.
    const QString first = QStringLiteral(
        "meter 5\nmodel 307\nclock 2024-03-06 10:00:00\nfactory \"00000001\"\nconfig 10 30 C0 F0\n"
        "hourly 2024-03-05 17 12.5 55.3 0\nhourly 2024-03-05 18 13 56.25 17\n"
        "daily 2024-03-05 0 100 60 0\nevents 2024-03-05 18 \"Вскрытие; корпус\"\n");
    QVERIFY2(window.StartMeters(false, "orbik30x", first), qPrintable(window.sim.Error()));
    const QString scenario = window.folder.filePath(QStringLiteral("orbik213.txt"));
    QFile file(scenario);
    QVERIFY(file.open(QIODevice::WriteOnly) &&
            file.write("meter 1\nclock 2024-03-06 10:00:00\nfactory \"21300001\"\n"
                       "config 10 30 B0 C0 F0\nhourly 2024-03-05 17 12.5 55.3 3600 0\n"
                       "monthly 2024-03-01 0 1 2 3 4\nintegral 2024-03-01 0 5 6 7 8\n"
                       "events 2024-03-05 18 5 2 9\n") > 0);
    file.close();
    QVERIFY2(second.Start({"--tcp", "0", "--family", "orbik213", "--scenario", scenario}),
             qPrintable(second.Error()));

    const QString ini = window.folder.filePath(QStringLiteral("OrbikData.ini"));
    Profile one;
    one.cbTCP = true;
    one.edADDR = QStringLiteral("127.0.0.1");
    one.sePort = window.sim.TcpPort();
    one.cbSpeed = QStringLiteral("19200");
    one.edAddress = QStringLiteral("5");
    one.cbArcHour = one.cbArcDay = one.cbArcMonth = one.cbArcInt = one.cbLog = one.cbLogZ = true;
    Profile two = one;
    two.sePort = second.TcpPort();
    two.cbDevice = 2;
    two.edAddress = QStringLiteral("1");
    {
      IniFile file(ini);
      SaveProfile(file, QStringLiteral("Первый"), one);
      SaveProfile(file, QStringLiteral("Второй"), two);
    }

    // The operator loads each profile with a click and reads it.
    window.form.lbIni->SetEntries(ProfileNames(IniFile(ini)));
    for (const QString name : {"Первый", "Второй"}) {
      window.form.lbIni->setCurrentItem(
          window.form.lbIni->findItems(name, Qt::MatchExactly).first());
      window.form.lbIniClick();
      window.form.dtBegin->setDate(QDate(2024, 3, 5));
      window.Read();
    }
    QCOMPARE(window.Messages, QStringList());

    QTemporaryDir other;
    QVERIFY(QFile::copy(ini, other.filePath(QStringLiteral("OrbikData.ini"))));
    CollectProcess collect;
    QVERIFY(collect.Run({"--folder", other.path(), "--from", "05.03.2024"}));
    QCOMPARE(collect.exitCode, 0);

    const QMap<QString, QByteArray> windowFiles = Files(window.folder.filePath("Data"));
    QMap<QString, QByteArray> collectFiles = Files(other.filePath("Data"));
    collectFiles.remove(QStringLiteral("collected.json"));  // what orbik-collect keeps for itself
    QVERIFY(windowFiles.size() >= 6);
    QCOMPARE(collectFiles.keys(), windowFiles.keys());
    for (const QString& name : windowFiles.keys()) QCOMPARE(collectFiles[name], windowFiles[name]);

    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    auto logOf = [&day](const QString& folder) {
      QFile file(folder + QStringLiteral("/Protocols/%1.log").arg(day));
      file.open(QIODevice::ReadOnly);
      return FromAnsi(file.readAll());
    };
    const QStringList windowLog =
        RunLines(logOf(window.folder.path()).split("\r\n", Qt::SkipEmptyParts));
    QStringList collectLog = logOf(other.path()).split("\r\n", Qt::SkipEmptyParts);
    // The day's log begins with the folder it belongs to, as the started window's does (the window
    // under test here writes no such line).
    QVERIFY(!collectLog.isEmpty() &&
            collectLog.takeFirst().endsWith(QStringLiteral("Папка программы: ") +
                                            QDir::toNativeSeparators(other.path() + u'/')));
    const qsizetype secondRun =
        windowLog.lastIndexOf(QStringLiteral("======================================="));
    QCOMPARE(RunLines(collectLog, QStringLiteral("[Первый] ")), windowLog.mid(0, secondRun));
    QCOMPARE(RunLines(collectLog, QStringLiteral("[Второй] ")), windowLog.mid(secondRun));
  }

  void windowAndCollectionTakeTurnsOnAMeter_data() {
    QTest::addColumn<bool>("windowFirst");
    // The collection, with --new, goes on in the window's files after the rows in them.
    QTest::newRow("window first") << true;
    // The window keeps the collection's files as numbered copies, as any earlier file of the day.
    QTest::newRow("collection first") << false;
  }

  // One meter behind two gateways, read at once by the window through one and by orbik-collect
  // through the other into one program folder: whichever comes second waits until the first has
  // written the meter's files, and every file holds every record once, whole rows only.
  void windowAndCollectionTakeTurnsOnAMeter() {
    QFETCH(bool, windowFirst);
    QString scenario = QStringLiteral(
        "meter 5\nmodel 307\nclock 2024-03-07 10:00:00\nfactory \"00000001\"\nconfig 10 F0\n");
    QStringList rows;
    for (int day = 5; day < 7; ++day)
      for (int hour = day == 5 ? 17 : 0; hour < 24; ++hour) {
        scenario += QStringLiteral("hourly 2024-03-%1 %2 %2\n").arg(day).arg(hour);
        rows << QStringLiteral("%1.03.2024 %2:00;%3;")
                    .arg(day, 2, 10, QLatin1Char('0'))
                    .arg(hour, 2, 10, QLatin1Char('0'))
                    .arg(hour);
      }
    RunBench window;
    QVERIFY2(window.StartMeters(false, "orbik30x", scenario), qPrintable(window.sim.Error()));
    window.form.edAddress->setText(QStringLiteral("5"));
    window.form.dtBegin->setDate(QDate(2024, 3, 5));
    window.form.cbArcHour->setChecked(true);
    SimProcess other;
    QVERIFY2(other.Start({"--tcp", "0", "--family", "orbik30x", "--scenario",
                          window.folder.filePath(QStringLiteral("scenario.txt"))}),
             qPrintable(other.Error()));
    Profile profile;
    profile.cbTCP = true;
    profile.edADDR = QStringLiteral("127.0.0.1");
    profile.sePort = other.TcpPort();
    profile.cbSpeed = QStringLiteral("19200");
    profile.edAddress = QStringLiteral("5");
    profile.cbArcHour = true;
    {
      IniFile ini(window.programFolder + QStringLiteral("OrbikData.ini"));
      SaveProfile(ini, QStringLiteral("Узел"), profile);
    }
    QProcess collect;
    collect.setProgram(QStringLiteral(ORBIK_COLLECT));
    collect.setArguments({"--folder", window.programFolder, "--new", "--from", "05.03.2024"});
    const QString meter =
        window.MeterFolder(QStringLiteral("ОРБИК-307"), QStringLiteral("00000001"));
    const QString hourly = window.FilePath(QStringLiteral("ОРБИК-307"), QStringLiteral("00000001"),
                                           QStringLiteral("H0.csv"));
    // The first comes second when the other has written a few rows.
    const auto writing = [&] {
      return QFileInfo::exists(hourly) && window.FileLines(hourly).size() > 8;
    };
    bool started = false;
    if (windowFirst) {
      window.OnTick = [&] {
        if (!started && writing()) {
          started = true;
          collect.start();
        }
      };
      window.Read();
      QVERIFY(started);
    } else {
      collect.start();
      QTRY_VERIFY_WITH_TIMEOUT(writing(), 60000);
      window.Read();
    }
    QVERIFY(collect.state() == QProcess::NotRunning || collect.waitForFinished(60000));
    QCOMPARE(window.Messages, QStringList());
    QCOMPARE(collect.exitCode(), 0);
    QStringList copies = CopiesOf(meter, QStringLiteral("H0"));
    copies.sort();
    QCOMPARE(copies, windowFirst
                         ? QStringList{QDate::currentDate().toString("MMdd") + "H0.csv"}
                         : QStringList({QDate::currentDate().toString("MMdd") + "H0.csv",
                                        QDate::currentDate().toString("MMdd") + "H0~1.csv"}));
    for (const QString& name : copies) QCOMPARE(window.FileLines(meter + u'/' + name).mid(4), rows);
    // The second comer said why it waited.
    const QString waited =
        QStringLiteral("Файлы прибора ОРБИК-307 № 00000001 пишет другое чтение, ожидание");
    const QStringList log = window.LogLines();
    QVERIFY2(log.contains(windowFirst ? QStringLiteral("[Узел] ") + waited : waited),
             qPrintable(log.join(u'\n')));
  }
};

QTEST_MAIN(TestCollectLikeWindow)
#include "tst_collect_like_window.moc"
