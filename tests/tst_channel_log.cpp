// Result code texts and the channel log's file and pane.
#include <locale.h>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/Common_Def.h"
#include "modbus/RunErrors.h"
#include "tests/support/FileFaults.h"

using namespace orbik;

namespace {

// The data tables carry these values as int columns, and the cases switch on them to set up the
// matching obstacle.
enum Fault { FolderAtFile, FileAtFolder, ReadOnlyProgram };
enum TakenAway { FileDeleted, FileReplaced, FolderDeleted };

// Applies the log's calls to a plain list, so a case can compare what a pane would show. The three
// calls that change the last line need at least one line in the list.
class RecordingPane : public LogPane {
 public:
  QStringList lines;
  void AddLine(const QString& line) override { lines.append(line); }
  void ReplaceLastLine(const QString& line) override { lines.last() = line; }
  void DeleteLastLine() override { lines.removeLast(); }
  void AppendToLastLine(const QString& text) override { lines.last() += text; }
};

// A file that cannot be opened gives a marker instead of empty bytes, so a comparison tells a
// missing file from an empty one.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class TestChannelLog : public QObject {
  Q_OBJECT

 private slots:
  void resultTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("ok") << 0 << "OK";
    QTest::newRow("1") << 1 << "Ответ - неверный параметр";
    QTest::newRow("31") << 31 << "Ответ - неверная команда";
    QTest::newRow("37") << 37 << "Ответ - доступ закрыт";
    QTest::newRow("-1") << -1 << "Нет ответа";
    QTest::newRow("-14") << -14 << "Переполнение буфера приема";
    QTest::newRow("-100") << -100 << "Неизвестный тип прибора";
    // A meter's refusal without a text of its own names its exception code, never a system
    // message of the same number.
    QTest::newRow("exception 5") << 35 << "Ответ - исключение 5";
    QTest::newRow("exception 8") << 38 << "Ответ - исключение 8";
    QTest::newRow("exception 10") << 40 << "Ответ - исключение 10";
    // A refusal's code is 30 plus the exception number, so 255, the largest value of a byte, gives
    // 285. The next code, 286, is no refusal and is expected in the table of system messages
    // below.
    QTest::newRow("exception 255") << 285 << "Ответ - исключение 255";
  }
  void resultTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(ResultText(code), text);
  }

  // These codes have no text of their own, so the text is made from the number and the system's
  // message for it. For a wrapped system error the number shown is the plain errno, not the code
  // that carries it.
  void defaultTextCarriesTheSystemMessage_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("number");  // the number the text shows
    QTest::newRow("-12") << -12 << -12;
    QTest::newRow("-333") << -333 << -333;
    QTest::newRow("286") << 286 << 286;
    QTest::newRow("system error") << SystemErrorCode(EACCES) << int(EACCES);
    // System error numbers that are also table codes or refusals keep the system's message.
    QTest::newRow("system error 1") << SystemErrorCode(EPERM) << int(EPERM);
    QTest::newRow("system error 32") << SystemErrorCode(EPIPE) << int(EPIPE);
    QTest::newRow("system error 40") << SystemErrorCode(ELOOP) << int(ELOOP);
  }
  void defaultTextCarriesTheSystemMessage() {
    QFETCH(int, code);
    QFETCH(int, number);
    // The expected text is built from the system's own message, so the case holds in whatever
    // language the system answers.
    const QString system = SystemErrorText(number);
    QCOMPARE(ResultText(code), QStringLiteral("ошибка %1 (%2)").arg(number).arg(system));
    // The message is put between brackets, so a full stop, blank or line end from the system must
    // already be cut off.
    QVERIFY(!system.endsWith(u'.') && !system.endsWith(u' ') && !system.endsWith(u'\n'));
  }

  void systemErrorNumberGetsTheSystemsText() {
    const ResultCode code = SystemErrorCode(EACCES);
    QVERIFY(IsSystemError(code) && !IsRefusal(code));
    QCOMPARE(SystemErrorNumber(code), int(EACCES));
    QVERIFY(!SystemErrorText(EACCES).isEmpty());
    QVERIFY(ResultText(code).startsWith(QStringLiteral("ошибка %1 (").arg(EACCES)));
    QVERIFY(ResultText(code).endsWith(u')'));
    // EACCES is 13 on Linux, so a text longer than the one with empty brackets shows that a
    // message was filled in.
    QVERIFY(ResultText(code).size() > QStringLiteral("ошибка 13 ()").size());
  }

  // Whether the system has a message for a number does not depend on the language; the message
  // itself is in the user's language. glibc speaks Russian under LANGUAGE=ru (the tests' locale
  // is C.UTF-8) and under the ru_RU.UTF-8 locale where the system has it.
  void systemMessagesInTheUsersLanguage_data() {
    QTest::addColumn<QByteArray>("locale");  // for setlocale; empty: the tests' own
    QTest::addColumn<QByteArray>("language");
    QTest::newRow("LANGUAGE=ru") << QByteArray() << QByteArray("ru");
    QTest::newRow("ru_RU.UTF-8") << QByteArray("ru_RU.UTF-8") << QByteArray();
  }
  void systemMessagesInTheUsersLanguage() {
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, language);
    // Taken before anything is changed: if the text is still the same afterwards, the system has
    // no translation and the case is skipped.
    const QString untranslated = SystemErrorText(EACCES);
    // Copied into a QByteArray because a later setlocale call may overwrite the string that this
    // one points to.
    const QByteArray oldLocale = setlocale(LC_ALL, nullptr);
    const bool hadLanguage = qEnvironmentVariableIsSet("LANGUAGE");
    const QByteArray oldLanguage = qgetenv("LANGUAGE");
    // QSKIP and a failed QCOMPARE both return early, so the guard puts the locale and LANGUAGE
    // back on every way out. A variable that was not set before is removed rather than left empty.
    const auto restore = qScopeGuard([&] {
      setlocale(LC_ALL, oldLocale.constData());
      if (hadLanguage)
        qputenv("LANGUAGE", oldLanguage);
      else
        qunsetenv("LANGUAGE");
    });
    if (!locale.isEmpty() && !setlocale(LC_ALL, locale.constData()))
      QSKIP("the system has no such locale");
    // In the second row the value is empty, which keeps an inherited LANGUAGE from overriding the
    // ru_RU locale.
    qputenv("LANGUAGE", language);
    if (SystemErrorText(EACCES) == untranslated) QSKIP("the system gives no Russian messages");
    QCOMPARE(SystemErrorText(EACCES), QStringLiteral("Отказано в доступе"));
    QCOMPARE(ResultText(EACCES), QStringLiteral("ошибка 13 (Отказано в доступе)"));
    // For unknown numbers glibc gives a translated "unknown error" text. The brackets must stay
    // empty here too, so recognising such a text cannot rest on its English wording.
    for (const int code : {-88, -28, -12, -333, 1000})
      QCOMPARE(ResultText(code), QStringLiteral("ошибка %1 ()").arg(code));
  }

  void fileBytesAndPaneLines() {
    QTemporaryDir dir;
    // The log's clock reads this variable by reference, so assigning a new value below moves the
    // log to another time or day.
    QDateTime now(QDate(2017, 3, 1), QTime(12, 0, 1, 250));
    ChannelLog log(dir.path() + u'/', [&now] { return now; });
    RecordingPane pane;

    log.Write(QStringLiteral("Без панели"));  // no pane yet: the file alone
    log.SetPane(&pane);
    // In the file each "\r" becomes "\r\n" and an "\n" after it stays, which gives "AT\r\n\nOK".
    // The pane gets a new line at each "\r", so its second line begins with "\n". Only the first
    // line of a message carries the time.
    log.Write(QStringLiteral("AT\r\nOK"));
    // An empty message and the separator of equals signs are written without a time. The same
    // signs after a leading blank make an ordinary message with one.
    log.Write(QString());
    log.Write(QStringLiteral("======="));
    log.Write(QStringLiteral(" === не разделитель"));
    // The closing "\r" opens one more line, which stays empty in both the file and the pane.
    log.Write(QStringLiteral("а\rб\r"));

    const QString file = dir.path() + QStringLiteral("/Protocols/2017-03-01.log");
    const QByteArray expected =
        ToAnsi(QStringLiteral("12:00:01.250: Без панели\r\n"
                              "12:00:01.250: AT\r\n\nOK\r\n"
                              "\r\n"
                              "=======\r\n"
                              "12:00:01.250:  === не разделитель\r\n"
                              "12:00:01.250: а\r\nб\r\n\r\n"));
    QCOMPARE(ReadAll(file), expected);
    // The message written before SetPane is missing here: the pane does not get earlier lines
    // afterwards.
    QCOMPARE(pane.lines, QStringList({"12:00:01.250: AT", "\nOK", "",
                                      "=======", "12:00:01.250:  === не разделитель",
                                      "12:00:01.250: а", "б", ""}));
    QVERIFY(expected.contains("\xC1\xE5\xE7"));  // "Без" in Windows-1251

    // The first message after midnight goes to a file named by the new date, and the file of the
    // day before must keep its bytes.
    now = QDateTime(QDate(2017, 3, 2), QTime(0, 0, 0, 5));
    log.Write(QStringLiteral("новый день"));
    QCOMPARE(ReadAll(dir.path() + QStringLiteral("/Protocols/2017-03-02.log")),
             ToAnsi(QStringLiteral("00:00:00.005: новый день\r\n")));
    QCOMPARE(ReadAll(file), expected);
  }

  // Told to, the log names the program's folder once a day, at the head of the day's file: not
  // in a file that the day's first start finds already begun.
  void folderNamedAtTheHeadOfEachDaysFile() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QDateTime now(QDate(2017, 3, 1), QTime(8, 0, 0, 7));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("Protocols")));
    QFile begun(folder + QStringLiteral("Protocols/2017-03-01.log"));
    // Stands for an earlier start on the same day: the log must append to this file and must not
    // put the folder's name into its middle.
    QVERIFY(begun.open(QIODevice::WriteOnly) && begun.write("earlier\r\n") > 0);
    begun.close();
    ChannelLog log(folder, [&now] { return now; });
    log.NameFolderInEachDay();
    RecordingPane pane;
    log.SetPane(&pane);

    log.Write(QStringLiteral("первый"));
    QCOMPARE(ReadAll(begun.fileName()),
             ToAnsi(QStringLiteral("earlier\r\n08:00:00.007: первый\r\n")));

    now = QDateTime(QDate(2017, 3, 2), QTime(0, 0, 1, 0));
    // The folder's line comes before the day's first message even when that is a separator, and it
    // has a time of its own.
    log.Write(QStringLiteral("==="));
    log.Write(QStringLiteral("второй"));
    const QString named =
        QStringLiteral("00:00:01.000: Папка программы: ") + QDir::toNativeSeparators(folder);
    QCOMPARE(ReadAll(folder + QStringLiteral("Protocols/2017-03-02.log")),
             ToAnsi(named + QStringLiteral("\r\n===\r\n00:00:01.000: второй\r\n")));
    QCOMPARE(pane.lines,
             QStringList({"08:00:00.007: первый", named, "===", "00:00:01.000: второй"}));
  }

  // The day's file stays open between messages: one that someone took away is made again, and one
  // put in its place is written to, as when every message opened the file by its name.
  void daysFileTakenAwayBetweenMessages_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QByteArray>("left");  // what the file under the day's name then holds
    QTest::newRow("file deleted") << int(FileDeleted) << QByteArray();
    QTest::newRow("file renamed, another in its place")
        << int(FileReplaced) << QByteArray("new\r\n");
    QTest::newRow("folder deleted") << int(FolderDeleted) << QByteArray();
  }
  void daysFileTakenAwayBetweenMessages() {
    QFETCH(int, change);
    QFETCH(QByteArray, left);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QDateTime now(QDate(2017, 3, 1), QTime(9, 0));
    ChannelLog log(folder, [&now] { return now; });
    log.NameFolderInEachDay();
    log.Write(QStringLiteral("первый"));
    const QString file = log.FileName(now);
    switch (change) {
      case FileDeleted:
        QVERIFY(QFile::remove(file));
        break;
      case FileReplaced: {
        // On Linux an open file follows its renaming, so a log that kept writing to its open file
        // would add to the ".old" one. It has to notice that the name now belongs to another file.
        QVERIFY(QFile::rename(file, file + QStringLiteral(".old")));
        QFile other(file);
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write(left) == left.size());
        break;
      }
      case FolderDeleted:
        QVERIFY(QDir(folder + QStringLiteral("Protocols")).removeRecursively());
        break;
    }
    log.Write(QStringLiteral("второй"));
    const QString second = QStringLiteral("09:00:00.000: второй\r\n");
    const QString named = QStringLiteral("09:00:00.000: Папка программы: ") +
                          QDir::toNativeSeparators(folder) + QStringLiteral("\r\n");
    // A file made again counts as new and starts with the folder's name. The replacement already
    // has content, so it gets the message alone.
    QCOMPARE(ReadAll(file), left.isEmpty() ? ToAnsi(named + second) : left + ToAnsi(second));
  }

  void unwritableLogRaisesWithItsCauseAndTouchesNothing_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");  // %1 the path that failed, %2 the system's reason
    QTest::addColumn<int>("error");
    const QString file = QStringLiteral("Ошибка ввода/вывода: файл протокола \"%1\" (%2)");
    const QString folder =
        QStringLiteral("Ошибка ввода/вывода: не удалось создать папку протоколов \"%1\" (%2)");
    // The expected reasons are what the system reports for each obstacle: EISDIR for opening a
    // folder to write, EEXIST for making a folder where a file stands, EACCES for making one
    // without permission.
    QTest::newRow("a folder where the day's file goes") << int(FolderAtFile) << file << int(EISDIR);
    QTest::newRow("a file where the log folder goes") << int(FileAtFolder) << folder << int(EEXIST);
    QTest::newRow("read-only program folder") << int(ReadOnlyProgram) << folder << int(EACCES);
  }
  void unwritableLogRaisesWithItsCauseAndTouchesNothing() {
    QFETCH(int, fault);
    QFETCH(QString, message);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QDateTime now(QDate(2017, 3, 1), QTime(9, 0));
    ChannelLog log(dir.path() + u'/', [&now] { return now; });
    RecordingPane pane;
    log.SetPane(&pane);
    const QString folder = dir.path() + QStringLiteral("/Protocols");
    QString failing = folder;
    // Declared after `dir` and so destroyed before it, while the temporary folder still exists.
    std::optional<ReadOnlyFolder> readOnly;
    switch (fault) {
      case FolderAtFile:
        failing = log.FileName(now);
        QVERIFY(QDir().mkpath(failing));
        break;
      case FileAtFolder:
        // The unnamed QFile creates an empty file and closes it at the end of the statement.
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        break;
      case ReadOnlyProgram:
        if (!readOnly.emplace(dir.path()).Failure().isEmpty())
          QSKIP(qPrintable(readOnly->Failure()));
        break;
    }
    try {
      log.Write(QStringLiteral("строка"));
      QFAIL("the log was not written, and nobody was told");
    } catch (const InputOutputError& failure) {
      QCOMPARE(failure.Message(),
               message.arg(QDir::toNativeSeparators(failing), SystemErrorText(error)));
    }
    // A message that did not reach the file must not appear in the pane either, so the file has to
    // be written first.
    QVERIFY(pane.lines.isEmpty());
  }

  // Covers all 256 values, among them 0x98, to which Windows-1251 assigns no character and which
  // still has to come back unchanged.
  void ansiRoundTripsEveryByte() {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    QCOMPARE(ToAnsi(FromAnsi(all)), all);
    // The last character, U+4E00, has no place in the code page and becomes a question mark.
    QCOMPARE(ToAnsi(QStringLiteral("Ёё№€\u4e00")), QByteArray("\xA8\xB8\xB9\x88?"));
  }
};

QTEST_GUILESS_MAIN(TestChannelLog)
#include "tst_channel_log.moc"
