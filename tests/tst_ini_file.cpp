// The INI file: Windows-1251 bytes with CR LF lines, names without regard to case, lines kept
// where they stand, and no value or name able to change the file's structure.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <stdexcept>

#include "modbus/RunErrors.h"
#include "tools/IniFile.h"

using namespace orbik;

namespace {

// "Профиль" and "ПРОФИЛЬ" in Windows-1251.
const QByteArray kProfileAnsi = "\xCF\xF0\xEE\xF4\xE8\xEB\xFC";
// Each byte after the first is 0x20 below its lower-case counterpart, such as F0 and D0, so
// matching the two spellings takes case folding of Cyrillic letters, not just ASCII ones.
const QByteArray kProfileUpperAnsi = "\xCF\xD0\xCE\xD4\xC8\xCB\xDC";

// Opens without the Text flag, so CR and LF reach the disk exactly as given on every platform. The
// file closes when the helper returns, so the bytes are there for the IniFile that reads them
// next. A failed check here returns from this helper only, not from the test that called it.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A file that can't be opened gives the same empty array as an empty one, so tests about a file's
// absence ask QFile::exists instead.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file with everything the writer must leave alone: a comment and a key before the first
// section, LF-only lines, blank lines, unknown keys, a line without "=", no end to the last line.
const QByteArray kMixedFile =
    "; settings\r\n"
    "orphan=1\r\n"
    "[General]\r\n"
    "ShowLog=1\n"
    "\r\n"
    "[" +
    kProfileUpperAnsi +
    "]\r\n"
    "  CBCOM = COM1  \r\n"
    "unknown=kept\r\n"
    "not a key\r\n"
    "\r\n"
    "[Other]\r\n"
    "x=y";

}  // namespace

// Qt Test calls each private slot as a test, once per row where a slot of the same name with _data
// supplies rows. The temporary directory lives as long as the object, so all tests share one path
// and depend on init() for a clean start.
class TestIniFile : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString Path() const { return dir_.filePath(QStringLiteral("OrbikData.ini")); }

 private slots:
  // Runs before every test and every data row, so a file left by one row can't leak into the next.
  // Removing a file that isn't there just returns false, which is ignored.
  void init() { QFile::remove(Path()); }

  // Starts with no file, so the first write has to create both file and section. A character
  // outside Windows-1251 in a value is replaced, Ω becoming "?", and the value's own "=" is
  // written unescaped.
  void freshFileBytes() {
    IniFile ini(Path());
    ini.WriteString(QStringLiteral("Профиль"), QStringLiteral("cbCOM"), QStringLiteral("COM3"));
    ini.WriteBool(QStringLiteral("Профиль"), QStringLiteral("cbTCP"), true);
    ini.WriteBool(QStringLiteral("Профиль"), QStringLiteral("cbModem"), false);
    ini.WriteInteger(QStringLiteral("Профиль"), QStringLiteral("sePort"), -4001);
    ini.WriteString(QStringLiteral("B"), QStringLiteral("edModem"), QStringLiteral("ATD=1 Ω"));
    QCOMPARE(ReadBytes(Path()), "[" + kProfileAnsi +
                                    "]\r\n"
                                    "cbCOM=COM3\r\n"
                                    "cbTCP=1\r\n"
                                    "cbModem=0\r\n"
                                    "sePort=-4001\r\n"
                                    "[B]\r\n"
                                    "edModem=ATD=1 ?\r\n");
  }

  // An existing key is replaced on its own line with the file's spelling of its name, a new key
  // goes after the last non-blank line of its section, a new section at the end.
  void writeKeepsEverythingElse() {
    // The expected bytes also pin what a write normalizes: the LF after ShowLog=1 comes back as CR
    // LF, the last line x=y gains an end, and the replaced CBCOM line loses its outer blanks.
    WriteBytes(Path(), kMixedFile);
    IniFile ini(Path());
    ini.WriteString(QStringLiteral("профиль"), QStringLiteral("cbcom"), QStringLiteral("COM7"));
    // The section's last non-blank line is "not a key", which counts although it holds no key, so
    // cbSpeed lands after it and before the blank line that separates [Other].
    ini.WriteString(QStringLiteral("ПРОФИЛЬ"), QStringLiteral("cbSpeed"), QStringLiteral("9600"));
    ini.WriteString(QStringLiteral("general"), QStringLiteral("cbTCP"), QStringLiteral("0"));
    // A null string is written as an empty value: the key still gets its line, "k=".
    ini.WriteString(QStringLiteral("New"), QStringLiteral("k"), QString());
    QCOMPARE(ReadBytes(Path()),
             "; settings\r\n"
             "orphan=1\r\n"
             "[General]\r\n"
             "ShowLog=1\r\n"
             "cbTCP=0\r\n"
             "\r\n"
             "[" +
                 kProfileUpperAnsi +
                 "]\r\n"
                 "CBCOM=COM7\r\n"
                 "unknown=kept\r\n"
                 "not a key\r\n"
                 "cbSpeed=9600\r\n"
                 "\r\n"
                 "[Other]\r\n"
                 "x=y\r\n"
                 "[New]\r\n"
                 "k=\r\n");
  }

  // Rows that expect "default" are those where the key must not be found, since the test passes
  // that word as the fallback.
  void readString_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QByteArray cyrillic = "[" + kProfileUpperAnsi + "]\r\nKEY=v\r\n";
    QTest::newRow("names ignore case") << cyrillic << "профиль"
                                       << "key"
                                       << "v";
    // Blanks and tabs go from around the section name, the key and the value, while the blank
    // inside "v w" stays.
    QTest::newRow("blanks trimmed") << QByteArray(" [ A ] \r\n\t k \t=  v w \r\n") << "a"
                                    << "K"
                                    << "v w";
    QTest::newRow("equals in value") << QByteArray("[A]\r\nk=b=c\r\n") << "A"
                                     << "k"
                                     << "b=c";
    // A key that is present with nothing after "=" yields the empty string, not the fallback.
    QTest::newRow("empty value") << QByteArray("[A]\r\nk=\r\n") << "A"
                                 << "k"
                                 << "";
    QTest::newRow("first key wins") << QByteArray("[A]\r\nk=1\r\nK=2\r\n") << "A"
                                    << "k"
                                    << "1";
    // Only the first of two sections with the same name is searched, so j, which stands in the
    // second, is not found.
    QTest::newRow("first section wins") << QByteArray("[A]\r\nk=1\r\n[a]\r\nk=2\r\nj=3\r\n") << "A"
                                        << "j"
                                        << "default";
    QTest::newRow("key before any section") << QByteArray("k=1\r\n[A]\r\n") << "A"
                                            << "k"
                                            << "default";
    // Asks for ";k" itself, the name this line would have if comments were parsed as keys.
    QTest::newRow("comment") << QByteArray("[A]\r\n;k=1\r\n") << "A"
                             << ";k"
                             << "default";
    QTest::newRow("line without equals") << QByteArray("[A]\r\nk\r\n") << "A"
                                         << "k"
                                         << "default";
    QTest::newRow("key of another section") << QByteArray("[A]\r\n[B]\r\nk=1\r\n") << "A"
                                            << "k"
                                            << "default";
    QTest::newRow("text after the bracket") << QByteArray("[A] ; note\r\nk=1\r\n") << "A"
                                            << "k"
                                            << "1";
    // Without its closing bracket "[B" is an ordinary line, so k still belongs to [A].
    QTest::newRow("unclosed bracket is no section") << QByteArray("[A]\r\n[B\r\nk=1\r\n") << "A"
                                                    << "k"
                                                    << "1";
    // A lone CR ends a line as well. Were it taken as text, j would swallow "k=1" and k would be
    // missing.
    QTest::newRow("LF and CR lines") << QByteArray("[A]\nj=0\rk=1") << "A"
                                     << "k"
                                     << "1";
    QTest::newRow("section without keys") << QByteArray("[A]\r\n") << "A"
                                          << "k"
                                          << "default";
  }
  void readString() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    WriteBytes(Path(), file);
    QCOMPARE(IniFile(Path()).ReadString(section, key, QStringLiteral("default")), expected);
  }

  // Reading must have no side effect: after all these calls the file still doesn't exist.
  void missingFileReadsEmpty() {
    const IniFile ini(Path());
    QCOMPARE(ini.Sections(), QStringList());
    QVERIFY(!ini.SectionExists(QStringLiteral("General")));
    QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("k"), QStringLiteral("d")),
             QStringLiteral("d"));
    QCOMPARE(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("ShowLog"), 7), 7);
    QVERIFY(!QFile::exists(Path()));
  }

  void readInteger_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    // Must equal the fallback that readInteger() passes. No row has -99 as a real value, so
    // getting it means the text was rejected.
    const int def = -99;
    QTest::newRow("decimal") << "1200" << 1200;
    QTest::newRow("blanks") << " 42 " << 42;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("hex") << "0x1F" << 31;
    QTest::newRow("HEX") << "0X1f" << 31;
    // The sign stands before the prefix and applies to the whole number: 0x10 is 16, so the result
    // is -16.
    QTest::newRow("negative hex") << "-0x10" << -16;
    QTest::newRow("largest") << "2147483647" << std::numeric_limits<int>::max();
    // The digits alone, 2147483648, exceed the largest int by one, so the range has to be judged
    // with the sign included.
    QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<int>::min();
    QTest::newRow("too large") << "2147483648" << def;
    // This is 2147483648, one above the largest int. It is rejected and does not wrap round to a
    // negative number.
    QTest::newRow("hex too large") << "0x80000000" << def;
    QTest::newRow("word") << "yes" << def;
    QTest::newRow("digits then text") << "12abc" << def;
    QTest::newRow("empty") << "" << def;
    QTest::newRow("sign only") << "-" << def;
    QTest::newRow("prefix only") << "0x" << def;
    QTest::newRow("hex digit in decimal") << "1f" << def;
    // Guards against removing one prefix and then handing "0x1" to a conversion that accepts a
    // prefix of its own, which would give 1.
    QTest::newRow("prefix twice") << "0x0x1" << def;
    QTest::newRow("blank inside") << "1 2" << def;
    QTest::newRow("fraction") << "1.5" << def;
    QTest::newRow("other digits") << "١٢" << def;
  }
  void readInteger() {
    QFETCH(QString, value);
    QFETCH(int, expected);
    IniFile ini(Path());
    // The value goes through the writer first, so each row checks the round trip and not only the
    // parsing.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), value);
    QCOMPARE(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), -99), expected);
  }

  // The numeric rows use a default opposite to the expected result, so falling back can't pass for
  // parsing. Any non-zero integer is true. Words are not interpreted, not even "true", and give
  // the default, which is why "yes" appears with both.
  void readBool_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("5") << "5" << false << true;
    QTest::newRow("-1") << "-1" << false << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("0x0") << "0x0" << true << false;
    QTest::newRow("yes, default off") << "yes" << false << false;
    QTest::newRow("yes, default on") << "yes" << true << true;
    QTest::newRow("true") << "true" << false << false;
  }
  void readBool() {
    QFETCH(QString, value);
    QFETCH(bool, def);
    QFETCH(bool, expected);
    IniFile ini(Path());
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), value);
    QCOMPARE(ini.ReadBool(QStringLiteral("A"), QStringLiteral("k"), def), expected);
  }

  void sectionsInFileOrder() {
    // [b] and [B] are one name to the reader, so the list has a single entry, in the spelling that
    // comes first.
    WriteBytes(Path(), "[b]\r\n[General]\r\nx=1\r\n[" + kProfileAnsi + "]\r\n[A]\r\n[B]\r\n");
    const IniFile ini(Path());
    QCOMPARE(ini.Sections(), (QStringList{"b", "General", "Профиль", "A"}));
    QVERIFY(ini.SectionExists(QStringLiteral("ПРОФИЛЬ")));
    QVERIFY(ini.SectionExists(QStringLiteral("a")));
    // A name has to match in full: this one is the existing name less its last letter.
    QVERIFY(!ini.SectionExists(QStringLiteral("Профил")));
  }

  // Erasing removes every section of that name, here both [A] and [a], along with their keys and
  // the blank line before [General]. The comment above the first section belongs to none and
  // stays.
  void eraseSection() {
    WriteBytes(Path(),
               "; top\r\n[A]\r\nk=1\r\n\r\n[General]\r\nShowLog=1\r\n[a]\r\nj=2\r\n[C]\r\n");
    IniFile ini(Path());
    ini.EraseSection(QStringLiteral("A"));
    QCOMPARE(ReadBytes(Path()), QByteArray("; top\r\n[General]\r\nShowLog=1\r\n[C]\r\n"));
    ini.EraseSection(QStringLiteral("c"));
    QCOMPARE(ReadBytes(Path()), QByteArray("; top\r\n[General]\r\nShowLog=1\r\n"));
  }

  // With nothing to erase no write takes place, so the missing file is not created.
  void eraseMissingSectionWritesNothing() {
    IniFile(Path()).EraseSection(QStringLiteral("A"));
    QVERIFY(!QFile::exists(Path()));
  }

  // No name may add, split or rename a section: such names are refused before the file is read.
  void invalidSectionNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("closing bracket") << "a]b";
    QTest::newRow("opening bracket") << "[a";
    QTest::newRow("LF") << "a\nb";
    QTest::newRow("CR") << "a\rb";
    QTest::newRow("tab") << "a\tb";
    // Names are trimmed on reading, so one with outer blanks could not be read back as it was
    // written.
    QTest::newRow("leading blank") << " a";
    QTest::newRow("trailing blank") << "a ";
    QTest::newRow("blank only") << " ";
    // In a value such a character would turn into "?". In a name that would silently produce a
    // different section, so it is refused.
    QTest::newRow("not in the code page") << "a\u4E2D";
  }
  // SectionNameProblem() returns a text for a bad name and an empty string for a good one.
  // WriteString() has to throw for the same names and leave the existing file byte for byte as it
  // was.
  void invalidSectionNames() {
    QFETCH(QString, name);
    QVERIFY(!IniFile::SectionNameProblem(name).isEmpty());
    WriteBytes(Path(), "[A]\r\n");
    IniFile ini(Path());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ini.WriteString(name, QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(ReadBytes(Path()), QByteArray("[A]\r\n"));
  }

  void validSectionNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("cyrillic and sign") << "Котельная №1";
    // "=" and ";" have no special meaning between brackets, because the line starts with "[". The
    // same characters are refused in key names.
    QTest::newRow("equals") << "a=b";
    QTest::newRow("semicolon") << ";a";
    QTest::newRow("inner blanks") << "a  b";
    QTest::newRow("General") << "General";
  }
  void validSectionNames() {
    QFETCH(QString, name);
    QCOMPARE(IniFile::SectionNameProblem(name), QString());
    IniFile ini(Path());
    ini.WriteString(name, QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(ini.Sections(), QStringList{name});
    QCOMPARE(ini.ReadString(name, QStringLiteral("k"), QString()), QStringLiteral("v"));
  }

  // Each of these would be read back as something else: "a=b" would split at its first "=", "[a]"
  // would become a section header, ";a" a comment, and a line break would make two lines.
  void invalidKeyNames_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << "";
    QTest::newRow("equals") << "a=b";
    QTest::newRow("bracket") << "[a]";
    QTest::newRow("comment") << ";a";
    QTest::newRow("LF") << "a\nb";
    QTest::newRow("leading blank") << " a";
  }
  void invalidKeyNames() {
    QFETCH(QString, key);
    IniFile ini(Path());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ini.WriteString(QStringLiteral("A"), key, QStringLiteral("v")));
    QVERIFY(!QFile::exists(Path()));
  }

  // A value stays on its own line: every line break becomes one blank.
  void lineBreaksInValues() {
    IniFile ini(Path());
    // CR LF counts as one break and gives one blank, not two. Left as they are, these breaks would
    // create a section [B] with a key j.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1\r\n[B]\nj=2\r3"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("m"), QStringLiteral("x"));
    QCOMPARE(ReadBytes(Path()), QByteArray("[A]\r\nk=1 [B] j=2 3\r\nm=x\r\n"));
    QCOMPARE(ini.Sections(), QStringList{"A"});
  }

  // A directory stands at the file's path, so opening it for writing fails whatever the user's
  // rights are. It has its own name because init() removes only the file at Path().
  void writeFailureNamesTheFile() {
    const QString path = dir_.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkpath(path));
    IniFile ini(path);
    try {
      ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
      QFAIL("the write did not fail");
    } catch (const InputOutputError& error) {
      // The message shows the path with the platform's separators, so the expected text is
      // converted the same way.
      QVERIFY2(error.Message().contains(QDir::toNativeSeparators(path)),
               qPrintable(error.Message()));
    }
    // Unlike a missing file, a path that exists but can't be read as a file makes erasing fail,
    // not pass as nothing to do. Sections() below reports an empty list for the same path.
    QVERIFY_THROWS_EXCEPTION(InputOutputError, ini.EraseSection(QStringLiteral("A")));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(ini.Sections(), QStringList());
  }
};

// Runs the tests under a QCoreApplication, so no display is needed. The include after it supplies
// the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
