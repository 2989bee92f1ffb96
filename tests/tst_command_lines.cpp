// The commands' own lines: one version, the project's, in --version of every command, in the
// window's caption and in the changelog's top entry; the window's help and its answers to
// arguments it does not understand, given without a display.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "Version_Def.h"
#include "modbus/Ansi.h"
#include "modbus/Common_Def.h"

using namespace orbik;

namespace {

// The defaults double as the failure result: -1 matches none of the exit codes the tests expect,
// so a command that never finished fails the first comparison.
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
  // With this platform name Qt aborts as soon as a GUI application object is created, so --version
  // and --help pass only if they are answered before that.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  // Also false when the program could not be started. A command still running after 30 s is killed
  // by the QProcess destructor.
  if (!process.waitForFinished(30000)) return {};
  // exitCode() means something only after a normal exit, so a crash is reported as -1.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

// QtTest runs the private slots in order of declaration and calls a slot once per row of its _data
// namesake. The tests share no fields, so each can run alone.
class TestCommandLines : public QObject {
  Q_OBJECT

 private slots:
  // The ORBIK_ program macros must expand to string literals, since QStringLiteral takes nothing
  // else. The second column is the name the command prints, not its path.
  void versionOfEveryCommand_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("OrbikData") << QStringLiteral(ORBIK_WINDOW) << "OrbikData";
    QTest::newRow("orbik-metersim") << QStringLiteral(ORBIK_METERSIM) << "orbik-metersim";
#ifdef ORBIK_COLLECT
    QTest::newRow("orbik-collect") << QStringLiteral(ORBIK_COLLECT) << "orbik-collect";
#endif
    QTest::newRow("orbik-store") << QStringLiteral(ORBIK_STORE) << "orbik-store";
    QTest::newRow("orbik-report") << QStringLiteral(ORBIK_REPORT) << "orbik-report";
  }
  void versionOfEveryCommand() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    const Output output = Run(program, {QStringLiteral("--version")});
    QCOMPARE(output.exitCode, 0);
    // The whole output is compared, so an extra line or a missing newline fails. With version text
    // 1.2 the store must print "orbik-store 1.2" and a newline.
    QCOMPARE(output.out, name + QStringLiteral(" " ORBIK_VERSION_TEXT "\n"));
  }

  // orbik-store over a program folder: import twice, export byte for byte, check, and a damaged
  // store file named with its repair.
  void storeCommands() {
    QTemporaryDir folder;
    // The last two folders, device and serial number, reappear below as the --meter argument.
    const QString meterFolder = folder.filePath(QStringLiteral("Data/2024-03-05/ОРБИК-307/1"));
    QVERIFY(QDir().mkpath(meterFolder));
    const QString cfg = QStringLiteral(
        "Прибор: ОРБИК-307\r\nСерийный номер: 1\r\nКонфигурация\r\nИндекс;Тип;Наименование\r\n"
        "0;Объем;V1\r\n1;Флаги;Ошибки 1\r\n");
    // Two hourly records, at 00:00 and 01:00. The exponent form 1E15 and the flag text must come
    // back from the export exactly as spelled here.
    const QString h0 = QStringLiteral(
        "Прибор: ОРБИК-307\r\nСерийный номер: 1\r\nПочасовой архив\r\nДата;V1;Ошибки 1;\r\n"
        "05.03.2024 00:00;12,5;Ok;\r\n05.03.2024 01:00;1E15;НС V;\r\n");
    // True only if every byte was accepted. The file closes on return, before a command reads it.
    const auto write = [](const QString& path, const QByteArray& bytes) {
      QFile file(path);
      return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // The files are Windows-1251.
    QVERIFY(write(meterFolder + QStringLiteral("/0305CFG.csv"), ToAnsi(cfg)));
    QVERIFY(write(meterFolder + QStringLiteral("/0305H0.csv"), ToAnsi(h0)));
    const QStringList inFolder{QStringLiteral("--folder"), folder.path()};

    Output output = Run(QStringLiteral(ORBIK_STORE), inFolder + QStringList{"import"});
    QCOMPARE(output.exitCode, 0);
    // The comma ends the number: without it 20 or 21 new records would match too.
    QVERIFY2(output.out.contains(QStringLiteral("новых записей: 2,")), qPrintable(output.out));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("OrbikData.sqlite"))));
    // The same files again: both hours are already stored, so none counts as new.
    output = Run(QStringLiteral(ORBIK_STORE), inFolder + QStringList{"import"});
    QVERIFY2(output.out.contains(QStringLiteral("новых записей: 0,")), qPrintable(output.out));

    // One day as both ends of the range must still cover both of its hours.
    const QString out = folder.filePath(QStringLiteral("out.csv"));
    output =
        Run(QStringLiteral(ORBIK_STORE),
            inFolder + QStringList{"export", "--meter", "ОРБИК-307/1", "--kind", "H0", "--from",
                                   "05.03.2024", "--to", "05.03.2024", "--out", out});
    QCOMPARE(output.exitCode, 0);
    QFile exported(out);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), ToAnsi(h0));

    output = Run(QStringLiteral(ORBIK_STORE), inFolder + QStringList{"check"});
    QCOMPARE(output.exitCode, 1);  // 22 hours of 5 March are missing
    // In this pattern " +" means one or more spaces, so column padding may change. The 22 is 24
    // hours less the two imported.
    QVERIFY2(output.out.contains(QRegularExpression(QStringLiteral("H0 +1/1 +22 "))),
             qPrintable(output.out));

    // Leaving out the meter, the dates and the output file is a usage error, code 2, apart from 1
    // for gaps found and 3 for a damaged store.
    output = Run(QStringLiteral(ORBIK_STORE), inFolder + QStringList{"export", "--kind", "H0"});
    QCOMPARE(output.exitCode, 2);
    QVERIFY(!output.err.isEmpty());

    QTemporaryDir damaged;
    // 4096 letters x lack the SQLite file header, so the file exists but cannot be read as a
    // database.
    QVERIFY(write(damaged.filePath(QStringLiteral("OrbikData.sqlite")), QByteArray(4096, 'x')));
    output = Run(QStringLiteral(ORBIK_STORE), {"--folder", damaged.path(), "check"});
    QCOMPARE(output.exitCode, 3);
    QVERIFY2(output.err.contains(damaged.filePath(QStringLiteral("OrbikData.sqlite"))) &&
                 output.err.contains(QStringLiteral("повреждён")) &&
                 output.err.contains(QStringLiteral(".recover")),
             qPrintable(output.err));
  }

  void captionAndChangelogCarryTheVersion() {
    QCOMPARE(VersionText(), QStringLiteral("Версия: " ORBIK_VERSION_TEXT));
    QFile changelog(QStringLiteral(ORBIK_CHANGELOG));
    QVERIFY(changelog.open(QIODevice::ReadOnly));
    const QString top = QString::fromUtf8(changelog.readLine());
    // The parentheses capture the version: "orbikdata (1.2) stable; urgency=low" gives 1.2. A
    // suffix such as 1.2-1 would be captured whole and fail the comparison below.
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
    // Qt consumes the first two arguments, leaving x as the one to be refused.
    QTest::newRow("Qt's own option taken")
        << QStringList{"-platform", "offscreen", "x"} << "unknown argument: x";
  }
  void windowRefusesWhatItDoesNotUnderstand() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Run() does not serve here: its platform setting would stop the application object from being
    // created.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORBIK_WINDOW), arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    // A substring is enough, as Qt may write warnings of its own to the same stream.
    QVERIFY2(
        QString::fromUtf8(process.readAllStandardError())
            .contains(QStringLiteral("OrbikData: ") + message + QStringLiteral(" (see --help)")),
        qPrintable(message));
  }
};

// Creates a QCoreApplication, so the test program needs no display either.
QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_command_lines.moc"
