// The ОРБИК-30x family of the simulator as its scenario files set it up: texts that are no
// scenario are refused with the line at fault, and the meters of a range of addresses are
// separate meters with the same contents.
#include <QtTest>

#include "sim/Families.h"

using namespace orbik::sim;

namespace {

// The model for `scenario`, or null with `*error` set.
std::unique_ptr<MeterModel> ModelFor(const QString& scenario, QString* error) {
  // The folder and the scenario in it are deleted on return, so the file is there only while
  // MakeFamilyModel runs.
  QTemporaryDir folder;
  QFile file(folder.filePath(QStringLiteral("scenario.txt")));
  if (!file.open(QIODevice::WriteOnly)) return nullptr;
  file.write(scenario.toUtf8());
  // Closing flushes the buffered text; without it the loader could open a file that is still
  // empty.
  file.close();
  return MakeFamilyModel(QStringLiteral("orbik30x"), file.fileName(), error);
}

// A read of holding registers with its register and count, high byte first.
QByteArray Read(int firstRegister, int count = 1) {
  // The PDU starts with function 3 and has neither address nor checksum, since Answer takes the
  // address apart. Read(257) gives 03 01 01 00 01; Read(5, 120) gives 03 00 05 00 78.
  QByteArray pdu("\x03", 1);
  pdu.append(static_cast<char>(firstRegister >> 8)).append(static_cast<char>(firstRegister));
  pdu.append(static_cast<char>(count >> 8)).append(static_cast<char>(count));
  return pdu;
}

// Function 16 writes two registers, four bytes, from register 0x60. The length 6 is spelled out
// because the header holds zero bytes, which would end a plain C string. An empty position leaves
// the header alone, and its first five bytes are what a Modbus slave echoes on success.
QByteArray WriteStart(const char* position) {
  return QByteArray("\x10\x00\x60\x00\x02\x04", 6) + QByteArray::fromHex(position);
}

}  // namespace

class TestOrbik30xScenario : public QObject {
  Q_OBJECT

 private slots:
  void refused_data();
  void refused();
  void addressRangeHoldsSeparateMeters();
};

// Each row gives a scenario and the start of the message it must cause. Lines count from 1, and
// the line blamed is the one where the contradiction shows, not the one that set it up.
void TestOrbik30xScenario::refused_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QString>("error");

  // A file with nothing but a comment has no line at fault, so this message carries no line
  // number.
  QTest::newRow("empty") << "# nothing\n"
                         << "the scenario describes no meter";
  QTest::newRow("no meter line") << "model 307\n"
                                 << "scenario line 1: no \"meter\" line";
  QTest::newRow("address twice") << "meter 5\nmeter 4-6\n"
                                 << "scenario line 2: address 5 is described twice";
  QTest::newRow("address 251") << "meter 251\n"
                               << "scenario line 1: bad address";
  QTest::newRow("reversed range") << "meter 6-4\n"
                                  << "scenario line 1: bad address";
  QTest::newRow("unknown keyword") << "meter 5\nmodle 307\n"
                                   << "scenario line 2: unknown keyword \"modle\"";
  QTest::newRow("quote not closed") << "meter 5\nfactory \"123\n"
                                    << "scenario line 2: a quoted text is not closed";
  QTest::newRow("unknown escape") << "meter 5\nfactory \"1\\q\"\n"
                                  << "scenario line 2: unknown escape";
  QTest::newRow("one hex digit") << "meter 5\nfactory \"\\x4\"\n"
                                 << "scenario line 2: \\x needs two hexadecimal digits";
  QTest::newRow("factory of 9 bytes") << "meter 5\nfactory \"123456789\"\n"
                                      << "scenario line 2: the text is longer than 8 bytes";
  // The text is 11 characters, one over the limit, though it takes 17 bytes in the UTF-8 file.
  QTest::newRow("name of 11 bytes") << "meter 5\nvolume 1 \"Подача 1234\"\n"
                                    << "scenario line 2: the text is longer than 10 bytes";
  QTest::newRow("channel 17") << "meter 5\nvolume 17 \"V\"\n"
                              << "scenario line 2: bad channel";
  QTest::newRow("entry of 221 bytes")
      << "meter 5\nevents 2024-03-05 10 \"" + QString(221, QChar(u'Ж')) + "\"\n"
      << "scenario line 2: the text is longer than 220 bytes";
  QTest::newRow("56 type codes") << "meter 5\nconfig " + QStringList(56, "10").join(' ') + "\n"
                                 << "scenario line 2: more than 55 type codes";
  // Only the code 10 before F0 counts as a slot, so of the values 1 and 2 the second is one too
  // many.
  QTest::newRow("more values than slots") << "meter 5\nconfig 10 F0 20\nhourly 2024-03-05 1 1 2\n"
                                          << "scenario line 3: more values than the 1 slots";
  QTest::newRow("no number for a single") << "meter 5\nconfig 10 F0\nhourly 2024-03-05 1 x\n"
                                          << "scenario line 3: bad value \"x\"";
  QTest::newRow("no integer for minutes") << "meter 5\nconfig B0 F0\nhourly 2024-03-05 1 1.5\n"
                                          << "scenario line 3: bad value \"1.5\"";
  QTest::newRow("config after records") << "meter 5\nconfig 10 F0\nhourly 2024-03-05 1 1\n"
                                           "config 10 11 F0\n"
                                        << "scenario line 4: \"config\" comes before the records";
  QTest::newRow("date without day") << "meter 5\ndaily 2024-03 0\n"
                                    << "scenario line 2: bad date \"2024-03\"";
  QTest::newRow("21 counter names") << "meter 5\n" + QString("counter \"C\"\n").repeated(21)
                                    << "scenario line 22: more than 20 counter names";
}

void TestOrbik30xScenario::refused() {
  QFETCH(QString, scenario);
  QFETCH(QString, error);
  QString why;
  QVERIFY(!ModelFor(scenario, &why));
  // Only the start is compared, so a message may go on with details; the whole text is printed on
  // a mismatch.
  QVERIFY2(why.startsWith(error), qPrintable(why));
}

void TestOrbik30xScenario::addressRangeHoldsSeparateMeters() {
  QString error;
  // An escape takes exactly two digits, so \x00B is a zero byte and then the letter B, giving 41
  // 00 42. The two hourly records, for 10 and 11 o'clock, are what the archive reads below tell
  // apart.
  const auto model = ModelFor(QStringLiteral("meter 3-4\nfactory \"\\x41\\x00B\"\nconfig 10 F0\n"
                                             "hourly 2024-03-05 10 1\nhourly 2024-03-05 11 2\n"),
                              &error);
  QVERIFY2(model, qPrintable(error));
  // Both meters hold the factory number of the scenario, byte for byte.
  const QByteArray factory = QByteArray::fromHex("03 0A 2A 41 00 42 00 00 00 00 00 2A");
  QCOMPARE(model->Answer(3, Read(257)), factory);
  QCOMPARE(model->Answer(4, Read(257)), factory);
  QCOMPARE(model->Answer(5, Read(257)), QByteArray());  // no meter: silence

  // Each keeps its own start position and its own place in the archive.
  QCOMPARE(model->Answer(3, WriteStart("0B 05 03 18")), WriteStart("").left(5));
  // The number sits in the third and fourth data bytes, after the function and the byte count, low
  // byte first, unlike the registers in a request.
  auto recordNumber = [](const QByteArray& answer) {
    return static_cast<std::uint8_t>(answer[4]) | (static_cast<std::uint8_t>(answer[5]) << 8);
  };
  // The order of these reads matters, because reading moves a meter on. Meter 3 was set to 0B 05
  // 03 18, hour 11 of 5 March 2024, and so begins at record 2; meter 4 was not set and begins at
  // record 1.
  QCOMPARE(recordNumber(model->Answer(3, Read(0))), 2);
  QCOMPARE(recordNumber(model->Answer(4, Read(0))), 1);
  QCOMPARE(recordNumber(model->Answer(4, Read(5, 120))), 2);
  // Meter 3 has already given its last record, so the next read yields FF FF for "no record",
  // while meter 4 still had record 2 to give.
  QCOMPARE(recordNumber(model->Answer(3, Read(5, 120))), 0xFFFF);
}

QTEST_GUILESS_MAIN(TestOrbik30xScenario)
#include "tst_orbik30x_scenario.moc"
