// The commands' own lines: one version, the project's, in --version of every command, in the
// window's caption and in the changelog's top entry; the window's help and its answers to
// arguments it does not understand, given without a display.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "Version_Def.h"
#include "modbus/Common_Def.h"

using namespace orbik;

namespace {

struct Output {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs a command without a display: no platform plugin could be loaded for a window.
Output Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class TestCommandLines : public QObject {
  Q_OBJECT

 private slots:
  void versionOfEveryCommand_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("OrbikData") << QStringLiteral(ORBIK_WINDOW) << "OrbikData";
    QTest::newRow("orbik-metersim") << QStringLiteral(ORBIK_METERSIM) << "orbik-metersim";
#ifdef ORBIK_COLLECT
    QTest::newRow("orbik-collect") << QStringLiteral(ORBIK_COLLECT) << "orbik-collect";
#endif
  }
  void versionOfEveryCommand() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    const Output output = Run(program, {QStringLiteral("--version")});
    QCOMPARE(output.exitCode, 0);
    QCOMPARE(output.out, name + QStringLiteral(" " ORBIK_VERSION_TEXT "\n"));
  }

  void captionAndChangelogCarryTheVersion() {
    QCOMPARE(VersionText(), QStringLiteral("Версия: " ORBIK_VERSION_TEXT));
    QFile changelog(QStringLiteral(ORBIK_CHANGELOG));
    QVERIFY(changelog.open(QIODevice::ReadOnly));
    const QString top = QString::fromUtf8(changelog.readLine());
    const auto entry =
        QRegularExpression(QStringLiteral("^orbikdata \\(([^)]+)\\) [a-z-]+; urgency=")).match(top);
    QVERIFY2(entry.hasMatch(), qPrintable(top));
    QCOMPARE(entry.captured(1), QStringLiteral(ORBIK_VERSION_TEXT));
  }

  void windowHelpWithoutADisplay() {
    const Output output = Run(QStringLiteral(ORBIK_WINDOW), {QStringLiteral("--help")});
    QCOMPARE(output.exitCode, 0);
    QVERIFY2(output.out.startsWith(QStringLiteral("Usage: OrbikData [--folder DIR]\n")),
             qPrintable(output.out));
    QVERIFY(output.out.contains(QStringLiteral("--version")));
  }

  // Judged once the application object has taken Qt's own options out: on a platform, offscreen.
  void windowRefusesWhatItDoesNotUnderstand_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << QStringList{"--colour"} << "unknown argument: --colour";
    QTest::newRow("no folder") << QStringList{"--folder"} << "--folder needs a folder";
    QTest::newRow("empty folder") << QStringList{"--folder="} << "--folder needs a folder";
    QTest::newRow("Qt's own option taken")
        << QStringList{"-platform", "offscreen", "x"} << "unknown argument: x";
  }
  void windowRefusesWhatItDoesNotUnderstand() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORBIK_WINDOW), arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(
        QString::fromUtf8(process.readAllStandardError())
            .contains(QStringLiteral("OrbikData: ") + message + QStringLiteral(" (see --help)")),
        qPrintable(message));
  }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_command_lines.moc"
