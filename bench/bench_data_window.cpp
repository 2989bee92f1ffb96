// The data window over a large SQLite store: the completeness map of every meter for a month, and
// one meter's month of hourly records (744 records of ten slots) into the table and the chart,
// drawn. The store (300 meters, hourly records, 10,000,000 by default) is made once by SQLite
// itself and kept in the temporary folder.
//
//   bench_data_window [records in the store, default 10000000]
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/ui/CompletenessModel.h"
#include "app/ui/Data_Frm.h"
#include "app/ui/RecordChart.h"
#include "app/ui/RecordsModel.h"
#include "bench/support/LargeStore.h"
#include "store/RecordStore.h"

using namespace orbik;

namespace {

constexpr int kMeters = 300;
constexpr int kSlots = 10;

// A program folder whose store holds `records` hourly records over kMeters meters from
// 2020-01-01 on, each meter with ten slots.
QString LargeStoreFolder(int records) {
  const QString folder =
      QDir::temp().filePath(QStringLiteral("orbik-bench-data-window-%1/").arg(records));
  QDir().mkpath(folder);
  const StoreAddress address = DefaultStore(folder);
  {
    RecordStore store(address);
    if (!store.Open()) {
      std::printf("large store: %s\n", qPrintable(store.Problem()));
      return {};
    }
    RunTables tables;
    tables.ModelName = QStringLiteral("ОРБИК-307");
    const std::uint16_t kinds[kSlots] = {kVolume,      kVolume,      kMass,     kMass,
                                         kTemperature, kTemperature, kPressure, kPressure,
                                         kHeatEnergy,  kTime};
    for (int i = 0; i < kSlots; ++i) {
      tables.ParamKinds[i] = kinds[i];
      tables.ParamNames[i] = QStringLiteral("P%1").arg(i + 1);
    }
    store.Begin();
    for (int meter = 0; meter < kMeters; ++meter) {
      tables.FactoryNumber = QStringLiteral("%1").arg(meter, 8, 10, QLatin1Char('0'));
      const qint64 id =
          *store.MeterId(tables.ModelName, tables.FactoryNumber, DeviceFamily::Orbik30x);
      store.PutConfiguration(id, QDate(2020, 1, 1), tables);
    }
    store.Commit();
  }
  if (!FillHourlyRecords(
          address.path, records, kMeters,
          QStringLiteral(
              "printf('0=%.2f;1=%.2f;2=%.3f;3=%.3f;4=%.1f;5=%.1f;6=0.6;7=0.4;8=%.4f;9=60', "
              "1.5 + hour.i * 0.01, 1.4 + hour.i * 0.01, 1.6 + hour.i * 0.001, "
              "1.5 + hour.i * 0.001, 70 + hour.i % 24, 45 + hour.i % 12, "
              "0.01 * hour.i)"),
          QStringLiteral("NULL")))
    return {};
  return folder;
}

void Report(const char* what, std::vector<double> times) {
  const double first = times.front();
  std::sort(times.begin(), times.end());
  std::printf("%s: the first %.1f ms, median %.1f ms, slowest %.1f ms of %zu\n", what, first,
              times[times.size() / 2], times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int records = argc > 1 ? std::atoi(argv[1]) : 10000000;
  const QString folder = LargeStoreFolder(records);
  if (folder.isEmpty()) return 1;
  // A month in the middle of the meters' hours.
  const QDate middle = QDate(2020, 1, 1).addDays(records / kMeters / 24 / 2);
  const QDate month(middle.year(), middle.month(), 1);

  QElapsedTimer timer;
  timer.start();
  TDataForm form(folder);
  form.resize(1200, 800);
  form.show();
  QApplication::processEvents();
  std::printf("window opened with %d meters in %.1f ms\n", form.lbMeters->count(),
              timer.nsecsElapsed() / 1e6);

  std::vector<double> maps;
  for (int run = 0; run < 5; ++run) {
    timer.restart();
    form.dtMonth->setDate(run % 2 ? month : month.addMonths(-1));
    maps.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::printf("map: %d rows\n", form.Map().rowCount());
  Report("completeness map of every meter for a month", maps);

  form.tbData->setCurrentIndex(2);
  std::vector<double> opens;
  for (int run = 0; run < 10; ++run) {
    timer.restart();
    form.ShowRecords(1 + run * 7, ArchiveKind::Hourly, month, month.addMonths(1).addDays(-1));
    form.chRecords->repaint();  // drawn, not only laid out
    opens.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::printf("records: %d rows of %d columns\n", form.Table().rowCount(),
              form.Table().columnCount());
  Report("one meter's month into the table and the chart, drawn", opens);
  return 0;
}
