// An installed program's files: the window of a program whose own folder it may not write keeps
// its INI file, its Data and its Protocols in the user's data folder, names that folder at the
// head of the day's log, and writes nothing beside the program.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include "modbus/ProgramFolder.h"
#include "tests/gui/support/RunBench.h"
#include "tests/support/FileFaults.h"

using namespace orbik;

namespace {

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestInstalledFolder : public QObject {
  Q_OBJECT

 private slots:
  void filesInTheUsersDataFolder() {
    QTemporaryDir scratch;
    const QString root = scratch.path() + u'/';
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("data")));
    const auto restore = qScopeGuard(
        [&] { hadDataHome ? qputenv("XDG_DATA_HOME", oldDataHome) : qunsetenv("XDG_DATA_HOME"); });
    ProgramPlaces places = ThisProgramsPlaces();
    places.executable = root + QStringLiteral("bin");
    QVERIFY(QDir().mkpath(places.executable));
    ReadOnlyFolder readOnly(places.executable);
    if (!readOnly.Failure().isEmpty()) QSKIP(qPrintable(readOnly.Failure()));

    QString error;
    const auto folder = ChooseProgramFolder({}, places, &error);
    QVERIFY2(folder, qPrintable(error));
    QCOMPARE(*folder, root + QStringLiteral("data/OrbikData/"));

    RunBench bench(*folder);
    bench.log.NameFolderInEachDay();
    QVERIFY2(bench.StartMeters(false, QStringLiteral("orbik30x"), {}),
             qPrintable(bench.sim.Error()));
    bench.Read();
    bench.form.edConf->setText(QStringLiteral("Склад"));
    bench.form.btnSave->click();
    QCOMPARE(bench.Messages, QStringList());

    // .locks: the lock file of the channel the run used.
    QCOMPARE(Entries(*folder),
             QStringList({".locks", "Data", "OrbikData.ini", "OrbikData.sqlite", "Protocols"}));
    QVERIFY(!Entries(*folder + QStringLiteral("Data/") +
                     QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                 .isEmpty());
    const QStringList log = bench.FileLines(bench.log.FileName(QDateTime::currentDateTime()));
    QVERIFY(!log.isEmpty());
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: Папка программы: ") +
                           QRegularExpression::escape(QDir::toNativeSeparators(*folder)) + u'$')
            .match(log.first())
            .hasMatch(),
        qPrintable(log.first()));
    QVERIFY(Entries(places.executable).isEmpty());
  }
};

QTEST_MAIN(TestInstalledFolder)
#include "tst_installed_folder.moc"
