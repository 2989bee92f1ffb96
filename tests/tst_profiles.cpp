// Saved profiles in the INI file: the seventeen keys in their order, the defaults of a missing or
// unreadable key, the list without `General`, and names that cannot change the file's structure.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

#include "modbus/RunErrors.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

// Writes without the Text flag, so the CRLF pairs and Windows-1251 bytes of a test reach the disk
// unchanged. The file closes when the function returns, before the caller makes an IniFile on it.
// A failed check here leaves only this helper: the test is marked failed but runs on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as an empty array, the same as an empty file, so comparing
// with non-empty bytes fails in both cases.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The flags not set here must come out as 0 in kSampleKeys, which ties this function and that
// constant together: change both or neither.
Profile SampleProfile() {
  Profile p;
  p.cbCOM = QStringLiteral("COM10");
  p.cbSpeed = QStringLiteral("19200");
  p.cbTCP = true;
  p.cbEcho = true;
  p.cbDevice = 2;
  p.edADDR = QStringLiteral("192.168.0.7");
  p.edAddress = QStringLiteral("1 3 6-11 18");
  // The value holds an equals sign and Cyrillic letters. To come back whole, its line must be
  // split at the first "=" only and pass through Windows-1251 both ways.
  p.edModem = QStringLiteral("ATDP=8 (Котельная)");
  p.sePort = 4001;
  p.cbArcHour = true;
  p.cbArcInt = true;
  p.cbLog = true;
  return p;
}

// SampleProfile's keys as written; "Котельная" in Windows-1251.
const QByteArray kSampleKeys =
    "cbCOM=COM10\r\n"
    "cbSpeed=19200\r\n"
    "cbTCP=1\r\n"
    "cbModem=0\r\n"
    "cbEcho=1\r\n"
    "cbDevice=2\r\n"
    "edADDR=192.168.0.7\r\n"
    "edAddress=1 3 6-11 18\r\n"
    "edModem=ATDP=8 (\xCA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF)\r\n"
    "sePort=4001\r\n"
    "cbArcHour=1\r\n"
    "cbArcDay=0\r\n"
    "cbArcMonth=0\r\n"
    "cbArcInt=1\r\n"
    "cbArcEDay=0\r\n"
    "cbLog=1\r\n"
    "cbLogZ=0\r\n";

}  // namespace

// Most tests put exact bytes on disk, act through an IniFile, then compare the whole file byte for
// byte, so a change in key order, line ends, encoding or blank lines fails them as surely as a
// wrong value.
class TestProfiles : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // One path serves all tests, since the temporary folder lives as long as the test object.
  QString Path() const { return dir_.filePath(QStringLiteral("OrbikData.ini")); }

 private slots:
  // Qt Test calls this before each test function and each data row, so no row sees the file of the
  // row before it.
  void init() { QFile::remove(Path()); }

  void saveWritesTheKeysInOrder() {
    IniFile ini(Path());
    SaveProfile(ini, QStringLiteral("Site"), SampleProfile());
    QCOMPARE(ReadBytes(Path()), "[Site]\r\n" + kSampleKeys);
    // The lower-case name finds the section written as "Site": lookup ignores case.
    QCOMPARE(LoadProfile(ini, QStringLiteral("site")), SampleProfile());
  }

  // A section missing, empty, or holding texts where numbers belong loads as the defaults.
  void loadDefaults_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("no file") << QByteArray();
    // The key under [Next] must not leak into the empty [Site] above it; otherwise cbTCP would
    // load as true.
    QTest::newRow("section without keys") << QByteArray("[Site]\r\n[Next]\r\ncbTCP=1\r\n");
    QTest::newRow("words for numbers")
        << QByteArray("[Site]\r\ncbTCP=yes\r\ncbDevice=one\r\nsePort=\r\ncbLogZ=on\r\n");
  }
  void loadDefaults() {
    QFETCH(QByteArray, file);
    // An empty array stands for no file at all, so nothing is written and the load meets a missing
    // path.
    if (!file.isEmpty()) WriteBytes(Path(), file);
    QCOMPARE(LoadProfile(IniFile(Path()), QStringLiteral("Site")), Profile());
  }

  void loadReadsNumbersAsTheFileHoldsThem() {
    // Any non-zero number sets a flag, so 5 and -1 both load as true. Hexadecimal is read with
    // either 0x or 0X: 0x1F91 is 4096 + 3840 + 144 + 1 = 8081. Blanks around the key and the value
    // are dropped.
    WriteBytes(Path(),
               "[Site]\r\ncbTCP=5\r\ncbModem=-1\r\ncbEcho=0\r\ncbDevice=7\r\nsePort=0x1F91\r\n"
               "cbArcDay=0X1\r\ncbLog = 1 \r\n");
    const Profile p = LoadProfile(IniFile(Path()), QStringLiteral("Site"));
    QVERIFY(p.cbTCP);
    QVERIFY(p.cbModem);
    QVERIFY(!p.cbEcho);
    QCOMPARE(p.cbDevice, 7);
    QCOMPARE(p.sePort, 8081);
    QVERIFY(p.cbArcDay);
    QVERIFY(p.cbLog);
  }

  // A name that differs only in case writes into the existing section, replacing its keys where
  // they stand; its unknown keys and the other sections stay.
  void saveIntoAnExistingSection() {
    WriteBytes(Path(),
               "[General]\r\nShowLog=1\r\n\r\n[SITE]\r\nsePort=1\r\nnote=kept\r\ncbCOM=COM1\r\n"
               "\r\n[Other]\r\ncbCOM=COM2\r\n");
    IniFile ini(Path());
    SaveProfile(ini, QStringLiteral("Site"), SampleProfile());
    // sePort and cbCOM keep their places around the unknown key; the other fifteen keys follow the
    // section's last line in their usual order, ahead of the blank line that separates [Other].
    QCOMPARE(ReadBytes(Path()),
             "[General]\r\nShowLog=1\r\n\r\n[SITE]\r\nsePort=4001\r\nnote=kept\r\ncbCOM=COM10\r\n"
             "cbSpeed=19200\r\ncbTCP=1\r\ncbModem=0\r\ncbEcho=1\r\ncbDevice=2\r\n"
             "edADDR=192.168.0.7\r\nedAddress=1 3 6-11 18\r\n"
             "edModem=ATDP=8 (\xCA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF)\r\n"
             "cbArcHour=1\r\ncbArcDay=0\r\ncbArcMonth=0\r\ncbArcInt=1\r\ncbArcEDay=0\r\n"
             "cbLog=1\r\ncbLogZ=0\r\n\r\n[Other]\r\ncbCOM=COM2\r\n");
    // The list shows the file's spelling, "SITE", not the name passed to the save.
    QCOMPARE(ProfileNames(ini), (QStringList{"Other", "SITE"}));
  }

  // Saving under this name is not refused: the keys join the settings already there, which must
  // survive, and the section still stays out of the list of profiles.
  void saveUnderGeneral() {
    WriteBytes(Path(), "[General]\r\nShowLog=1\r\nGlobalTimeOut=900\r\n");
    IniFile ini(Path());
    SaveProfile(ini, QStringLiteral("general"), SampleProfile());
    QCOMPARE(ReadBytes(Path()), "[General]\r\nShowLog=1\r\nGlobalTimeOut=900\r\n" + kSampleKeys);
    QCOMPARE(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("GlobalTimeOut"), 0), 900);
    QCOMPARE(ProfileNames(ini), QStringList());
  }

  // Sorting ignores case, or "Берег" would come before "арка". General is left out in any case but
  // only as a whole name, so "Generals" stays.
  void namesSortedWithoutGeneral() {
    WriteBytes(Path(),
               "[b]\r\n[GENERAL]\r\n[\xC1\xE5\xF0\xE5\xE3]\r\n[A]\r\n[\xE0\xF0\xEA\xE0]\r\n"
               "[Generals]\r\n");
    // In the Russian order, which puts Cyrillic before Latin letters.
    QCOMPARE(ProfileNames(IniFile(Path())), (QStringList{"арка", "Берег", "A", "b", "Generals"}));
  }

  void deleteRemovesTheWholeSection() {
    WriteBytes(Path(), "[General]\r\nShowLog=1\r\n[Site]\r\ncbCOM=COM1\r\n\r\n[Other]\r\nx=1\r\n");
    IniFile ini(Path());
    DeleteProfile(ini, QStringLiteral("SITE"));
    // The blank line that followed the deleted section goes with it.
    QCOMPARE(ReadBytes(Path()), QByteArray("[General]\r\nShowLog=1\r\n[Other]\r\nx=1\r\n"));
    QCOMPARE(ProfileNames(ini), QStringList{"Other"});
    QCOMPARE(LoadProfile(ini, QStringLiteral("Site")), Profile());
  }

  // An empty problem text means the name is accepted.
  void nameProblems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << ""
                           << "Нет имени для записи";
    QTest::newRow("bracket") << "Site]"
                             << "Имя не может содержать символы \"[\" и \"]\"";
    // This name breaks two rules; the bracket message wins, which fixes the order of the checks.
    QTest::newRow("line break and bracket") << "Site\r\n[General]"
                                            << "Имя не может содержать символы \"[\" и \"]\"";
    QTest::newRow("LF") << "Site\nA"
                        << "Имя не может содержать перевод строки и другие управляющие символы";
    QTest::newRow("blank") << "Site "
                           << "Имя не может начинаться или заканчиваться пробелом";
    // Inner blanks and an equals sign are harmless in a section header, so they are allowed.
    QTest::newRow("fine") << "Котельная №1 = север"
                          << "";
  }
  void nameProblems() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    QCOMPARE(ProfileNameProblem(name), problem);
  }

  // Even when a caller skips the check, no name or typed text adds or renames a section.
  void typedTextCannotChangeTheStructure() {
    WriteBytes(Path(), "[General]\r\nShowLog=1\r\n");
    IniFile ini(Path());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             SaveProfile(ini, QStringLiteral("A]\r\n[General"), SampleProfile()));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             SaveProfile(ini, QStringLiteral("A\nB"), SampleProfile()));
    // The refusal comes before anything is written: the file is still byte for byte what it was.
    QCOMPARE(ReadBytes(Path()), QByteArray("[General]\r\nShowLog=1\r\n"));

    Profile typed;
    // Unlike a bad name, line breaks in a value are not refused. Each CRLF here comes back as one
    // blank, and the break at the end of "ATD" vanishes, so the text stays on its own key's line.
    typed.edAddress = QStringLiteral("1 2\r\n[Evil]\r\ncbTCP=1");
    typed.edModem = QStringLiteral("ATD\n");
    SaveProfile(ini, QStringLiteral("Site"), typed);
    const Profile loaded = LoadProfile(ini, QStringLiteral("Site"));
    QCOMPARE(loaded.edAddress, QStringLiteral("1 2 [Evil] cbTCP=1"));
    QCOMPARE(loaded.edModem, QStringLiteral("ATD"));
    QVERIFY(!loaded.cbTCP);
    QCOMPARE(ProfileNames(ini), QStringList{"Site"});
  }

  void writeFailureNamesTheFile() {
    const QString path = dir_.filePath(QStringLiteral("folder.ini"));
    // A folder standing at the INI path makes opening it for writing fail, whatever rights the
    // test runs with.
    QVERIFY(QDir().mkpath(path));
    IniFile ini(path);
    try {
      SaveProfile(ini, QStringLiteral("Site"), SampleProfile());
      QFAIL("the save did not fail");
    } catch (const InputOutputError& error) {
      QVERIFY2(error.Message().contains(QDir::toNativeSeparators(path)),
               qPrintable(error.Message()));
    }
    // Reading is more lenient than saving: the same unusable path gives an empty list, not an
    // exception.
    QCOMPARE(ProfileNames(ini), QStringList());
  }
};

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
