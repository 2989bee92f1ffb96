// The output files: value texts, record times, the folder tree with its safe names, the bytes of
// every kind of file, and the failures of folder and file creation and of writing.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cmath>
#include <limits>

#include "app/MeterText.h"
#include "app/OutputFiles.h"
#include "app/SafeFolderName.h"
#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/Common_Def.h"
#include "modbus/RunErrors.h"
#include "tests/support/FileFaults.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace orbik;

namespace {

#ifdef _WIN32
// These are the numbers that the log lines quote and that SystemErrorText turns into words.
// Windows reports the same code for a folder in a file's place and for a denied access, POSIX two
// different ones, hence two constants.
constexpr int kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS
constexpr int kIsAFolder = 5;        // ERROR_ACCESS_DENIED
constexpr int kAccessDenied = 5;     // ERROR_ACCESS_DENIED
#else
constexpr int kAlreadyExists = EEXIST;
constexpr int kIsAFolder = EISDIR;
constexpr int kAccessDenied = EACCES;
#endif

// The clock of the fixture starts here. Its date gives the folder 2024-03-05 and the prefix 0305
// of the file names, so the expected paths in the tests depend on it.
const QDateTime kMarch5(QDate(2024, 3, 5), QTime(10, 0));
// The log puts the time of kMarch5 before each message; expected lines built with this prefix hold
// only while the fixture's clock stays at 10:00.
const QString kLogPrefix = QStringLiteral("10:00:00.000: ");

// Keeps the lines that the log shows, so that a test can compare them, or check that nothing was
// logged. The calls that change or delete the last line need a line to be there.
class RecordingPane : public LogPane {
 public:
  QStringList lines;
  void AddLine(const QString& line) override { lines.append(line); }
  void ReplaceLastLine(const QString& line) override { lines.last() = line; }
  void DeleteLastLine() override { lines.removeLast(); }
  void AppendToLastLine(const QString& text) override { lines.last() += text; }
};

// The flag texts of a family that names its flags, and of one that shows them in hexadecimal.
QString NamedFlags(std::uint32_t flags) {
  // The number in the text shows which 32-bit word reached the family's function, so rounding and
  // wrapping of the value can be checked from the outside.
  return flags == 0 ? QStringLiteral("Ok") : QStringLiteral("Флаги %1").arg(flags);
}
QString HexFlags(std::uint32_t flags) {
  // The word is padded to eight digits: 6699 gives 00001A2B.
  return QStringLiteral("%1").arg(flags, 8, 16, QLatin1Char('0')).toUpper();
}

// The placeholder keeps a missing file apart from an empty one, so a comparison with empty
// contents cannot pass by accident. The file is read without text translation, and CR LF is
// compared as it is on disk.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds expected contents through the program's own ToAnsi. Tests that must also pin the code
// page spell out the bytes instead.
QByteArray AnsiLines(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += ToAnsi(line) + "\r\n";
  return bytes;
}

// Every file and folder under `root`, relative to it.
QStringList Tree(const QString& root) {
  QStringList entries;
  // Hidden entries are listed too, so a stray temporary file would show up in a comparison of the
  // tree.
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries.append(QDir(root).relativeFilePath(it.next()));
  // The iterator promises no order. After sorting, a folder comes before its contents and
  // "0305A0.csv" before "0305A0~1.csv", since "." sorts before "~"; the expected lists are written
  // in that order.
  entries.sort();
  return entries;
}

// The name an earlier file is kept under when one is made anew.
QString NumberedCopyOf(const QString& name) {
  // Gives the name of the first copy only, so it fits tests where no numbered copy existed before.
  return QString(name).replace(QStringLiteral(".csv"), QStringLiteral("~1.csv"));
}

// The meter of the examples: an ОРБИК-307 with the slots V1, T1 and Ошибки 1.
RunTables ExampleMeter() {
  RunTables tables;
  tables.ModelName = QStringLiteral("ОРБИК-307");
  tables.FactoryNumber = QStringLiteral("00012345");
  tables.ParamKinds[0] = kVolume;
  tables.ParamKinds[1] = kTemperature;
  tables.ParamKinds[2] = kFlags;
  tables.ParamNames[0] = QStringLiteral("V1");
  tables.ParamNames[1] = QStringLiteral("T1");
  tables.ParamNames[2] = QStringLiteral("Ошибки 1");
  // The header text is derived from the kinds and names and must come after them. A test that
  // changes a name or kind later still has the old text in this field, and must call HeaderRow
  // again to see the change.
  tables.HeaderRow = HeaderRow(tables);
  return tables;
}

// Files and folders under `root`, relative to it: "name=content" for a file, "name/" for a folder.
QStringList TreeWithContents(const QString& root) {
  // Latin-1 maps each byte to one character and back, so contents in the code page survive the
  // trip through QString, although they do not read as Russian there.
  QStringList entries;
  for (const QString& entry : Tree(root)) {
    const QString path = root + u'/' + entry;
    entries.append(QFileInfo(path).isDir() ? entry + u'/'
                                           : entry + u'=' + QString::fromLatin1(ReadAll(path)));
  }
  return entries;
}

// Makes files and folders under `root` as TreeWithContents gives them.
bool MakeTree(const QString& root, const QStringList& entries) {
  // The entries are made in the order given, and a file's folder must exist by then. An entry that
  // ends in "/" is taken as a folder before its "=" is looked at, so a file's contents must not
  // end in a slash.
  for (const QString& entry : entries) {
    if (entry.endsWith(u'/')) {
      if (!QDir().mkpath(root + u'/' + entry)) return false;
      continue;
    }
    QFile file(root + u'/' + entry.section(u'=', 0, 0));
    // Only the first "=" separates name and contents; later ones belong to the contents. The file
    // is closed, and so flushed, when it goes out of scope at the end of the turn.
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.section(u'=', 1).toLatin1()) < 0)
      return false;
  }
  return true;
}

#ifndef _WIN32
// Closes the descriptor that this process holds on `path` behind its owner's back, so that the
// owner's own close fails, as a close that reports a deferred write error does. False when the
// system does not list the process's descriptors.
bool CloseBehindTheOwnersBack(const QString& path) {
  // Linux shows each open descriptor here as a link named by its number and pointing to the open
  // file.
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  // The links hold resolved paths, so the path is resolved too; a temporary folder reached through
  // a link would not match otherwise. The file must exist, as the canonical path of a missing one
  // is empty.
  const QString target = QFileInfo(path).canonicalFilePath();
  // The System flag also lists links whose target is no ordinary path, such as pipes and sockets.
  // The first descriptor on the file is the one closed.
  for (const QString& name : descriptors.entryList(QDir::AllEntries | QDir::System))
    if (QFile::symLinkTarget(descriptors.filePath(name)) == target)
      return ::close(name.toInt()) == 0;
  return false;
}
#endif

// A program folder in a temporary folder, with its log and output files on a settable clock.
struct Fixture {
  // The order of the members matters: they are built from top to bottom and destroyed in reverse.
  // The folder exists before the log and the output files get its path, and it is removed only
  // after both are gone.
  QTemporaryDir dir;
  QString program = dir.path() + u'/';
  // The log and the output files ask for the time through lambdas that read this member, so a test
  // moves both clocks at once by assigning it. The lambdas hold the address of the fixture, which
  // therefore must stay in place.
  QDateTime now = kMarch5;
  ChannelLog log{program, [this] { return now; }};
  RecordingPane pane;
  OutputFiles files{program, log, [this] { return now; }};

  Fixture() { log.SetPane(&pane); }
  // The path is that of ExampleMeter on 5 March. A test that moves the clock to another day or
  // changes the meter's texts must build its own path.
  QString MeterFolder() const {
    return program + QStringLiteral("Data/2024-03-05/ОРБИК-307/00012345");
  }
};

}  // namespace

// Tests that write files make their own Fixture and so start in an empty folder with the clock at
// 10:00. What they share is the default locale, which must be the Russian one whenever a test
// ends.
class TestOutputFiles : public QObject {
  Q_OBJECT

 private slots:
  // The Russian locale has the decimal comma that the expected rows of the files show, whatever
  // the machine is set to.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

  void valueTexts_data() {
    // The rows pin a number format of 15 significant digits without trailing zeros, with an
    // exponent for very small and very large values. For flags the expected text holds two
    // results: the named form, "|", the hexadecimal form.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QChar comma = u',';
    const int v = kVolume;
    QTest::newRow("12.5") << 12.5 << v << comma << "12,5";
    // A single widened to double shows its rounding error: 55.3f is 55.29999923706054..., which is
    // cut to 15 digits rather than shown as 55,3.
    QTest::newRow("single 55.3") << double(55.3f) << v << comma << "55,2999992370605";
    QTest::newRow("single 25.7") << double(25.7f) << v << comma << "25,7000007629395";
    QTest::newRow("90 minutes") << 1.5 << int(kTime) << comma << "1,5";
    // 0.0001 is the smallest power of ten written plainly; the rows below show that smaller values
    // get an exponent, without padding zeros or a plus sign.
    QTest::newRow("0.0001") << 0.0001 << v << comma << "0,0001";
    QTest::newRow("0.00012") << 0.00012 << v << comma << "0,00012";
    QTest::newRow("0.00009") << 0.00009 << v << comma << "9E-5";
    QTest::newRow("-0.00009") << -0.00009 << v << comma << "-9E-5";
    QTest::newRow("1.5E20") << 1.5e20 << v << comma << "1,5E20";
    QTest::newRow("1E15") << 1e15 << v << comma << "1E15";
    QTest::newRow("15 digits") << 999999999999999.0 << v << comma << "999999999999999";
    // The form is chosen after rounding. The value is below 1E15, but at 15 digits it becomes
    // 1000000000000000, which needs a 16th place and so gets the exponent.
    QTest::newRow("rounds up to 1E15") << 999999999999999.9 << v << comma << "1E15";
    QTest::newRow("1E14") << 1e14 << v << comma << "100000000000000";
    QTest::newRow("1/3") << 1.0 / 3 << v << comma << "0,333333333333333";
    QTest::newRow("2/3") << 2.0 / 3 << v << comma << "0,666666666666667";
    // The sum is 0.30000000000000004 as a double; at 15 digits the error disappears.
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << v << comma << "0,3";
    QTest::newRow("largest") << std::numeric_limits<double>::max() << v << comma
                             << "1,79769313486232E308";
    QTest::newRow("tiny") << 1e-300 << v << comma << "1E-300";
    QTest::newRow("0") << 0.0 << v << comma << "0";
    // Negative zero loses its sign, so a row does not show "-0".
    QTest::newRow("-0") << -0.0 << v << comma << "0";
    QTest::newRow("-0.5") << -0.5 << v << comma << "-0,5";
    QTest::newRow("INF") << inf << v << comma << "INF";
    QTest::newRow("-INF") << -inf << v << comma << "-INF";
    QTest::newRow("NAN") << nan << v << comma << "NAN";
    // The sign of a NaN does appear, unlike that of zero. Comparing a NaN with 0 says nothing
    // about it; only the sign bit does.
    QTest::newRow("-NAN") << -nan << v << comma << "-NAN";
    QTest::newRow("decimal point") << -1234.5678 << v << QChar(u'.') << "-1234.5678";
    const int f = kFlags;
    QTest::newRow("flags 0") << 0.0 << f << comma << "Ok|00000000";
    QTest::newRow("flags 6699") << 6699.0 << f << comma << "Флаги 6699|00001A2B";
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves up would give
    // 3 for the first.
    QTest::newRow("flags 2.5 to even") << 2.5 << f << comma << "Флаги 2|00000002";
    QTest::newRow("flags 3.5 to even") << 3.5 << f << comma << "Флаги 4|00000004";
    // Values outside the range of 32 bits keep their low 32 bits: -1 becomes FFFFFFFF, and
    // 4294967303, which is 2^32 + 7, becomes 7.
    QTest::newRow("flags -1") << -1.0 << f << comma << "Флаги 4294967295|FFFFFFFF";
    QTest::newRow("flags above 32 bits") << 4294967303.0 << f << comma << "Флаги 7|00000007";
    // A NaN has no bits to show as flags, so the family's function is passed over and the number
    // text appears in both forms.
    QTest::newRow("flags NAN") << nan << f << comma << "NAN|NAN";
  }
  void valueTexts() {
    QFETCH(double, value);
    QFETCH(int, kind);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    const auto kindCode = static_cast<std::uint16_t>(kind);
    // A flag word shows each family's text: the named form, then the hexadecimal one.
    const QString expected = kind == kFlags ? text : text + u'|' + text;
    // Both families are tried in one comparison. For the other kinds the two texts must be equal,
    // which shows that the flag function has no part in them.
    QCOMPARE(ValueText(value, kindCode, NamedFlags, separator) + u'|' +
                 ValueText(value, kindCode, HexFlags, separator),
             expected);
  }

  void decimalSeparatorOfTheLocale() {
    // Without a separator argument, the separator is that of the default locale at the time of the
    // call.
    QCOMPARE(NumberText(12.5), QStringLiteral("12,5"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString english = NumberText(12.5);
    // The locale is put back before the comparison, because a failing QCOMPARE leaves the function
    // at once and would hand the English locale to the tests that follow.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(english, QStringLiteral("12.5"));
  }

  void recordTimes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    // The times are in UTC, so no summer time change of the test machine can shift an hour.
    const QDateTime feb1(QDate(2024, 2, 1), QTime(14, 0), Qt::UTC);
    const QDateTime late(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::UTC);
    // Seconds are dropped, not rounded: 23:59:58 stays 23:59 and does not run over into the next
    // day.
    QTest::newRow("hourly") << int(ArchiveKind::Hourly) << late << "31.12.2024 23:59";
    QTest::newRow("daily") << int(ArchiveKind::Daily) << late << "31.12.2024";
    QTest::newRow("monthly") << int(ArchiveKind::Monthly) << feb1 << "01.02.2024";
    QTest::newRow("integral") << int(ArchiveKind::IntegralMonthly) << feb1 << "01.02.2024";
    QTest::newRow("emergency") << int(ArchiveKind::EmergencyDaily) << feb1 << "01.02.2024";
    QTest::newRow("events") << int(ArchiveKind::EventJournal) << feb1 << "01.02.2024 14:00:00";
    // The two journals differ: the event journal shows the time to the second, the protected one
    // only the date, even for a record at 14:00.
    QTest::newRow("protected") << int(ArchiveKind::ProtectedJournal) << feb1 << "01.02.2024";
    QTest::newRow("midnight") << int(ArchiveKind::Hourly)
                              << QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC)
                              << "05.03.2024 00:00";
  }
  void recordTimes() {
    QFETCH(int, kind);
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(FormatRecordTime(static_cast<ArchiveKind>(kind), time), text);
  }

  // The header has a column for every slot with a kind, as the rows have, whatever the names.
  void headerRowNamesTheSlotsWithAKind_data() {
    QTest::addColumn<QString>("kinds");      // slot 0, 1, ...: the kind's letter, "-" for none
    QTest::addColumn<QStringList>("names");  // slot 0, 1, ...; the rest empty
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("count");
    QTest::newRow("no slots") << "" << QStringList{} << "Дата;" << 0;
    QTest::newRow("gaps") << "v-t" << QStringList{"V1", "", "T1"} << "Дата;V1;T1;" << 2;
    // A counter name on B1 (ОРБИК-30x), a ТИЛЬ name X at position 4 or 5: no value, no column.
    QTest::newRow("a name without a kind")
        << "v-ht" << QStringList{"V1", "Наработка ТС1", "Наработка ТС2", "T1"}
        << "Дата;V1;Наработка ТС2;T1;" << 3;
    // A slot with a kind keeps its column even when its name is empty; without it, the values of
    // the rows would stand under the wrong headings.
    QTest::newRow("a kind without a name") << "vt" << QStringList{"", "T1"} << "Дата;;T1;" << 2;
    // A ";" in a name would open another column and a line break another row, so they become ","
    // and blanks: "T\r\n1" turns into "T  1".
    QTest::newRow("names kept in their column")
        << "vtf" << QStringList{"a;b", "T\r\n1", " "} << "Дата;a,b;T  1; ;" << 3;
  }
  void headerRowNamesTheSlotsWithAKind() {
    QFETCH(QString, kinds);
    QFETCH(QStringList, names);
    QFETCH(QString, row);
    QFETCH(int, count);
    RunTables tables;
    // The character code of the letter itself is stored as the kind; only "-" is translated.
    for (int i = 0; i < kinds.size(); ++i)
      tables.ParamKinds[i] = kinds[i] == u'-' ? std::uint16_t{kNoKind} : kinds[i].unicode();
    for (int i = 0; i < names.size(); ++i) tables.ParamNames[i] = names[i];
    tables.ParamKinds[kSlotCount - 1] = kVolume;  // the last slot counts too
    tables.ParamNames[kSlotCount - 1] = QStringLiteral("last");
    // The last slot set above adds one more column to each row of the table: "v-t" gives
    // "Дата;V1;T1;last;" and a count of 3.
    QCOMPARE(HeaderRow(tables), row + QStringLiteral("last;"));
    QCOMPARE(ColumnCount(tables), count + 1);
  }

  // A meter's texts stay on their line: every control character below 32 is a blank; in a field
  // of a row (a name, a journal entry) a ";" is a ",".
  void meterTextsStayOnTheirLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");   // in the header lines
    QTest::addColumn<QString>("field");  // in the rows
    QString controls;
    for (char16_t code = 0; code < 0x20; ++code) controls += QChar(code);
    QTest::newRow("CR LF") << "ТС\r\n1"
                           << "ТС  1"
                           << "ТС  1";
    // The explicit length keeps the four NULs, which would otherwise end the text. They turn into
    // blanks and are not trimmed.
    QTest::newRow("NUL") << QString::fromLatin1("1234\0\0\0\0", 8) << "1234    "
                         << "1234    ";
    QTest::newRow("every control") << controls << QString(32, u' ') << QString(32, u' ');
    // The header lines have no columns, so there a ";" may stay; in a row it must not.
    QTest::newRow("semicolon") << "a;b;"
                               << "a;b;"
                               << "a,b,";
    // Code 127 is not below 32 and stays here, whereas SafeFolderName replaces it in the name of a
    // folder.
    QTest::newRow("DEL and letters stay") << "\x7FЁ ü"
                                          << "\x7FЁ ü"
                                          << "\x7FЁ ü";
  }
  void meterTextsStayOnTheirLine() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, field);
    // The same text goes into each place that a meter can fill, so one row of data checks header,
    // column names, configuration and journal together.
    RunTables tables = ExampleMeter();
    tables.ModelName = text;
    tables.FactoryNumber = text;
    tables.ParamNames[1] = text;
    tables.EntryText = text;
    tables.RecordTime = QDateTime(QDate(2024, 2, 1), QTime(14, 0), Qt::UTC);
    QCOMPARE(CommonHeader(tables, QStringLiteral("Журнал событий")),
             QStringList({"Прибор: " + line, "Серийный номер: " + line, "Журнал событий"}));
    // The function is called anew because tables.HeaderRow still holds the row made with the name
    // T1.
    QCOMPARE(HeaderRow(tables), "Дата;V1;" + field + ";Ошибки 1;");
    QCOMPARE(ConfigurationLines(tables).at(2), "1;Температура;" + field);
    QCOMPARE(JournalRow(ArchiveKind::EventJournal, tables), "01.02.2024 14:00:00;" + field + u';');
  }

  void configurationAndHourlyFileBytes() {
    Fixture fx;
    RunTables tables = ExampleMeter();
    QVERIFY(fx.files.CreateConfiguration(tables));
    fx.files.Close();

    // True means that the file is open with its four header lines written; rows may follow until
    // Close or the next creation.
    QVERIFY(fx.files.CreateKind(ArchiveKind::Hourly, tables));
    tables.RecordTime = QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
    tables.ParamValues[0] = 12.5;
    // The value is a single widened to double, as in valueTexts, hence 55,2999992370605 in the
    // row.
    tables.ParamValues[1] = 55.3f;
    tables.ParamValues[2] = 0;
    tables.ParamValues[3] = 99;  // a slot without a kind gives no column
    fx.files.WriteArchiveRow(ArchiveKind::Hourly, tables, NamedFlags);
    // The bytes are spelled out in Windows-1251 instead of made by ToAnsi, so a mistake in the
    // conversion cannot cancel itself out on both sides.
    const QByteArray hourly =
        "\xCF\xF0\xE8\xE1\xEE\xF0: \xCE\xD0\xC1\xC8\xCA-307\r\n"
        "\xD1\xE5\xF0\xE8\xE9\xED\xFB\xE9 \xED\xEE\xEC\xE5\xF0: 00012345\r\n"
        "\xCF\xEE\xF7\xE0\xF1\xEE\xE2\xEE\xE9 \xE0\xF0\xF5\xE8\xE2\r\n"
        "\xC4\xE0\xF2\xE0;V1;T1;\xCE\xF8\xE8\xE1\xEA\xE8 1;\r\n"
        "05.03.2024 00:00;12,5;55,2999992370605;Ok;\r\n";
    // Each row is on disk as soon as it is written: a run that ends abruptly keeps it.
    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305H0.csv")), hourly);
    fx.files.Close();
    QVERIFY(!fx.files.IsOpen());

    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305CFG.csv")),
             QByteArray("\xCF\xF0\xE8\xE1\xEE\xF0: \xCE\xD0\xC1\xC8\xCA-307\r\n"
                        "\xD1\xE5\xF0\xE8\xE9\xED\xFB\xE9 \xED\xEE\xEC\xE5\xF0: 00012345\r\n"
                        "\xCA\xEE\xED\xF4\xE8\xE3\xF3\xF0\xE0\xF6\xE8\xFF\r\n"
                        "\xC8\xED\xE4\xE5\xEA\xF1;\xD2\xE8\xEF;\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2"
                        "\xE0\xED\xE8\xE5\r\n"
                        "0;\xCE\xE1\xFA\xE5\xEC;V1\r\n"
                        "1;\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0;T1\r\n"
                        "2;\xD4\xEB\xE0\xE3\xE8;\xCE\xF8\xE8\xE1\xEA\xE8 1\r\n"));
    // The whole tree is compared, so an extra folder or a leftover file fails the test as well. A
    // file name is made of month, day and a suffix for the kind.
    QCOMPARE(Tree(fx.program + QStringLiteral("Data")),
             QStringList({"2024-03-05", "2024-03-05/ОРБИК-307", "2024-03-05/ОРБИК-307/00012345",
                          "2024-03-05/ОРБИК-307/00012345/0305CFG.csv",
                          "2024-03-05/ОРБИК-307/00012345/0305H0.csv"}));
  }

  void configurationListsEverySlotWithAKind() {
    Fixture fx;
    RunTables tables = ExampleMeter();
    const std::uint16_t kinds[] = {kVolume,     kMass,           kTemperature, kPressure,
                                   kHeatEnergy, kElectricEnergy, kTime,        kFlags};
    // The three slots of the example are cleared first, so that the lines come only from the loop
    // below.
    tables.ParamKinds.fill(kNoKind);
    tables.ParamNames = {};
    for (int i = 0; i < 8; ++i) {
      // The kinds are spread over the slots 3, 10, 17 and so on up to 52. The index column must
      // then show the slot's own number; a running count would give 0 to 7.
      tables.ParamKinds[i * 7 + 3] = kinds[i];
      tables.ParamNames[i * 7 + 3] = QStringLiteral("P%1").arg(i);
    }
    // This slot must give no line: as in the header row, the kind decides and not the name.
    tables.ParamNames[0] = QStringLiteral("named, no kind");
    QVERIFY(fx.files.CreateConfiguration(tables));
    fx.files.Close();
    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305CFG.csv")),
             AnsiLines({"Прибор: ОРБИК-307", "Серийный номер: 00012345", "Конфигурация",
                        "Индекс;Тип;Наименование", "3;Объем;P0", "10;Масса;P1", "17;Температура;P2",
                        "24;Давление;P3", "31;Тепловая энергия;P4", "38;Электроэнергия;P5",
                        "45;Время;P6", "52;Флаги;P7"}));
  }

  void emptyFileOfEveryKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("hourly") << int(ArchiveKind::Hourly) << "0305H0.csv"
                            << "Почасовой архив";
    QTest::newRow("daily") << int(ArchiveKind::Daily) << "0305A0.csv"
                           << "Посуточный архив";
    QTest::newRow("monthly") << int(ArchiveKind::Monthly) << "0305O0.csv"
                             << "Помесячный архив";
    QTest::newRow("integral") << int(ArchiveKind::IntegralMonthly) << "0305I0.csv"
                              << "Интегральный помесячный архив";
    QTest::newRow("emergency") << int(ArchiveKind::EmergencyDaily) << "0305EA0.csv"
                               << "Аварийный посуточный архив";
    QTest::newRow("events") << int(ArchiveKind::EventJournal) << "0305LOG.csv"
                            << "Журнал событий";
    QTest::newRow("protected") << int(ArchiveKind::ProtectedJournal) << "0305LOGZ.csv"
                               << "Защищенный журнал";
  }
  void emptyFileOfEveryKind() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, title);
    const auto archiveKind = static_cast<ArchiveKind>(kind);
    Fixture fx;
    QVERIFY(fx.files.CreateKind(archiveKind, ExampleMeter()));
    QVERIFY(fx.files.IsOpen());
    fx.files.Close();
    // A journal has the same two columns for every meter, while an archive takes its columns from
    // the meter's slots.
    const QString line4 =
        IsJournal(archiveKind) ? QStringLiteral("Дата;События;") : ExampleMeter().HeaderRow;
    // The name of the last file is still known after Close; other tests rely on this to read the
    // file back.
    QCOMPARE(fx.files.FileName(), fx.MeterFolder() + u'/' + name);
    QCOMPARE(ReadAll(fx.MeterFolder() + u'/' + name),
             AnsiLines({"Прибор: ОРБИК-307", "Серийный номер: 00012345", title, line4}));
  }

  void journalFileBytes() {
    Fixture fx;
    RunTables tables = ExampleMeter();
    QVERIFY(fx.files.CreateKind(ArchiveKind::EventJournal, tables));
    tables.RecordTime = QDateTime(QDate(2024, 2, 1), QTime(14, 0), Qt::UTC);
    tables.EntryText = QStringLiteral("Включение питания");
    fx.files.WriteJournalRow(ArchiveKind::EventJournal, tables);
    tables.RecordTime = QDateTime(QDate(2024, 2, 1), QTime(15, 7, 9), Qt::UTC);
    // The text tries characters outside the basic Russian alphabet: Ё, № and the dash have codes
    // in Windows-1251 (A8, B9, 97), and "ü" becomes "?".
    tables.EntryText = QStringLiteral("Ёлка №1 — ü");  // the code page has no "ü"
    fx.files.WriteJournalRow(ArchiveKind::EventJournal, tables);
    fx.files.Close();
    // The literal is split after \xB9 because a hexadecimal escape takes in all the digits that
    // follow and would swallow the "1".
    const QByteArray expected =
        AnsiLines({"Прибор: ОРБИК-307", "Серийный номер: 00012345", "Журнал событий",
                   "Дата;События;", "01.02.2024 14:00:00;Включение питания;"}) +
        "01.02.2024 15:07:09;\xA8\xEB\xEA\xE0 \xB9"
        "1 \x97 ?;\r\n";
    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305LOG.csv")), expected);
  }

  void sameFileTwiceKeepsTheEarlierOne() {
    Fixture fx;
    RunTables tables = ExampleMeter();
    tables.RecordTime = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
    // The first round writes three rows with the values 30, 31 and 32, the second a single row
    // with 10. The different counts and values show which round a file comes from.
    for (int rows : {3, 1}) {
      QVERIFY(fx.files.CreateConfiguration(tables));
      // The configuration is still open at this point; creating the next file closes it.
      QVERIFY(fx.files.CreateKind(ArchiveKind::Daily, tables));
      for (int i = 0; i < rows; ++i) {
        tables.ParamValues[0] = rows * 10 + i;
        fx.files.WriteArchiveRow(ArchiveKind::Daily, tables, NamedFlags);
      }
      fx.files.Close();
    }
    const QStringList header = {"Прибор: ОРБИК-307", "Серийный номер: 00012345", "Посуточный архив",
                                "Дата;V1;T1;Ошибки 1;"};
    // The plain name belongs to the newest file, and the earlier one moves to "~1" with its rows
    // untouched.
    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305A0.csv")),
             AnsiLines(header + QStringList{"01.03.2024;10;0;Ok;"}));
    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305A0~1.csv")),
             AnsiLines(header + QStringList{"01.03.2024;30;0;Ok;", "01.03.2024;31;0;Ok;",
                                            "01.03.2024;32;0;Ok;"}));
    // Without the second argument, the configuration is written anew and the earlier one kept,
    // even though both have the same bytes.
    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305CFG~1.csv")),
             ReadAll(fx.MeterFolder() + QStringLiteral("/0305CFG.csv")));
    QCOMPARE(Tree(fx.MeterFolder()),
             QStringList({"0305A0.csv", "0305A0~1.csv", "0305CFG.csv", "0305CFG~1.csv"}));
  }

  // When a file is continued, CreateKind reports the time key of its last row and how many rows at
  // the end share that key, so a caller can tell which records are already there.
  void todaysFileContinued_data() {
    QTest::addColumn<ArchiveKind>("kind");
    QTest::addColumn<QByteArray>("rowsBefore");  // after the four header lines
    QTest::addColumn<bool>("sameHeader");
    QTest::addColumn<bool>("continued");
    QTest::addColumn<QDateTime>("lastKey");
    QTest::addColumn<int>("lastCount");
    const QDateTime hour18(QDate(2024, 3, 5), QTime(18, 0), Qt::UTC);
    QTest::newRow("rows go on") << ArchiveKind::Hourly
                                << QByteArray(
                                       "05.03.2024 17:00;1;2;Ok;\r\n05.03.2024 18:00;1;2;Ok;\r\n")
                                << true << true << hour18 << 1;
    // A row without its CR LF was not finished. It is removed and does not count, so the position
    // is that of the 18:00 row before it.
    QTest::newRow("a row cut short goes")
        << ArchiveKind::Hourly << QByteArray("05.03.2024 18:00;1;2;Ok;\r\n05.03.2024 19:0") << true
        << true << hour18 << 1;
    // A file that has only its header is continued too, but there is no last record and the
    // position stays empty.
    QTest::newRow("no rows yet") << ArchiveKind::Hourly << QByteArray() << true << true
                                 << QDateTime() << 0;
    QTest::newRow("entries of one hour")
        << ArchiveKind::EventJournal
        << QByteArray("05.03.2024 18:00:00;a;\r\n05.03.2024 18:00:00;b;\r\n") << true << true
        << hour18 << 2;
    // Another configuration, or rows that are not this program's, start a new file.
    QTest::newRow("other columns")
        << ArchiveKind::Hourly << QByteArray() << false << false << QDateTime() << 0;
    // The time has "18.00" where the format wants "18:00", so the row does not parse and the file
    // is not taken as one to go on with.
    QTest::newRow("a row that is no row")
        << ArchiveKind::Hourly << QByteArray("05.03.2024 18.00;1;2;Ok;\r\n") << true << false
        << QDateTime() << 0;
  }

  void todaysFileContinued() {
    QFETCH(ArchiveKind, kind);
    QFETCH(QByteArray, rowsBefore);
    QFETCH(bool, sameHeader);
    QFETCH(bool, continued);
    QFETCH(QDateTime, lastKey);
    QFETCH(int, lastCount);
    Fixture fx;
    RunTables tables = ExampleMeter();
    // The folder must exist before MakeTree puts the earlier file into it.
    QVERIFY(fx.files.MakeMeterFolder(tables.ModelName, tables.FactoryNumber));
    const QString name = fx.MeterFolder() + u'/' + QStringLiteral("0305") + TextsOf(kind).suffix;
    const QString line4 = IsJournal(kind) ? QStringLiteral("Дата;События;")
                          : sameHeader    ? tables.HeaderRow
                                          : QStringLiteral("Дата;V1;");
    const QByteArray before =
        AnsiLines({"Прибор: ОРБИК-307", "Серийный номер: 00012345", TextsOf(kind).title, line4}) +
        rowsBefore;
    // The earlier file goes through MakeTree as Latin-1 text, which keeps its Windows-1251 bytes
    // as they are.
    QVERIFY(MakeTree(fx.MeterFolder(),
                     {QFileInfo(name).fileName() + u'=' + QString::fromLatin1(before)}));

    RecordPosition position;
    // Passing a position is what asks to continue today's file. Without it, as in
    // sameFileTwiceKeepsTheEarlierOne, a file of the same name is set aside even if its header
    // fits.
    QVERIFY(fx.files.CreateKind(kind, tables, &position));
    tables.RecordTime = QDateTime(QDate(2024, 3, 5), QTime(20, 0), Qt::UTC);
    tables.EntryText = QStringLiteral("c");
    if (IsJournal(kind))
      fx.files.WriteJournalRow(kind, tables);
    else
      fx.files.WriteArchiveRow(kind, tables, NamedFlags);
    fx.files.Close();
    const QByteArray row = IsJournal(kind) ? QByteArray("05.03.2024 20:00:00;c;\r\n")
                                           : QByteArray("05.03.2024 20:00;0;0;Ok;\r\n");
    if (continued) {
      QCOMPARE(position, (RecordPosition{lastKey, lastCount}));
      // Everything up to the last CR LF must survive. In the row cut short this leaves out
      // "05.03.2024 19:0"; in the others it is the whole earlier file.
      const qsizetype whole = before.lastIndexOf("\r\n") + 2;
      QCOMPARE(ReadAll(name), before.left(whole) + row);
      QVERIFY(!QFile::exists(NumberedCopyOf(name)));
    } else {
      // An unset position tells the caller that nothing of the archive is in the new file,
      // although the earlier rows still exist in the numbered copy.
      QVERIFY(!position.IsSet());
      QCOMPARE(ReadAll(NumberedCopyOf(name)), before);
      QVERIFY(ReadAll(name).endsWith(ToAnsi(tables.HeaderRow) + "\r\n" + row));
    }
  }

  void configurationKeptWhenTheSame_data() {
    QTest::addColumn<bool>("same");
    QTest::newRow("the same") << true;
    QTest::newRow("another") << false;
  }

  void configurationKeptWhenTheSame() {
    QFETCH(bool, same);
    Fixture fx;
    RunTables tables = ExampleMeter();
    // The second argument asks to leave an existing configuration alone when its contents would be
    // the same.
    QVERIFY(fx.files.CreateConfiguration(tables, true));
    fx.files.Close();
    const QByteArray first = ReadAll(fx.MeterFolder() + QStringLiteral("/0305CFG.csv"));
    if (!same) tables.ParamNames[0] = QStringLiteral("V9");
    QVERIFY(fx.files.CreateConfiguration(tables, true));
    fx.files.Close();
    // A numbered copy appears only when the contents differ; otherwise repeated runs on one day
    // would pile up equal files.
    QCOMPARE(QFile::exists(fx.MeterFolder() + QStringLiteral("/0305CFG~1.csv")), !same);
    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305CFG.csv")) == first, same);
  }

  void recordKeys_data() {
    QTest::addColumn<ArchiveKind>("kind");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    // The time has an hour, minutes and seconds, so each kind has something to drop: hourly loses
    // the 6 seconds, daily the whole time of day.
    const QDateTime time(QDate(2024, 3, 5), QTime(17, 54, 6), Qt::UTC);
    QTest::newRow("hourly") << ArchiveKind::Hourly << time << "05.03.2024 17:54";
    QTest::newRow("daily") << ArchiveKind::Daily << time << "05.03.2024";
    QTest::newRow("event journal") << ArchiveKind::EventJournal << time << "05.03.2024 17:54:06";
    QTest::newRow("protected journal") << ArchiveKind::ProtectedJournal << time << "05.03.2024";
  }

  void recordKeys() {
    QFETCH(ArchiveKind, kind);
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    // The key of a record is what its row shows, and the row's text gives it back.
    const QDateTime key = RecordKey(kind, time);
    // Key and full time must give the same text. If the key kept a part that the row does not
    // show, a record read from the meter would never equal the key parsed from its row.
    QCOMPARE(FormatRecordTime(kind, key), text);
    QCOMPARE(FormatRecordTime(kind, time), text);
    QCOMPARE(ParseRecordKey(kind, text), std::optional<QDateTime>(key));
    // Parsing is strict: a trailing blank, a missing last character, a date that does not exist
    // and other separators are refused, so a damaged row is not mistaken for a record.
    for (const QString& wrong : {text + u' ', text.left(text.size() - 1),
                                 QStringLiteral("31.02.2024"), QString(text).replace(u'.', u'/')})
      QVERIFY2(!ParseRecordKey(kind, wrong), qPrintable(wrong));
  }

  // The number says nothing about age: a gap is filled first, so a newer copy can have a lower
  // number than an older one.
  void earlierFileGetsTheLowestFreeNumber_data() {
    QTest::addColumn<QStringList>("before");  // in the meter's folder, as TreeWithContents
    QTest::addColumn<QStringList>("after");   // "new" the file that the creation wrote
    QTest::newRow("first copy") << QStringList{"0305A0.csv=a"}
                                << QStringList{"0305A0.csv=new", "0305A0~1.csv=a"};
    QTest::newRow("next number") << QStringList{"0305A0.csv=b", "0305A0~1.csv=a"}
                                 << QStringList{"0305A0.csv=new", "0305A0~1.csv=a",
                                                "0305A0~2.csv=b"};
    // File c is the newer one, yet it becomes "~1" because that number is free.
    QTest::newRow("a gap") << QStringList{"0305A0.csv=c", "0305A0~2.csv=b"}
                           << QStringList{"0305A0.csv=new", "0305A0~1.csv=c", "0305A0~2.csv=b"};
    // A folder occupies a number just as a file does, so the copy moves on to "~2".
    QTest::newRow("a folder of a number")
        << QStringList{"0305A0.csv=b", "0305A0~1.csv/"}
        << QStringList{"0305A0.csv=new", "0305A0~1.csv/", "0305A0~2.csv=b"};
    // There is no 0305A0.csv to set aside, so nothing is renamed. The existing "~1" and the files
    // of another day and kind stay as they are.
    QTest::newRow("copies of another day and kind")
        << QStringList{"0304A0.csv=d", "0305H0.csv=h", "0305A0~1.csv=a"}
        << QStringList{"0304A0.csv=d", "0305A0.csv=new", "0305A0~1.csv=a", "0305H0.csv=h"};
  }
  void earlierFileGetsTheLowestFreeNumber() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    Fixture fx;
    QVERIFY(QDir().mkpath(fx.MeterFolder()));
    QVERIFY(MakeTree(fx.MeterFolder(), before));
    QVERIFY(fx.files.CreateKind(ArchiveKind::Daily, ExampleMeter()));
    fx.files.Close();
    const QString written = QString::fromLatin1(ReadAll(fx.files.FileName()));
    // "new" stands for whatever the creation wrote, read back just before, so this test checks
    // names and earlier contents and leaves the new file's contents to others.
    QCOMPARE(TreeWithContents(fx.MeterFolder()), after.replaceInStrings("=new", u'=' + written));
    QCOMPARE(fx.pane.lines, QStringList());
  }

  void earlierFileThatCannotBeKeptFailsTheCreation() {
    Fixture fx;
    QVERIFY(QDir().mkpath(fx.MeterFolder()));
    QVERIFY(MakeTree(fx.MeterFolder(), {"0305H0.csv=rows of the earlier run"}));
    // The folder refuses changes as long as this object lives, so the earlier file cannot be
    // renamed. Where that cannot be arranged, the test is skipped instead of failing.
    const ReadOnlyFolder readOnly(fx.MeterFolder());
    if (!readOnly.Failure().isEmpty()) QSKIP(qPrintable(readOnly.Failure()));
    QVERIFY(!fx.files.CreateKind(ArchiveKind::Hourly, ExampleMeter()));
    QVERIFY(!fx.files.IsOpen());
    const QString file = QDir::toNativeSeparators(fx.MeterFolder() + "/0305H0.csv");
    QCOMPARE(
        fx.pane.lines,
        QStringList{
            kLogPrefix +
            QStringLiteral("Ошибка \"%1\"создания файла \"%2\"").arg(kAccessDenied).arg(file)});
    // The log line speaks only of creating the file; CreationFailure tells the real step that
    // failed, with both names and the system's text.
    QCOMPARE(fx.files.CreationFailure(),
             QStringLiteral("не удалось сохранить прежний файл \"%1\" как \"%2\": %3")
                 .arg(file, QDir::toNativeSeparators(fx.MeterFolder() + "/0305H0~1.csv"),
                      SystemErrorText(kAccessDenied)));
    // The earlier rows matter more than the new file: when they cannot be set aside, the creation
    // is given up and they stay under their old name.
    QCOMPARE(TreeWithContents(fx.MeterFolder()), QStringList{"0305H0.csv=rows of the earlier run"});
  }

  void fileAfterMidnightGoesToTheNewDay() {
    Fixture fx;
    // One millisecond before midnight; the next creation happens on the following day, within the
    // same run.
    fx.now = QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999));
    QVERIFY(fx.files.CreateConfiguration(ExampleMeter()));
    fx.now = QDateTime(QDate(2024, 3, 6), QTime(0, 0));
    QVERIFY(fx.files.CreateKind(ArchiveKind::Hourly, ExampleMeter()));
    fx.files.Close();
    QVERIFY(QFileInfo::exists(fx.MeterFolder() + QStringLiteral("/0305CFG.csv")));
    // Both the folder and the name prefix come from the clock at the moment the file is created,
    // so 0306 stands in 2024-03-06, never a mixture of the two days.
    QCOMPARE(fx.files.FileName(),
             fx.program + QStringLiteral("Data/2024-03-06/ОРБИК-307/00012345/0306H0.csv"));
    QVERIFY(QFileInfo::exists(fx.files.FileName()));
  }

  void folderThatCannotBeCreated_data() {
    QTest::addColumn<QString>("level");  // a file stands where this folder must go
    // The log text has a blank after the number only for the folder "Data"; the other levels have
    // none, and the comparison is exact.
    QTest::addColumn<QString>("gap");    // between the error number and "создания"
    QTest::newRow("Data") << "Data"
                          << " ";
    QTest::newRow("day") << "Data/2024-03-05"
                         << "";
    QTest::newRow("model") << "Data/2024-03-05/ОРБИК-307"
                           << "";
    QTest::newRow("factory number") << "Data/2024-03-05/ОРБИК-307/00012345"
                                    << "";
  }
  void folderThatCannotBeCreated() {
    QFETCH(QString, level);
    QFETCH(QString, gap);
    Fixture fx;
    const QString blocked = fx.program + level;
    QVERIFY(QDir().mkpath(QFileInfo(blocked).path()));
    // An ordinary file takes the folder's name. Making the folder then fails with "already
    // exists", which does not depend on the rights of the user who runs the test.
    QFile blocker(blocked);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QCOMPARE(fx.files.MakeMeterFolder(QStringLiteral("ОРБИК-307"), QStringLiteral("00012345")),
             std::nullopt);
    // CreateConfiguration makes the folder itself and so meets the same obstacle, which is why the
    // message is expected twice below, once for each attempt.
    QVERIFY(!fx.files.CreateConfiguration(ExampleMeter()));
    QVERIFY(!fx.files.IsOpen());
    const QString message = kLogPrefix + QStringLiteral("Ошибка \"%1\"%2создания папки \"%3\"")
                                             .arg(kAlreadyExists)
                                             .arg(gap, QDir::toNativeSeparators(blocked));
    QCOMPARE(fx.pane.lines, QStringList({message, message}));
    // The log's file must hold the same lines as the pane, in the code page.
    QCOMPARE(ReadAll(fx.log.FileName(fx.now)), AnsiLines({message, message}));
    QCOMPARE(fx.files.CreationFailure(),
             QStringLiteral("не удалось создать папку \"%1\": %2")
                 .arg(QDir::toNativeSeparators(blocked), SystemErrorText(kAlreadyExists)));
  }

  void fileThatCannotBeCreated() {
    Fixture fx;
    RunTables tables = ExampleMeter();
    QVERIFY(fx.files.CreateConfiguration(tables));
    // A folder where the hourly file must go fails the creation, whoever runs the program.
    QVERIFY(QDir().mkpath(fx.MeterFolder() + QStringLiteral("/0305H0.csv")));
    QVERIFY(!fx.files.CreateKind(ArchiveKind::Hourly, tables));
    QVERIFY(!fx.files.IsOpen());  // creating a file closes the one before it
    QCOMPARE(
        fx.pane.lines,
        QStringList({kLogPrefix + QStringLiteral("Ошибка \"%1\"создания файла \"%2\"")
                                      .arg(kIsAFolder)
                                      .arg(QDir::toNativeSeparators(
                                          fx.MeterFolder() + QStringLiteral("/0305H0.csv")))}));
    // The configuration has two meter lines, a title, the column titles and three slots, 7 lines
    // in all. It must be complete although the failed creation was what closed it.
    QCOMPARE(ReadAll(fx.MeterFolder() + QStringLiteral("/0305CFG.csv")).count("\r\n"), 7);
    QCOMPARE(fx.files.CreationFailure(),
             QStringLiteral("не удалось создать файл \"%1\": %2")
                 .arg(QDir::toNativeSeparators(fx.MeterFolder() + QStringLiteral("/0305H0.csv")),
                      SystemErrorText(kIsAFolder)));
  }

  void failedWriteThrowsAndCloses() {
#ifdef _WIN32
    QSKIP("needs a device that is always full");
#else
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full");
    Fixture fx;
    QVERIFY(QDir().mkpath(fx.MeterFolder()));
    // Opening this link works, but each write to it fails with "no space left", so the failure
    // comes from writing and not from creating.
    QVERIFY(
        QFile::link(QStringLiteral("/dev/full"), fx.MeterFolder() + QStringLiteral("/0305H0.csv")));
    try {
      // The header lines already fail to be written, so no row is needed. A failed write throws,
      // unlike a failed creation, which returns false.
      fx.files.CreateKind(ArchiveKind::Hourly, ExampleMeter());
      QFAIL("a write to a full disk went unnoticed");
    } catch (const InputOutputError& error) {
      QVERIFY2(error.Message().startsWith(QStringLiteral("Ошибка ввода/вывода")),
               qPrintable(error.Message()));
      // The message names the path the program used, not the device behind the link.
      QVERIFY(error.Message().contains(fx.MeterFolder() + QStringLiteral("/0305H0.csv")));
    }
    QVERIFY(!fx.files.IsOpen());
#endif
  }

  // The two rows fail with different system errors, EFBIG and ENOSPC, but must leave the same kind
  // of file behind.
  void fullDiskLeavesOnlyWholeRows_data() {
    QTest::addColumn<bool>("smallDisk");  // else a limit on the size of files
    QTest::addColumn<int>("error");
    QTest::newRow("file size limit") << false << int(EFBIG);
    QTest::newRow("full disk") << true << int(ENOSPC);
  }
  void fullDiskLeavesOnlyWholeRows() {
    QFETCH(bool, smallDisk);
    QFETCH(int, error);
    Fixture fx;
    // Room for one page in the hourly file: its header and some rows, the last one cut.
    const int room = PageSize();
    QVERIFY(QDir().mkpath(fx.program + QStringLiteral("Data")));
    // Only one of the two is set, and it acts until the end of the test. Being declared after the
    // fixture, they are undone first, so the temporary folder can be removed without a limit or a
    // disk in the way.
    std::optional<SmallDisk> disk;
    std::optional<FileSizeLimit> limit;
    const QString fault = smallDisk
                              ? disk.emplace(fx.program + QStringLiteral("Data"), room).Failure()
                              : limit.emplace(room).Failure();
    if (!fault.isEmpty()) QSKIP(qPrintable(fault));

    RunTables tables = ExampleMeter();
    // With all slots filled a row is hundreds of bytes long, so the page runs full after a few
    // rows and the end falls inside one.
    tables.ParamKinds.fill(kVolume);
    tables.ParamValues.fill(55.3f);
    QVERIFY(fx.files.CreateKind(ArchiveKind::Hourly, tables));
    // The header is taken from the file as it is, since this test is about the rows. It still has
    // the three columns of the example, as tables.HeaderRow was not made anew.
    QByteArray expected = ReadAll(fx.files.FileName());
    try {
      // The 1440 hours are only an upper bound that keeps the loop from running forever when
      // nothing fails.
      for (int hour = 0; hour < 24 * 60; ++hour) {
        tables.RecordTime = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC).addSecs(hour * 3600);
        const QByteArray row = ToAnsi(ArchiveRow(ArchiveKind::Hourly, tables, NamedFlags)) + "\r\n";
        fx.files.WriteArchiveRow(ArchiveKind::Hourly, tables, NamedFlags);
        // The row is added only after its write has returned. The row that throws is therefore not
        // expected, even if part of it reached the disk.
        expected += row;
      }
      QFAIL("the file never filled");
    } catch (const InputOutputError& failure) {
      QCOMPARE(failure.Message(),
               QStringLiteral("Ошибка ввода/вывода: файл \"%1\" (%2)")
                   .arg(QDir::toNativeSeparators(fx.files.FileName()), SystemErrorText(error)));
    }
    QVERIFY(!fx.files.IsOpen());
    // The part of the cut row must have been taken away again, so that the file ends with a whole
    // line and can be continued later.
    QCOMPARE(ReadAll(fx.files.FileName()), expected);
    // Guards against a failure that comes too early: the whole rows must reach to within 1000
    // bytes of the limit, about one row.
    QVERIFY2(expected.size() > room - 1000, qPrintable(QString::number(expected.size())));
  }

  void failedCloseEndsLikeAFailedWrite() {
#ifdef _WIN32
    QSKIP("no close that fails on demand");
#else
    Fixture fx;
    QVERIFY(fx.files.CreateKind(ArchiveKind::Hourly, ExampleMeter()));
    // The file object does not know that its descriptor is gone, so its own close gets EBADF. This
    // stands in for a disk that reports a write error only on closing.
    if (!CloseBehindTheOwnersBack(fx.files.FileName())) QSKIP("no list of the descriptors");
    try {
      fx.files.Close();
      QFAIL("a failed close went unnoticed");
    } catch (const InputOutputError& failure) {
      QCOMPARE(failure.Message(),
               QStringLiteral("Ошибка ввода/вывода: файл \"%1\" (%2)")
                   .arg(QDir::toNativeSeparators(fx.files.FileName()), SystemErrorText(EBADF)));
    }
    // The object counts as closed even after the failure; otherwise each later Close would throw
    // again.
    QVERIFY(!fx.files.IsOpen());
    fx.files.Close();  // nothing left to close: no second failure
#endif
  }

  // A meter's text must give exactly one folder name that is valid on Windows as well, whatever
  // the system the test runs on. Characters are replaced one for one by "_", and a reserved name
  // gets a "_" in front.
  void safeFolderNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("factory number") << "00012345"
                                    << "00012345";
    QTest::newRow("model") << "ОРБИК-307"
                           << "ОРБИК-307";
    QTest::newRow("unknown model") << "ID = 17"
                                   << "ID = 17";
    // Leading blanks and inner dots are harmless and stay; only dots and blanks at the end are
    // replaced, because Windows drops them from a name.
    QTest::newRow("inner dots and blanks") << " a. b.c"
                                           << " a. b.c";
    // An empty text still needs a folder of its own; without a name, the path would end at the
    // model's folder.
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow(".") << "."
                       << "_";
    QTest::newRow("..") << ".."
                        << "__";
    QTest::newRow("trailing dot and blank") << "1234. "
                                            << "1234__";
    // With the slashes gone, the dots are just part of a longer name and no longer lead upwards,
    // so they can stay.
    QTest::newRow("up and away") << "../../x"
                                 << ".._.._x";
    QTest::newRow("slash") << "12/34"
                           << "12_34";
    QTest::newRow("backslash") << "..\\..\\x"
                               << ".._.._x";
    // The literal is split because \0 followed by 34 would be read as one octal escape, \034.
    QTest::newRow("NUL") << QString::fromLatin1(
                                "12\0"
                                "34",
                                5)
                         << "12_34";
    QTest::newRow("controls") << "\t1\r\n\x7F"
                              << "_1___";
    // Windows-1251 has no character for byte 98, so whatever AnsiChar makes of it is replaced like
    // a control character.
    QTest::newRow("byte 98") << QString(AnsiChar(0x98)) + u'1' << "_1";
    QTest::newRow("drive") << "C:12"
                           << "C_12";
    QTest::newRow("windows forbids") << "<>\"|?*"
                                     << "______";
    // Windows reserves the names of devices in any case and with any extension, hence the rows
    // with "nul.txt" and with a blank before the dot.
    QTest::newRow("CON") << "CON"
                         << "_CON";
    QTest::newRow("nul.txt") << "nul.txt"
                             << "_nul.txt";
    QTest::newRow("com1 blank") << "com1 .x"
                                << "_com1 .x";
    QTest::newRow("LPT9") << "LPT9"
                          << "_LPT9";
    QTest::newRow("COM0") << "COM0"
                          << "_COM0";
    QTest::newRow("lpt0.csv") << "lpt0.csv"
                              << "_lpt0.csv";
    // Windows takes the superscripts ¹, ² and ³ as digits in the names of ports, so these are
    // reserved as well.
    QTest::newRow("COM superscript") << "COM¹"
                                     << "_COM¹";
    QTest::newRow("LPT superscript") << "lpt³.x"
                                     << "_lpt³.x";
    QTest::newRow("CONIN$") << "CONIN$"
                            << "_CONIN$";
    QTest::newRow("conout$ blank") << "conout$ .a"
                                   << "_conout$ .a";
    // Only a single digit makes a port name, and CONIN is reserved only with its "$". The last
    // three rows must come through unchanged, so that ordinary names are not altered.
    QTest::newRow("COM10") << "COM10"
                           << "COM10";
    QTest::newRow("CONIN") << "CONIN"
                           << "CONIN";
    QTest::newRow("CONSOLE") << "CONSOLE"
                             << "CONSOLE";
  }
  void safeFolderNames() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(SafeFolderName(text), name);
  }

  void meterTextsStayInsideTheMeterFolder_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("factoryNumber");
    QTest::addColumn<QString>("folder");  // under Data/2024-03-05
    QTest::newRow("..") << "ОРБИК-307"
                        << ".."
                        << "ОРБИК-307/__";
    // In "../../.." the slashes become "_" and the last two dots, being at the end, do too:
    // ".._..___".
    QTest::newRow("up twice") << ".."
                              << "../../.."
                              << "__/.._..___";
    QTest::newRow("absolute") << "/"
                              << "/etc"
                              << "_/_etc";
    // The length 8 counts the NUL and the three characters after it. NUL, slash and both final
    // dots each become "_", which gives the four at the end.
    QTest::newRow("NUL") << "ОРБИК-307"
                         << QString::fromLatin1(
                                "0001\0"
                                "/..",
                                8)
                         << "ОРБИК-307/0001____";
    QTest::newRow("colon") << "ОРБИК-307"
                           << "C:..\\x"
                           << "ОРБИК-307/C_.._x";
  }
  void meterTextsStayInsideTheMeterFolder() {
    QFETCH(QString, model);
    QFETCH(QString, factoryNumber);
    QFETCH(QString, folder);
    Fixture fx;
    RunTables tables = ExampleMeter();
    tables.ModelName = model;
    tables.FactoryNumber = factoryNumber;
    QVERIFY(fx.files.CreateKind(ArchiveKind::Hourly, tables));
    fx.files.Close();
    const QString day = fx.program + QStringLiteral("Data/2024-03-05/");
    QCOMPARE(fx.files.FileName(), day + folder + QStringLiteral("/0305H0.csv"));
    // Listing the whole program folder shows that the model and the factory number make exactly
    // one level each and that nothing was created beside them.
    QCOMPARE(
        Tree(fx.program),
        QStringList({"Data", "Data/2024-03-05", "Data/2024-03-05/" + folder.section(u'/', 0, 0),
                     "Data/2024-03-05/" + folder, "Data/2024-03-05/" + folder + "/0305H0.csv"}));
    // Inside the file the texts are the meter's, each on its line.
    QVERIFY(ReadAll(fx.files.FileName())
                .startsWith(AnsiLines({"Прибор: " + OneLineText(model),
                                       "Серийный номер: " + OneLineText(factoryNumber)})));
  }
};

QTEST_GUILESS_MAIN(TestOutputFiles)
#include "tst_output_files.moc"
