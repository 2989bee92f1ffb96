// The operator's locale settings: the time separator that the log and the rows take from a long
// time format, and the order of texts in the window's lists.
#include <QtTest>

#include "app/KindTexts.h"
#include "modbus/LocaleFormats.h"

using namespace orbik;

// Checks the separator found in a time format, the text of a record's time, and the order of
// sorted texts. Record times are formatted under the default QLocale, which is state shared by the
// whole process. The class therefore sets Russian before the first test and restores it after each
// data row, so that a row which switches the locale cannot affect the ones that run later.
class TestLocaleFormats : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  // Qt Test calls cleanup() after every row, a failed one included, so the locale set by
  // rowTimesUnderTheOperatorsLocale() does not reach the sorting rows.
  void cleanup() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

  // Long time formats as the locales give them, and formats made to reach the edges.
  void timeSeparatorOfAFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");
    QTest::newRow("ru_RU") << "HH:mm:ss"
                           << ":";
    QTest::newRow("de_DE") << "HH:mm:ss"
                           << ":";
    QTest::newRow("en_US") << "h:mm:ss AP t"
                           << ":";
    QTest::newRow("fr_CA") << "HH 'h' mm 'min' ss 's' t"
                           << ":";
    QTest::newRow("ja_JP") << "H時mm分ss秒 t"
                           << ":";
    QTest::newRow("fi_FI") << "H.mm.ss"
                           << ".";
    // The h and the colon inside the quotes do not count: the hours field is the H, and the dot
    // after it is the separator.
    QTest::newRow("quoted text before the hours") << "'at h:' H.mm"
                                                  << ".";
    QTest::newRow("separator only in quoted text") << "HH'.'mm"
                                                   << ":";
    QTest::newRow("doubled quote") << "HH''mm"
                                   << ":";
    QTest::newRow("quote inside quoted text") << "HH 'o''clock.' mm"
                                              << ":";
    // A dot stands here too, but it does not follow an hours field, so the default colon is
    // expected.
    QTest::newRow("no hours") << "mm.ss"
                              << ":";
    QTest::newRow("empty") << ""
                           << ":";
  }
  void timeSeparatorOfAFormat() {
    QFETCH(QString, format);
    QFETCH(QString, separator);
    QCOMPARE(TimeSeparatorOf(format), separator);
  }

  // The rows' times follow the operator's locale with one separator character.
  void rowTimesUnderTheOperatorsLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("time");
    const auto row = [](const char* name, const QLocale& locale, const char* time) {
      QTest::newRow(name) << locale << QString::fromUtf8(time);
    };
    // Only the time takes the locale's separator; the date keeps its dotted day, month and year in
    // each row.
    row("ru_RU", QLocale(QLocale::Russian, QLocale::Russia), "05.03.2024 17:00:09");
    row("fr_CA", QLocale(QLocale::French, QLocale::Canada), "05.03.2024 17:00:09");
    row("ja_JP", QLocale(QLocale::Japanese, QLocale::Japan), "05.03.2024 17:00:09");
    row("fi_FI", QLocale(QLocale::Finnish, QLocale::Finland), "05.03.2024 17.00.09");
  }
  void rowTimesUnderTheOperatorsLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, time);
    QLocale::setDefault(locale);
    QCOMPARE(FormatRecordTime(ArchiveKind::EventJournal,
                              QDateTime(QDate(2024, 3, 5), QTime(17, 0, 9), Qt::UTC)),
             time);
  }

  void textsInTheOperatorsOrder_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("sorted");
    // By code point Ё (U+0401) would come before Д and Е; here it has to stand directly after its
    // Е twin.
    QTest::newRow("Ё among Е") << QStringList{"Ячейка", "Ёлка", "Дом", "Елка"}
                               << QStringList{"Дом", "Елка", "Ёлка", "Ячейка"};
    QTest::newRow("case ignored, equal texts keep their order")
        << QStringList{"склад", "Абонент", "СКЛАД", "Склад", "абонент 2"}
        << QStringList{"Абонент", "абонент 2", "склад", "СКЛАД", "Склад"};
    // Digits compare as characters, not as numbers: 1 comes before 2, so COM10 precedes COM2.
    QTest::newRow("ports") << QStringList{"COM2", "COM10", "com1"}
                           << QStringList{"com1", "COM10", "COM2"};
  }
  void textsInTheOperatorsOrder() {
    QFETCH(QStringList, texts);
    QFETCH(QStringList, sorted);
    SortAsOperator(texts);
    QCOMPARE(texts, sorted);
  }
};

QTEST_GUILESS_MAIN(TestLocaleFormats)
#include "tst_locale_formats.moc"
