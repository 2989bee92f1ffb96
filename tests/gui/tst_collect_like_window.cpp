// orbik-collect reads a saved profile exactly as the window does when the operator loads it and
// presses "Читать": the same files, byte for byte, and the same log lines (each of orbik-collect's
// lines tagged with its profile).
#include <QCheckBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QFile>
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
};

QTEST_MAIN(TestCollectLikeWindow)
#include "tst_collect_like_window.moc"
