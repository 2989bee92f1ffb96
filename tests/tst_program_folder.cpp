// The choice of the program's folder: a portable copy keeps its files beside itself, an installed
// program (a folder it may not write, or the install folder) keeps them in the user's data folder,
// --folder chooses another; every chosen folder is made, and one that cannot be made or written
// is named with the system's reason.
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "modbus/Common_Def.h"
#include "modbus/ProgramFolder.h"
#include "tests/support/FileFaults.h"

using namespace orbik;

namespace {

// The folder's entries, hidden ones too.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Sets an environment variable (unsets it for a null value) until the guard goes.
auto Environment(const char* name, const QString& value) {
  const bool had = qEnvironmentVariableIsSet(name);
  const QByteArray old = qgetenv(name);
  if (value.isNull())
    qunsetenv(name);
  else
    qputenv(name, QFile::encodeName(value));
  return qScopeGuard([=] { had ? qputenv(name, old) : qunsetenv(name); });
}

enum Executable { Writable, ReadOnly, Installed };

}  // namespace

class TestProgramFolder : public QObject {
  Q_OBJECT

 private slots:
  void choice_data() {
    QTest::addColumn<int>("executable");
    QTest::addColumn<QString>("option");  // relative to the scratch folder, the current folder
    QTest::addColumn<QString>("chosen");  // relative to the scratch folder
    QTest::newRow("a portable copy") << int(Writable) << QString() << "bin";
    QTest::newRow("a folder the program may not write")
        << int(ReadOnly) << QString() << "home/.local/share/OrbikData";
    QTest::newRow("the install folder, even where it may write")
        << int(Installed) << QString() << "home/.local/share/OrbikData";
    QTest::newRow("--folder before a portable copy") << int(Writable) << "elsewhere"
                                                     << "elsewhere";
    QTest::newRow("--folder of an installed program, made with its parents")
        << int(ReadOnly) << "deep/er/folder"
        << "deep/er/folder";
    QTest::newRow("--folder with a trailing separator and dots") << int(Installed) << "./x/../y/"
                                                                 << "y";
  }
  void choice() {
    QFETCH(int, executable);
    QFETCH(QString, option);
    QFETCH(QString, chosen);
    QTemporaryDir scratch;
    const QString root = scratch.path() + u'/';
    QVERIFY(QDir().mkpath(root + QStringLiteral("bin")));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    const ProgramPlaces places{
        root + QStringLiteral("bin"),
        executable == Installed ? root + QStringLiteral("bin") : QStringLiteral("/nowhere/bin"),
        root + QStringLiteral("home/.local/share/OrbikData")};
    std::optional<ReadOnlyFolder> readOnly;
    if (executable == ReadOnly && !readOnly.emplace(places.executable).Failure().isEmpty())
      QSKIP(qPrintable(readOnly->Failure()));

    QString error;
    const auto folder = ChooseProgramFolder(option, places, &error);
    QVERIFY2(folder, qPrintable(error));
    QCOMPARE(*folder, root + chosen + u'/');
    QVERIFY(QFileInfo(*folder).isDir());
    QVERIFY(Entries(*folder).isEmpty());  // the probe of writing leaves nothing behind
    if (chosen != QLatin1String("bin")) QVERIFY(Entries(places.executable).isEmpty());
  }

  void unusableFolderNamedWithTheReason_data() {
    QTest::addColumn<QString>("option");  // empty: the user's data folder under a read-only home
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("error");
    const QString make = QStringLiteral("Не удалось создать папку программы \"%1\" (%2)");
    QTest::newRow("a file in the way") << "file/folder"
                                       << "file/folder" << make << int(ENOTDIR);
    QTest::newRow("the folder is a file") << "file"
                                          << "file" << make << int(EEXIST);
    QTest::newRow("a read-only folder")
        << "locked"
        << "locked" << QStringLiteral("Папка программы \"%1\" закрыта для записи (%2)")
        << int(EACCES);
    QTest::newRow("no user data folder under a read-only home")
        << QString() << "locked/.local/share/OrbikData" << make << int(EACCES);
  }
  void unusableFolderNamedWithTheReason() {
    QFETCH(QString, option);
    QFETCH(QString, failing);
    QFETCH(QString, message);
    QFETCH(int, error);
    QTemporaryDir scratch;
    const QString root = scratch.path() + u'/';
    QFile file(root + QStringLiteral("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir().mkpath(root + QStringLiteral("locked")));
    ReadOnlyFolder readOnly(root + QStringLiteral("locked"));
    if (!readOnly.Failure().isEmpty()) QSKIP(qPrintable(readOnly.Failure()));
    const ProgramPlaces places{root + QStringLiteral("locked"), QStringLiteral("/nowhere/bin"),
                               root + QStringLiteral("locked/.local/share/OrbikData")};

    QString text;
    QVERIFY(!ChooseProgramFolder(option.isEmpty() ? option : root + option, places, &text));
    QCOMPARE(text, message.arg(QDir::toNativeSeparators(root + failing), SystemErrorText(error)));
    QVERIFY(Entries(root + QStringLiteral("locked")).isEmpty());
  }

  // The XDG rule: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
  void userDataFolder_data() {
    QTest::addColumn<QString>("dataHome");  // null: unset
    QTest::addColumn<QString>("expected");  // relative to HOME when not absolute
    QTest::newRow("absolute") << "/srv/data"
                              << "/srv/data/OrbikData";
    QTest::newRow("unset") << QString() << ".local/share/OrbikData";
    QTest::newRow("empty") << ""
                           << ".local/share/OrbikData";
    QTest::newRow("relative, ignored") << "data"
                                       << ".local/share/OrbikData";
  }
  void userDataFolder() {
    QFETCH(QString, dataHome);
    QFETCH(QString, expected);
    QTemporaryDir home;
    const auto homeGuard = Environment("HOME", home.path());
    const auto dataGuard = Environment("XDG_DATA_HOME", dataHome);
    const ProgramPlaces places = ThisProgramsPlaces();
    QCOMPARE(places.userData,
             QDir::isAbsolutePath(expected) ? expected : home.path() + u'/' + expected);
    QCOMPARE(places.executable, QCoreApplication::applicationDirPath());
  }

  // Without a home and a data home there is no user's data folder, not the file system's root:
  // a program that would use it says so; --folder still does.
  void noHomeNoUserDataFolder() {
    const auto homeGuard = Environment("HOME", QString());
    const auto dataGuard = Environment("XDG_DATA_HOME", QString());
    ProgramPlaces places = ThisProgramsPlaces();
    QCOMPARE(places.userData, QString());
    places.installed = places.executable;
    QString text;
    QVERIFY(!ChooseProgramFolder({}, places, &text));
    QCOMPARE(text, kNoUserDataFolder.toString());
    QCOMPARE(DefaultProgramFolder(places), QString());
    QTemporaryDir given;
    QCOMPARE(ChooseProgramFolder(given.path(), places, &text), given.path() + u'/');
  }
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_program_folder.moc"
