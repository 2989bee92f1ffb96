// The month's reports of many meters from an SQLite store: the time of orbik-report's work (the
// store read, the PDF and XLSX files and the summary) for every meter with a month of hourly and
// daily records.
//   bench_report [METERS=300]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "report/MonthReports.h"
#include "store/RecordStore.h"

using namespace orbik;

namespace {

// First day of the month; Fill counts its days from here, 31 of them, and main asks for the
// reports of the same month.
const QDate kMonth(2024, 1, 1);

// The table's order is the slot order that Fill relies on: slots 0 to 8 are measured values and
// slot 9 the flags. Two names occur twice, once as mass and once as temperature, so a name alone
// does not identify a column. Number 1 gives the factory number "00000001".
RunTables Meter(int number) {
  RunTables tables;
  tables.ModelName = QStringLiteral("ОРБИК-307");
  tables.FactoryNumber = QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
  const std::array<std::pair<std::uint16_t, const char16_t*>, 10> columns{{
      {kHeatEnergy, u"Q1"},
      {kMass, u"Подача"},
      {kMass, u"Обратка"},
      {kVolume, u"V1"},
      {kTemperature, u"Подача"},
      {kTemperature, u"Обратка"},
      {kPressure, u"P1"},
      {kTime, u"Наработка 1"},
      {kTime, u"Тнс 1"},
      {kFlags, u"Ошибки 1"},
  }};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    tables.ParamKinds[i] = columns[i].first;
    tables.ParamNames[i] = QString::fromUtf16(columns[i].second);
  }
  return tables;
}

// Each meter is one transaction of 31 x 25 = 775 records, so 300 meters make 232,500. A false
// return leaves the current meter uncommitted, and main then ends the program.
bool Fill(RecordStore& store, int meters) {
  for (int m = 0; m < meters; ++m) {
    RunTables meter = Meter(m + 1);
    const auto id = store.MeterId(meter.ModelName, meter.FactoryNumber, DeviceFamily::Orbik30x);
    if (!id || !store.Begin() || !store.PutConfiguration(*id, kMonth, meter)) return false;
    for (int day = 0; day < kMonth.daysInMonth(); ++day) {
      for (int hour = 0; hour <= 24; ++hour) {
        // The hour plays no part, so a day's records are all alike: slot 2 on the last day of
        // meter index 299 holds 3.3 + 3.0 + 2.99 = 9.29.
        for (int slot = 0; slot < 9; ++slot)
          meter.ParamValues[slot] = static_cast<float>((slot + 1) * 1.1 + day * 0.1 + m * 0.01);
        meter.ParamValues[9] = 0;
        // Hour 24 wraps to 00:00 of the same day, so the daily record shares its time with the
        // first hourly one and differs from it by kind. UTC has no clock changes to skip or repeat
        // an hour.
        const QDateTime time(kMonth.addDays(day), QTime(hour % 24, 0), Qt::UTC);
        // 24 hourly records, and the day's record.
        const ArchiveKind kind = hour < 24 ? ArchiveKind::Hourly : ArchiveKind::Daily;
        if (store.PutRecord(*id, kind, {time, 0}, meter) == RecordStore::Put::Failed) return false;
      }
    }
    if (!store.Commit()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede the application object, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int meters = argc > 1 ? std::atoi(argv[1]) : 300;
  // Declared before the store, so the folder is removed only after the store is destroyed.
  QTemporaryDir folder;
  StoreAddress address;
  address.path = folder.filePath(QStringLiteral("OrbikData.sqlite"));
  RecordStore store(address);
  QElapsedTimer timer;
  timer.start();
  if (!store.Open() || !Fill(store, meters)) {
    std::fprintf(stderr, "bench_report: %s\n", qPrintable(store.Problem()));
    return 1;
  }
  std::printf("store of %d meters (a month of hourly and daily records) filled in %.1f s\n", meters,
              timer.elapsed() / 1000.0);
  for (const ReportFormats formats :
       {ReportFormats{true, true, false}, ReportFormats{true, false, false},
        ReportFormats{false, true, false}, ReportFormats{false, false, true}}) {
    ReportRequest request;
    request.month = kMonth;
    request.formats = formats;
    request.folder = folder.filePath(QStringLiteral("Reports"));
    QString problem;
    // Restarted for each pass, so filling the store and earlier passes are not counted.
    timer.restart();
    const auto outcome = MakeReports(store, request, QDateTime::currentDateTime(), &problem);
    if (!outcome) {
      std::fprintf(stderr, "bench_report: %s\n", qPrintable(problem));
      return 1;
    }
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("%s%s%s: %zu reports and the summary in %.2f s (%.1f ms a meter)\n",
                formats.pdf ? "pdf " : "", formats.xlsx ? "xlsx " : "", formats.csv ? "csv " : "",
                outcome->reports.size(), seconds, seconds * 1000 / meters);
  }
  return 0;
}
