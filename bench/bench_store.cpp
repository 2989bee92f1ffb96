// The store: `import` of a generated Data tree into SQLite and into a throw-away PostgreSQL server,
// in records a second, and the read of one meter's month of hourly records out of an SQLite store
// of many records (made once by SQLite itself and kept in the temporary folder).
//
//   bench_store [records to import, default 1000000] [records in the store, default 10000000]
//               [records to import into PostgreSQL, default as into SQLite]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/FileLines.h"
#include "app/KindTexts.h"
#include "bench/support/LargeStore.h"
#include "modbus/Ansi.h"
#include "store/FileImport.h"
#include "store/RecordStore.h"
#include "tests/support/PostgresServer.h"

using namespace orbik;

namespace {

// Record counts are divided by this as integers, so a count that is no multiple of 100 loses its
// remainder: 250 records become 2 for each meter.
constexpr int kMeters = 100;
// UTC keeps the hours even, with no clock change in between. FillHourlyRecords() starts from the
// same date, and MonthRead() relies on that to find the middle of the stored data.
const QDateTime kFirst(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

// Builds what stays the same for all the records of one meter. The index in `kinds` and `names` is
// also the slot number in Fill() and in the slot text of LargeStore(), so the order must agree in
// all of them.
RunTables Meter(int meter) {
  RunTables tables;
  tables.ModelName = QStringLiteral("ОРБИК-307");
  tables.FactoryNumber = QStringLiteral("%1").arg(meter, 8, 10, QLatin1Char('0'));
  const std::uint16_t kinds[] = {kVolume,   kVolume,     kTemperature, kTemperature,
                                 kPressure, kHeatEnergy, kTime,        kFlags};
  const char* names[] = {"V1", "V2", "T1", "T2", "P1", "Q1", "Tраб", "Ошибки"};
  for (int i = 0; i < 8; ++i) {
    tables.ParamKinds[i] = kinds[i];
    tables.ParamNames[i] = QString::fromUtf8(names[i]);
  }
  // Made last, because it is built from the tables filled above.
  tables.HeaderRow = HeaderRow(tables);
  return tables;
}

// Overwrites the time and the values of record `i` and leaves the meter's own fields alone, so one
// RunTables serves all its rows. For i = 7 the time is 07:00 of the first day, slot 0 is 1.57,
// slot 1 is 9.5, slot 5 is 85.75 and the flag word is 64.
void Fill(RunTables& tables, int i) {
  tables.RecordTime = kFirst.addSecs(3600LL * i);
  // Clears the slots that are not set below.
  tables.ParamValues = {};
  tables.ParamValues[0] = static_cast<float>(1.5 + i * 0.01);
  tables.ParamValues[1] = 2.5 + i;
  tables.ParamValues[2] = static_cast<float>(55.3);
  tables.ParamValues[3] = static_cast<float>(40.1);
  tables.ParamValues[4] = 0.6;
  tables.ParamValues[5] = 12.25 * i;
  tables.ParamValues[6] = 60;
  tables.ParamValues[7] = i % 7 == 0 ? 64 : 0;
}

// A Data tree of `records` hourly records over kMeters meters, one day's folder.
void WriteTree(const QString& data, int records) {
  // Stands in for the real flag texts: one fixed text for a nonzero word, "Ok" for zero.
  const FlagsText flags = [](std::uint32_t word) {
    return word ? QStringLiteral("НС V") : QStringLiteral("Ok");
  };
  for (int meter = 0; meter < kMeters; ++meter) {
    RunTables tables = Meter(meter);
    const QString folder = data + QStringLiteral("/2024-03-05/ОРБИК-307/") + tables.FactoryNumber;
    QDir().mkpath(folder);
    // Both files are put together in memory and written in one go, in the ANSI encoding and with
    // CRLF line ends.
    QByteArray cfg;
    for (const QString& line :
         CommonHeader(tables, kConfigurationTitle.toString()) + ConfigurationLines(tables))
      cfg += ToAnsi(line) + "\r\n";
    QFile cfgFile(folder + QStringLiteral("/0305CFG.csv"));
    cfgFile.open(QIODevice::WriteOnly);
    cfgFile.write(cfg);
    QByteArray h0;
    for (const QString& line :
         CommonHeader(tables, TextsOf(ArchiveKind::Hourly).title) + QStringList{tables.HeaderRow})
      h0 += ToAnsi(line) + "\r\n";
    // With 1,000,000 records each of the 100 meters gets 10,000 rows.
    for (int i = 0; i < records / kMeters; ++i) {
      Fill(tables, i);
      h0 += ToAnsi(ArchiveRow(ArchiveKind::Hourly, tables, flags)) + "\r\n";
    }
    QFile h0File(folder + QStringLiteral("/0305H0.csv"));
    h0File.open(QIODevice::WriteOnly);
    h0File.write(h0);
  }
}

// Measures one import into a new store and then a second import of the same tree. The rates are
// worked out from `records`, so it has to be the number of rows the tree holds.
void Import(const char* engine, const StoreAddress& address, const QString& data, int records) {
  RecordStore store(address);
  if (!store.Open()) {
    std::printf("%s: %s\n", engine, qPrintable(store.Problem()));
    return;
  }
  QElapsedTimer timer;
  timer.start();
  const std::clock_t cpuStart = std::clock();
  const ImportResult result = ImportFiles(store, data);
  const double seconds = timer.nsecsElapsed() / 1e9;
  // This process's own processor time (not the PostgreSQL server's): what the load of the
  // machine leaves out.
  const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  std::printf(
      "import %s: %lld records in %.1f s, %.0f records/s; %.1f s of processor, %.0f "
      "records per processor second\n",
      engine, static_cast<long long>(result.added), seconds, records / seconds, cpu, records / cpu);
  // The files and the store are unchanged, so this times an import whose records have been offered
  // before; the count shows how many were still added.
  timer.restart();
  const ImportResult again = ImportFiles(store, data);
  std::printf("import %s again: %lld added in %.1f s\n", engine,
              static_cast<long long>(again.added), timer.nsecsElapsed() / 1e9);
}

// A store of `records` hourly records of kMeters meters, made by SQLite itself and kept in the
// temporary folder for the next runs.
QString LargeStore(int records) {
  // The count is part of the name, so stores of different sizes lie side by side and each is found
  // again by a later run.
  const QString path =
      QDir::temp().filePath(QStringLiteral("orbik-bench-store-%1.sqlite").arg(records));
  StoreAddress address;
  address.path = path;
  {
    // The store is opened here first because FillHourlyRecords() only inserts: the tables and
    // meters must exist by then. The block closes this RecordStore before the filling starts on
    // another connection.
    RecordStore store(address);
    if (!store.Open()) {
      std::printf("large store: %s\n", qPrintable(store.Problem()));
      return {};
    }
    for (int meter = 0; meter < kMeters; ++meter) {
      const RunTables tables = Meter(meter);
      // Called for its effect on the store, so the returned id is dropped. The filling statement
      // takes its meters from the `meters` table.
      store.MeterId(tables.ModelName, tables.FactoryNumber, DeviceFamily::Orbik30x);
    }
  }
  // Used both for slot 7 and for the flags column, so the two agree, and by the same rule of seven
  // as in Fill().
  const QString flags = QStringLiteral("CASE WHEN hour.i % 7 = 0 THEN 64 ELSE 0 END");
  // arg() replaces only %1 here; `%.2f`, `%.1f` and `%d` are no place markers for it and reach
  // SQLite's printf. Hour 1 gives "0=1.51;1=3.5;2=55.3;3=40.1;4=0.6;5=12.25;6=60;7=0".
  if (!FillHourlyRecords(
          path, records, kMeters,
          QStringLiteral("printf('0=%.2f;1=%.1f;2=55.3;3=40.1;4=0.6;5=%.2f;6=60;7=%d', "
                         "1.5 + hour.i * 0.01, 2.5 + hour.i, 12.25 * hour.i, %1)")
              .arg(flags),
          flags))
    return {};
  return path;
}

void MonthRead(int records) {
  StoreAddress address;
  address.path = LargeStore(records);
  // An empty path means that the store could not be made, and the reason has been printed by then.
  if (address.path.isEmpty()) return;
  RecordStore store(address);
  if (!store.Open()) return;
  const qint64 meter = store.Meters().back().id;
  // A month of 31 days in the middle of the meter's years of hours.
  const QDate middle = kFirst.addSecs(3600LL * (records / kMeters) / 2).date();
  QDate from(middle.year(), middle.month(), 1);
  while (from.daysInMonth() < 31) from = from.addMonths(1);
  const QDate to = from.addMonths(1).addDays(-1);
  {
    // Uses the connection named "large" that FillHourlyRecords() leaves open. The block ends the
    // query before the timing begins.
    QSqlQuery plan(QSqlDatabase::database(QStringLiteral("large")));
    // The end is the day after `to`, exclusive. Times are compared as text, so '2025-10-31
    // 23:00:00' still comes before '2025-11-01' and the last day is read whole.
    plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT record_time, key_count, slot_values "
                             "FROM records WHERE meter_id = %1 AND kind = 'H0' AND "
                             "record_time >= '%2' AND record_time < '%3' "
                             "ORDER BY record_time, key_count")
                  .arg(meter)
                  .arg(from.toString(Qt::ISODate), to.addDays(1).toString(Qt::ISODate)));
    while (plan.next()) std::printf("plan: %s\n", qPrintable(plan.value(3).toString()));
  }
  QElapsedTimer timer;
  std::vector<double> times;
  std::size_t got = 0;
  for (int run = 0; run < 20; ++run) {
    timer.restart();
    got = store.Records(meter, ArchiveKind::Hourly, from, to)->size();
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  // Picked out before sorting, which would lose it among the others; it is the read that had the
  // least chance to profit from caches.
  const double first = times.front();
  std::sort(times.begin(), times.end());
  // With 20 times, index 10 is the upper of the two middle ones.
  std::printf(
      "one meter's month (%zu records) of %d: the first %.2f ms, median %.2f ms, "
      "slowest %.2f ms of 20\n",
      got, records, first, times[times.size() / 2], times.back());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int stored = argc > 2 ? std::atoi(argv[2]) : 10000000;
  QTemporaryDir folder;
  const QString data = folder.filePath(QStringLiteral("Data"));
  WriteTree(data, records);

  StoreAddress sqlite;
  // A new file in the temporary folder, so the first import starts with an empty store.
  sqlite.path = folder.filePath(QStringLiteral("import.sqlite"));
  Import("SQLite", sqlite, data, records);

  PostgresServer server;
  // Without a server the PostgreSQL figures are left out and the run goes on to the month read.
  if (!server.Start()) {
    std::printf("PostgreSQL: %s\n", qPrintable(server.Error()));
  } else if (const std::optional<StoreAddress> postgres =
                 server.NewDatabase(QStringLiteral("bench"))) {
    const int postgresRecords = argc > 3 ? std::atoi(argv[3]) : records;
    // An equal count reuses the tree already written. Any other count needs a tree in a separate
    // folder, since ImportFiles() is given a whole folder.
    if (postgresRecords == records) {
      Import("PostgreSQL", *postgres, data, records);
    } else {
      const QString smaller = folder.filePath(QStringLiteral("Smaller"));
      WriteTree(smaller, postgresRecords);
      Import("PostgreSQL", *postgres, smaller, postgresRecords);
    }
  }
  // A second argument of 0 skips the large store, which takes long to make the first time.
  if (stored > 0) MonthRead(stored);
  return 0;
}
