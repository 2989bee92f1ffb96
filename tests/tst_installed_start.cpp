// The window program started as an installed one is: a copy in a folder it may not write (root
// included). It makes its folder in the user's data folder, or the one --folder names, runs, and
// writes nothing beside itself.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/FileFaults.h"

using namespace orbik;

namespace {

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestInstalledStart : public QObject {
  Q_OBJECT

 private slots:
  void startsFromAReadOnlyFolder_data() {
    QTest::addColumn<QString>("option");  // --folder relative to the scratch folder, or none
    QTest::addColumn<QString>("chosen");  // relative to the scratch folder
    QTest::newRow("the user's data folder") << QString() << "data/OrbikData";
    QTest::newRow("--folder") << "chosen/folder"
                              << "chosen/folder";
  }
  void startsFromAReadOnlyFolder() {
    QFETCH(QString, option);
    QFETCH(QString, chosen);
    QTemporaryDir scratch;
    const QString root = scratch.path() + u'/';
    const QString bin = root + QStringLiteral("bin");
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QFile::copy(QStringLiteral(ORBIK_WINDOW), bin + QStringLiteral("/OrbikData")));
    ReadOnlyMount readOnly(bin);
    if (!readOnly.Failure().isEmpty()) QSKIP(qPrintable(readOnly.Failure()));

    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("data"));
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("home"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments;
    if (!option.isEmpty()) arguments << QStringLiteral("--folder") << root + option;
    window.start(bin + QStringLiteral("/OrbikData"), arguments);
    QVERIFY(window.waitForStarted());

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(root + chosen).isDir(), 20000);
    // The folder is made before the windows; the agreement dialog then waits for an answer.
    QTest::qWait(1500);
    QCOMPARE(window.state(), QProcess::Running);
    window.kill();
    QVERIFY(window.waitForFinished());

    QCOMPARE(Entries(bin), QStringList{QStringLiteral("OrbikData")});
    QCOMPARE(QFileInfo::exists(root + QStringLiteral("data")), option.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestInstalledStart)
#include "tst_installed_start.moc"
