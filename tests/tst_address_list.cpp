// The address field turned into the run's address list, with the five messages of a bad text.
#include <QtTest>

#include "app/AddressList.h"
#include "tests/support/RecordedMessages.h"

using namespace orbik;

namespace {

using Addresses = QList<int>;

// Both ends are included: Range(1, 200) gives 200 numbers, the longest list that the table
// accepts.
Addresses Range(int first, int last) {
  Addresses list;
  for (int a = first; a <= last; ++a) list.append(a);
  return list;
}

}  // namespace

class TestAddressList : public QObject {
  Q_OBJECT

 private slots:
  // An empty error column means that the text is accepted, even when the list is empty, as in the
  // row "empty field". In a row with an error the addresses column is not compared.
  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Addresses>("addresses");
    QTest::addColumn<QString>("error");
    const QString tooLarge = "Адрес не может быть больше 250";
    const QString notGreater = "Адрес после \"-\" должен быть больше";
    const QString noneAfterHyphen = "Нет допустимого адреса после \"-\"";
    const QString badCharacter = "Допустимы символы \",\" и \"-\"";
    const QString none = "Нет допустимых адресов";
    QTest::newRow("list and range")
        << "1 3 6-11 18" << Addresses{1, 3, 6, 7, 8, 9, 10, 11, 18} << "";
    QTest::newRow("commas") << "5, 7,9" << Addresses{5, 7, 9} << "";
    QTest::newRow("duplicates kept") << "3 3" << Addresses{3, 3} << "";
    QTest::newRow("250") << "250" << Addresses{250} << "";
    QTest::newRow("251") << "251" << Addresses{} << tooLarge;
    // This range is also longer than 200 addresses, but the message about the value 251 wins over
    // the one about the count.
    QTest::newRow("range to 251") << "1-251" << Addresses{} << tooLarge;
    QTest::newRow("range from 251") << "251-252" << Addresses{} << tooLarge;
    // The end of a range must be strictly greater than its start, so equal ends are refused like
    // reversed ones.
    QTest::newRow("7-7") << "7-7" << Addresses{} << notGreater;
    QTest::newRow("9-3") << "9-3" << Addresses{} << notGreater;
    QTest::newRow("4-") << "4-" << Addresses{} << noneAfterHyphen;
    // No digit follows the hyphen, so the missing end is reported. In "4-x5" below a number does
    // follow, and the message is about the stray character instead.
    QTest::newRow("4- x") << "4- x" << Addresses{} << noneAfterHyphen;
    QTest::newRow("abc") << "abc" << Addresses{} << none;
    QTest::newRow("12 abc") << "12 abc" << Addresses{} << badCharacter;
    QTest::newRow("zero") << "0" << Addresses{0} << "";
    // A number is every digit of its run: a long one is too large, never split in two.
    QTest::newRow("four digits") << "1234" << Addresses{} << tooLarge;
    QTest::newRow("1000: never 100 and the broadcast 0") << "1000" << Addresses{} << tooLarge;
    QTest::newRow("2500") << "2500" << Addresses{} << tooLarge;
    QTest::newRow("long number after others")
        << "1 2, 99999999999999999999" << Addresses{} << tooLarge;
    QTest::newRow("long number ends a range") << "1-1000" << Addresses{} << tooLarge;
    // The value decides, not the count of digits: "0250" is 250 and passes, while "2500" above is
    // too large.
    QTest::newRow("leading zeros") << "0250 007" << Addresses{250, 7} << "";
    // The range 1 to 3 is complete at the second hyphen, which then only separates, so 5 is added
    // alone.
    QTest::newRow("second hyphen skipped") << "1-3-5" << Addresses{1, 2, 3, 5} << "";
    QTest::newRow("tab") << "1\t2" << Addresses{} << badCharacter;
    QTest::newRow("empty field") << "" << Addresses{} << "";
    // Blanks, commas and hyphens before a number are skipped; any other character is refused.
    QTest::newRow("leading hyphen") << "-5" << Addresses{5} << "";
    QTest::newRow("leading comma and blank") << " ,5" << Addresses{5} << "";
    QTest::newRow("stray character first") << "x5" << Addresses{} << badCharacter;
    QTest::newRow("tab first") << "\t5" << Addresses{} << badCharacter;
    QTest::newRow("stray after a comma") << "1,x5" << Addresses{} << badCharacter;
    QTest::newRow("junk after a range") << "1-3 x 5" << Addresses{} << badCharacter;
    QTest::newRow("stray after a hyphen") << "4-x5" << Addresses{} << badCharacter;
    // With both faults in one number, the stray character is reported rather than the size.
    QTest::newRow("stray and a long number") << "x1000" << Addresses{} << badCharacter;
    QTest::newRow("double comma") << "1,,2" << Addresses{1, 2} << "";
    QTest::newRow("letter after number") << "5a" << Addresses{} << badCharacter;
    QTest::newRow("semicolon") << "5;6" << Addresses{} << badCharacter;
    // With no number left after the comma the list simply ends; "1,x5" above still has one and is
    // refused.
    QTest::newRow("letter after comma") << "5,a" << Addresses{5} << "";
    QTest::newRow("trailing comma") << "1," << Addresses{1} << "";
    QTest::newRow("trailing blank") << "1 " << Addresses{1} << "";
    QTest::newRow("200 addresses") << "1-200" << Range(1, 200) << "";
    QTest::newRow("more than 200")
        << "1-250" << Addresses{}
        << "Слишком много адресов: в списке может быть не больше 200 адресов";
    // The limit applies to the whole list: 200 from the range and one single make 201.
    QTest::newRow("201 by singles") << "1-200 7" << Addresses{}
                                    << "Слишком много адресов: в списке может быть не больше "
                                       "200 адресов";
  }

  void parse() {
    QFETCH(QString, text);
    QFETCH(Addresses, addresses);
    QFETCH(QString, error);
    RecordedMessages messages;
    const std::optional<AddressList> list = ParseAddressList(text, messages);
    if (error.isEmpty()) {
      QVERIFY(list.has_value());
      QCOMPARE(Addresses(list->begin(), list->end()), addresses);
      QVERIFY(messages.errors.isEmpty());
    } else {
      QVERIFY(!list.has_value());
      // Comparing the whole list also proves that the operator sees exactly one box for a bad
      // text.
      QCOMPARE(messages.errors, QStringList{error});
    }
  }

  // The first call skips "x", takes 5 and leaves the hyphen, by which a caller can recognise a
  // range. The second skips that hyphen, takes 10 and also removes the blank after it. It must set
  // the stray flag back to false, since the same variable still holds true from the first call.
  void takeNumberLeavesTheRest() {
    QString text = "x5-10 12";
    int number = 0;
    bool stray = false;
    QVERIFY(TakeNumber(text, number, &stray));
    QCOMPARE(number, 5);
    QVERIFY(stray);
    QCOMPARE(text, QString("-10 12"));
    QVERIFY(TakeNumber(text, number, &stray));
    QCOMPARE(number, 10);
    QVERIFY(!stray);
    QCOMPARE(text, QString("12"));
    // Without a digit the call fails but still uses up the text.
    text = "  ,";
    QVERIFY(!TakeNumber(text, number));
    QVERIFY(text.isEmpty());
  }

  // However many digits a number has, its value stays within reach of an int.
  void takeNumberOfManyDigits() {
    // Forty nines do not fit an int, so the fixed value kTooLargeNumber comes back, and all forty
    // digits are used up rather than left for the next call.
    QString text = QString(40, u'9') + " 7";
    int number = 0;
    QVERIFY(TakeNumber(text, number));
    QCOMPARE(number, kTooLargeNumber);
    QCOMPARE(text, QString("7"));
  }
};

QTEST_GUILESS_MAIN(TestAddressList)
#include "tst_address_list.moc"
