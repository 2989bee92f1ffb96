// The ОРБИК-213 family of the simulator as its scenario files set it up: the lines of the other
// ОРБИК family that this one lacks are refused, and its blocks hold their bytes where the meter
// keeps them (checked byte by byte here, apart from the driver that reads them).
#include <QtTest>

#include "sim/Families.h"

using namespace orbik::sim;

namespace {

std::unique_ptr<MeterModel> ModelFor(const QString& scenario, QString* error) {
  QTemporaryDir folder;
  QFile file(folder.filePath(QStringLiteral("scenario.txt")));
  if (!file.open(QIODevice::WriteOnly)) return nullptr;
  file.write(scenario.toUtf8());
  file.close();
  return MakeFamilyModel(QStringLiteral("orbik213"), file.fileName(), error);
}

// A read of holding registers with its register and count, high byte first.
QByteArray Read(int firstRegister, int count = 1) {
  QByteArray pdu("\x03", 1);
  pdu.append(static_cast<char>(firstRegister >> 8)).append(static_cast<char>(firstRegister));
  pdu.append(static_cast<char>(count >> 8)).append(static_cast<char>(count));
  return pdu;
}

QByteArray WriteStart(const char* position) {
  return QByteArray("\x10\x20\x60\x00\x02\x04", 6) + QByteArray::fromHex(position);
}

QByteArray Hex(const char* text) {
  return QByteArray::fromHex(text);
}

}  // namespace

class TestOrbik213Scenario : public QObject {
  Q_OBJECT

 private slots:
  void refused_data();
  void refused();
  void blocks();
};

void TestOrbik213Scenario::refused_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QString>("error");

  QTest::newRow("channel name") << "meter 5\nvolume 1 \"V\"\n"
                                << "scenario line 2: unknown keyword \"volume\"";
  QTest::newRow("counter name") << "meter 5\ncounter \"ТС1\"\n"
                                << "scenario line 2: unknown keyword \"counter\"";
  QTest::newRow("emergency daily record") << "meter 5\nemergency 2017-06-05 0\n"
                                          << "scenario line 2: unknown keyword \"emergency\"";
  QTest::newRow("protected entry") << "meter 5\nprotected 2017-06-05 0 \"text\"\n"
                                   << "scenario line 2: unknown keyword \"protected\"";
  QTest::newRow("entry as text") << "meter 5\nevents 2017-06-05 0 \"text\"\n"
                                 << "scenario line 2: bad event code";
  QTest::newRow("code 256") << "meter 5\nevents 2017-06-05 0 5 256\n"
                            << "scenario line 2: bad event code \"256\"";
  QTest::newRow("21 codes") << "meter 5\nevents 2017-06-05 0 " + QStringList(21, "5").join(' ')
                            << "scenario line 2: more than 20 event codes";
}

void TestOrbik213Scenario::refused() {
  QFETCH(QString, scenario);
  QFETCH(QString, error);
  QString why;
  QVERIFY(!ModelFor(scenario, &why));
  QVERIFY2(why.startsWith(error), qPrintable(why));
}

void TestOrbik213Scenario::blocks() {
  QString error;
  const auto model = ModelFor(QStringLiteral("meter 3\nconfig 10 B0 F0\n"
                                             "hourly 2017-06-05 13 0x04030201 3600\n"
                                             "events 2017-06-05 14 5 0 8\n"),
                              &error);
  QVERIFY2(model, qPrintable(error));
  QCOMPARE(model->Answer(3, Read(1800)), Hex("03 02 D5 00"));
  QCOMPARE(model->Answer(3, Read(0)), Hex("03 0A") + "21300003" + Hex("2A 2A"));
  QCOMPARE(model->Answer(3, Read(5378)).left(6), Hex("03 38 2A 10 B0 F0"));

  QCOMPARE(model->Answer(3, WriteStart("0D 05 06 11")), Hex("10 20 60 00 02"));
  // Number 1, five bytes not used, 13 o'clock on 5 June 2017, the values low byte first.
  const QByteArray record = model->Answer(3, Read(8192));
  QCOMPARE(record.size(), 2 + 230);
  QCOMPARE(record.left(20), Hex("03 E6 01 2A 2A 2A 2A 2A 0D 05 06 11 01 02 03 04 10 0E 00 00"));
  // After the last record: 255 and nothing else that means anything.
  QCOMPARE(model->Answer(3, Read(8193, 120)).left(4), Hex("03 E6 FF 2A"));

  // An entry of 30 bytes keeps the codes after a 0 and is filled up with zero bytes.
  const QByteArray entry = model->Answer(3, Read(8272));
  QCOMPARE(entry, Hex("03 1E 01 2A 2A 2A 2A 2A 0E 05 06 11 05 00 08") + QByteArray(17, '\0'));
  QCOMPARE(model->Answer(3, Read(8273, 120)).left(3), Hex("03 1E FF"));
  // The kinds this family lacks have no registers; writes go only to the start position.
  QCOMPARE(model->Answer(3, Read(64)), Hex("83 02"));
  QCOMPARE(model->Answer(3, Read(96)), Hex("83 02"));
  QCOMPARE(model->Answer(3, QByteArray("\x10\x00\x60\x00\x02\x04\x00\x00\x00\x00", 10)),
           Hex("90 02"));
}

QTEST_GUILESS_MAIN(TestOrbik213Scenario)
#include "tst_orbik213_scenario.moc"
