// The monthly report from a store of meters of every family whose daily values are known, so that
// the sums are exact in decimal: rows, totals, means, "days with data" and the check against the
// integral archive; a missing day and a mismatched integral reading are marked and give exit 1.
// The files of orbik-report read back: the PDF's text (pdftotext) and fonts (pdffonts), the XLSX by
// an independent reader (openpyxl) with numbers as numbers, the CSV of the run's format.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "modbus/Ansi.h"
#include "report/MonthReport.h"
#include "report/ReportBlocks.h"
#include "store/RecordStore.h"
#include "store/StoreReader.h"

using namespace orbik;

namespace {

// A slot and its daily value on day d: (base + step * d) / 1000, sent as a float like the meters
// send it.
struct Slot {
  int index;
  std::uint16_t kind;
  const char16_t* name;
  qint64 base;
  qint64 step;
};

struct Family {
  const char* tag;
  QString model;
  QString factory;
  DeviceFamily family;
  std::vector<Slot> columns;
};

const QDate kMonth(2024, 2, 1);  // 29 days

std::vector<Family> Families() {
  return {
      {"orbik307",
       QStringLiteral("ОРБИК-307"),
       QStringLiteral("00012345"),
       DeviceFamily::Orbik30x,
       {{0, kHeatEnergy, u"Q1", 1200, 100},
        {1, kMass, u"Подача", 52300, 1500},
        {2, kMass, u"Обратка", 51800, 1500},
        {3, kTemperature, u"Подача", 70000, 500},
        {4, kTemperature, u"Обратка", 45000, 250},
        {5, kPressure, u"P1", 6200, 0},
        {6, kTime, u"Наработка 1", 24000, 0},
        {7, kTime, u"Тнс 1", 0, 100},
        {8, kFlags, u"Ошибки 1", 0, 0}}},
      {"til",
       QStringLiteral("ТИЛЬ-2"),
       QStringLiteral("771"),
       DeviceFamily::Til,
       {{0, kFlags, u"Ош1", 0, 0},
        {1, kTime, u"Тр1", 24000, 0},
        {2, kHeatEnergy, u"Q1", 3125, 25},
        {4, kVolume, u"V1", 10500, 300},
        {6, kTemperature, u"t1", 65500, 100},
        {8, kPressure, u"P1", 5400, 10}}},
      {"orbik213",
       QStringLiteral("ОРБИК-213"),
       QStringLiteral("5"),
       DeviceFamily::Orbik213,
       {{0, kElectricEnergy, u"E1 тариф1", 15250, 1000},
        {1, kVolume, u"V1", 2200, 100},
        {2, kFlags, u"Ошибки 1", 0, 0}}},
  };
}

double Daily(const Slot& slot, int day) {
  return static_cast<float>(static_cast<double>(slot.base + slot.step * day) / 1000);
}

// Thousandths as the report shows them: "72,5".
QString Thousandths(qint64 value) {
  return MeterNumberText(static_cast<double>(value) / 1000);
}

RunTables Tables(const Family& family) {
  RunTables tables;
  tables.ModelName = family.model;
  tables.FactoryNumber = family.factory;
  for (const Slot& slot : family.columns) {
    tables.ParamKinds[slot.index] = slot.kind;
    tables.ParamNames[slot.index] = QString::fromUtf16(slot.name);
  }
  return tables;
}

// How a meter's month is stored.
struct Month {
  int missingDay = 0;       // a day without a record; 0: none
  qint64 integralSkew = 0;  // added to the end reading of the first summed slot, in thousandths
  bool integral = true;
};

bool Store(RecordStore& store, const Family& family, const Month& month) {
  const RunTables meter = Tables(family);
  const auto id = store.MeterId(family.model, family.factory, family.family);
  if (!id || !store.Begin() || !store.PutConfiguration(*id, kMonth, meter) ||
      !store.PutReader(*id, QStringLiteral("Котельная"), 5, kMonth))
    return false;
  RunTables record = meter;
  // The integral readings: at the month's start 1000.125 of each summed slot, at its end that and
  // the month's sum of its days.
  RunTables start = meter;
  RunTables end = meter;
  bool firstSummed = true;
  for (const Slot& slot : family.columns) {
    if (!IsSummed(QuantityOf(slot.kind))) continue;
    qint64 sum = 0;
    for (int day = 1; day <= kMonth.daysInMonth(); ++day)
      if (day != month.missingDay) sum += slot.base + slot.step * day;
    start.ParamValues[slot.index] = 1000.125;
    end.ParamValues[slot.index] =
        static_cast<double>(1000125 + sum + (firstSummed ? month.integralSkew : 0)) / 1000;
    firstSummed = false;
  }
  for (int day = 1; day <= kMonth.daysInMonth(); ++day) {
    if (day == month.missingDay) continue;
    for (const Slot& slot : family.columns) record.ParamValues[slot.index] = Daily(slot, day);
    if (family.columns.front().kind == kFlags)
      record.ParamValues[family.columns.front().index] = day == 3 ? 16 : 0;
    if (store.PutRecord(*id, ArchiveKind::Daily,
                        {QDateTime(kMonth.addDays(day - 1), QTime(0, 0), Qt::UTC), 0},
                        record) == RecordStore::Put::Failed)
      return false;
  }
  if (month.integral && (store.PutRecord(*id, ArchiveKind::IntegralMonthly,
                                         {QDateTime(kMonth, QTime(0, 0), Qt::UTC), 0},
                                         start) == RecordStore::Put::Failed ||
                         store.PutRecord(*id, ArchiveKind::IntegralMonthly,
                                         {QDateTime(kMonth.addMonths(1), QTime(0, 0), Qt::UTC), 0},
                                         end) == RecordStore::Put::Failed))
    return false;
  RunTables entry = meter;
  entry.EntryText = QStringLiteral("Отключение питания");
  if (store.PutRecord(*id, ArchiveKind::EventJournal,
                      {QDateTime(kMonth.addDays(9), QTime(13, 5), Qt::UTC), 0},
                      entry) == RecordStore::Put::Failed)
    return false;
  // A record of the month before and of the month after, which the report leaves out.
  for (const QDate day : {kMonth.addDays(-1), kMonth.addMonths(1)}) {
    for (const Slot& slot : family.columns) record.ParamValues[slot.index] = 999;
    if (store.PutRecord(*id, ArchiveKind::Daily, {QDateTime(day, QTime(0, 0), Qt::UTC), 0},
                        record) == RecordStore::Put::Failed)
      return false;
  }
  return store.Commit();
}

struct Output {
  int exitCode = -1;
  QString out;
  QString err;
};

Output Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class TestMonthReport : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  QString path_;

  std::optional<MonthReport> Report(const QString& model) {
    RecordStore store(StoreAddress{StoreAddress::Engine::Sqlite, path_, {}, {}, 5432, {}});
    if (!store.Open()) return std::nullopt;
    StoreReader reader(store);
    for (const Family& family : Families()) {
      if (family.model != model) continue;
      const auto meter = reader.FindMeter(family.model + u'/' + family.factory);
      if (!meter) return std::nullopt;
      QString problem;
      return BuildMonthReport(reader, *meter, kMonth.addDays(14),
                              QDateTime(QDate(2024, 3, 1), QTime(8, 0)), store.Address().Text(),
                              &problem);
    }
    return std::nullopt;
  }

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    path_ = folder_.filePath(QStringLiteral("OrbikData.sqlite"));
    RecordStore store(StoreAddress{StoreAddress::Engine::Sqlite, path_, {}, {}, 5432, {}});
    QVERIFY2(store.Open(), qPrintable(store.Problem()));
    // ОРБИК-307 complete and reconciled; ТИЛЬ without its 17th day; ОРБИК-213 an end reading
    // 0.5 off.
    const std::vector<Family> families = Families();
    QVERIFY(Store(store, families[0], {}));
    QVERIFY(Store(store, families[1], {17, 0, true}));
    QVERIFY(Store(store, families[2], {0, 500, true}));
  }

  // Every family: each day's row holds the stored values at their precision, the totals are the
  // exact decimal sums (means for temperatures and pressures), the days with data counted.
  void rowsAndTotals_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("missingDay");
    QTest::newRow("orbik307") << 0 << 0;
    QTest::newRow("til, a day missing") << 1 << 17;
    QTest::newRow("orbik213") << 2 << 0;
  }
  void rowsAndTotals() {
    QFETCH(int, which);
    QFETCH(int, missingDay);
    const Family family = Families()[static_cast<std::size_t>(which)];
    const std::optional<MonthReport> report = Report(family.model);
    QVERIFY(report);
    QCOMPARE(report->columns.size(), family.columns.size());
    QCOMPARE(report->DaysInMonth(), 29);
    QCOMPARE(report->daysWithData, missingDay ? 28 : 29);
    QCOMPARE(report->Complete(), missingDay == 0);
    QCOMPARE(report->meter.readers.size(), std::size_t{1});
    for (std::size_t c = 0; c < family.columns.size(); ++c) {
      const Slot& slot = family.columns[c];
      QCOMPARE(report->columns[c].slot.index, slot.index);
      QVERIFY(report->columns[c].Heading().endsWith(QuantityText(slot.kind)));
      qint64 sum = 0;
      int days = 0;
      for (int day = 1; day <= 29; ++day) {
        const ReportDay& row = report->days[static_cast<std::size_t>(day - 1)];
        QCOMPARE(row.day, kMonth.addDays(day - 1));
        QCOMPARE(row.hasData, day != missingDay);
        if (!row.hasData) continue;
        if (slot.kind != kFlags)
          QCOMPARE(MeterNumberText(row.values[c]), Thousandths(slot.base + slot.step * day));
        sum += slot.base + slot.step * day;
        ++days;
      }
      const ReportTotal& total = report->totals[c];
      const Quantity quantity = QuantityOf(slot.kind);
      if (IsSummed(quantity)) {
        QCOMPARE(total.way, ReportTotal::Way::Sum);
        QCOMPARE(MeterNumberText(total.value), Thousandths(sum));
      } else if (IsAveraged(quantity)) {
        QCOMPARE(total.way, ReportTotal::Way::Mean);
        QVERIFY2(std::fabs(total.value - static_cast<double>(sum) / 1000 / days) < 0.0006,
                 qPrintable(MeterNumberText(total.value)));
      } else {
        QCOMPARE(total.way, ReportTotal::Way::None);
      }
    }
    QCOMPARE(report->events.size(), std::size_t{1});
    QCOMPARE(report->events.front().text, QStringLiteral("Отключение питания"));
  }

  void missingDaySaysSo() {
    const std::optional<MonthReport> report = Report(QStringLiteral("ТИЛЬ-2"));
    QVERIFY(report);
    const ReportLayout layout = LayoutOf(*report);
    const ReportBlock& days = layout.blocks[2];
    QCOMPARE(days.rows[17].size(), std::size_t{2});  // the heading, then day 17
    QCOMPARE(days.rows[17][0].text, QStringLiteral("17.02.2024"));
    QCOMPARE(days.rows[17][1].text, QStringLiteral("нет данных"));
    QVERIFY(days.rows[17][1].marked);
    QVERIFY(!days.rows[17][1].number);
    // ТИЛЬ's flags in hexadecimal, the third day's raised.
    QCOMPARE(days.rows[3][1].text, QStringLiteral("00000010"));
  }

  void reconciliation_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("agrees");
    QTest::addColumn<QString>("mismatch");
    QTest::newRow("orbik307") << QStringLiteral("ОРБИК-307") << true << QString();
    // The sum of the days lacks the missing day, as the end reading does.
    QTest::newRow("til") << QStringLiteral("ТИЛЬ-2") << true << QString();
    QTest::newRow("orbik213") << QStringLiteral("ОРБИК-213") << false
                              << QStringLiteral("E1 тариф1, Электроэнергия");
  }
  void reconciliation() {
    QFETCH(QString, model);
    QFETCH(bool, agrees);
    QFETCH(QString, mismatch);
    const std::optional<MonthReport> report = Report(model);
    QVERIFY(report);
    QVERIFY(report->integralFound);
    QVERIFY(!report->reconciliations.empty());
    QCOMPARE(report->Reconciles(), agrees);
    QCOMPARE(report->Mismatches(), mismatch);
    for (const Reconciliation& r : report->reconciliations) {
      QCOMPARE(r.start, 1000.125);
      if (r.agrees) QCOMPARE(MeterNumberText(r.difference), MeterNumberText(r.sumOfDays));
    }
  }

  // orbik-report over the whole store: a file of each format per meter and a summary; exit 1
  // for the missing day and the mismatch, 0 for a meter without either.
  void commandWritesTheFiles() {
    const QString out = folder_.filePath(QStringLiteral("Reports"));
    const QStringList common{QStringLiteral("--month"), QStringLiteral("2024-02"),
                             QStringLiteral("--store"), path_,
                             QStringLiteral("--out"),   out};
    const Output all = Run(QStringLiteral(ORBIK_REPORT), common);
    QVERIFY2(all.exitCode == 1, qPrintable(all.out + all.err));
    QVERIFY2(all.out.contains(QStringLiteral("ТИЛЬ-2/771: дней с данными 28 из 29")),
             qPrintable(all.out));
    QVERIFY2(all.out.contains(QStringLiteral("не сходится: E1 тариф1")), qPrintable(all.out));
    const QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(
        files,
        QStringList({"2024-02 ОРБИК-213 5.csv", "2024-02 ОРБИК-213 5.pdf",
                     "2024-02 ОРБИК-213 5.xlsx", "2024-02 ОРБИК-307 00012345.csv",
                     "2024-02 ОРБИК-307 00012345.pdf", "2024-02 ОРБИК-307 00012345.xlsx",
                     "2024-02 ТИЛЬ-2 771.csv", "2024-02 ТИЛЬ-2 771.pdf", "2024-02 ТИЛЬ-2 771.xlsx",
                     "2024-02 сводка.csv", "2024-02 сводка.pdf", "2024-02 сводка.xlsx"}));

    const Output one =
        Run(QStringLiteral(ORBIK_REPORT),
            common + QStringList{QStringLiteral("--meter"), QStringLiteral("ОРБИК-307/00012345"),
                                 QStringLiteral("--format"), QStringLiteral("csv")});
    QVERIFY2(one.exitCode == 0, qPrintable(one.out + one.err));
    const Output unknown =
        Run(QStringLiteral(ORBIK_REPORT),
            common + QStringList{QStringLiteral("--meter"), QStringLiteral("ОРБИК-307/1")});
    QCOMPARE(unknown.exitCode, 3);
    QVERIFY(unknown.err.contains(QStringLiteral("ОРБИК-307/1")));
    const Output usage =
        Run(QStringLiteral(ORBIK_REPORT), {QStringLiteral("--month"), QStringLiteral("2024-13")});
    QCOMPARE(usage.exitCode, 2);
    const Output help = Run(QStringLiteral(ORBIK_REPORT), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("--month ГГГГ-ММ")) &&
            help.out.contains(QStringLiteral("the report's month")));

    // The CSV: Windows-1251, ";", CR LF after every line.
    QFile csv(QDir(out).filePath(QStringLiteral("2024-02 ТИЛЬ-2 771.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    const QString text = FromAnsi(bytes);
    QVERIFY(text.contains(QStringLiteral("17.02.2024;нет данных\r\n")));
    QVERIFY(text.contains(QStringLiteral("01.02.2024;00000000;24;3,15;10,8;65,6;5,41\r\n")));
  }

  // The PDF's text holds the numbers, its fonts are embedded.
  void pdfHoldsTheNumbers() {
    const QString pdf = folder_.filePath(QStringLiteral("Reports/2024-02 ОРБИК-307 00012345.pdf"));
    const Output text =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(text.exitCode == 0, qPrintable(text.err));
    // Q1: 1.2 + 0.1 d over 29 days = 34.8 + 43.5; the masses; day 29's heat.
    for (const QString& expected :
         {QStringLiteral("78,3"), QStringLiteral("ОРБИК-307"), QStringLiteral("00012345"),
          QStringLiteral("4,1"), QStringLiteral("Дни с данными"), QStringLiteral("29 из 29"),
          QStringLiteral("сходится"), QStringLiteral("Страница 1 из"),
          QStringLiteral("Представитель потребителя"), QStringLiteral("Отключение питания"),
          QStringLiteral("февраль 2024")})
      QVERIFY2(text.out.contains(expected, Qt::CaseInsensitive),
               qPrintable(expected + QStringLiteral(" not in:\n") + text.out));
    const Output fonts = Run(QStringLiteral("pdffonts"), {pdf});
    QVERIFY2(fonts.exitCode == 0 && fonts.out.contains(QStringLiteral("DejaVu")),
             qPrintable(fonts.out));
    for (const QString& line : fonts.out.split(u'\n').mid(2))
      if (!line.trimmed().isEmpty())
        QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(line));  // emb
  }

  // openpyxl reads the days' values and the totals as numbers.
  void xlsxHoldsNumbers() {
    const QString xlsx =
        folder_.filePath(QStringLiteral("Reports/2024-02 ОРБИК-307 00012345.xlsx"));
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "for row in ws.iter_rows(values_only=True):\n"
        "    if row[0] in ('01.02.2024', '29.02.2024', 'Итого'):\n"
        "        print(row[0], type(row[1]).__name__, repr(row[1]), repr(row[2]))\n");
    // Debian's Python, whose python3-openpyxl the set-up script installs.
    const Output read =
        Run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, xlsx});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    const QStringList lines = read.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList({"01.02.2024 float 1.3 53.8", "29.02.2024 float 4.1 95.8",
                                 "Итого float 78.3 2169.2"}));
  }
};

QTEST_GUILESS_MAIN(TestMonthReport)
#include "tst_month_report.moc"
