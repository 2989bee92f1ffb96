/*
 * Fills an existing SQLite store with generated hourly records by a single INSERT that SQLite runs
 * by itself, over a connection of its own. A marker row in store_info holds the record count and
 * is written after the records, so a later call can tell a finished store and skip the work. The
 * tables and the meters must be there beforehand.
 */
#include "bench/support/LargeStore.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace orbik {

bool FillHourlyRecords(const QString& path, int records, int meters, const QString& values,
                       const QString& flags) {
  // The connection stays registered as "large" after the return, and callers may query through
  // that name.
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("large"));
  db.setDatabaseName(path);
  if (!db.open()) {
    std::printf("large store: %s\n", qPrintable(db.lastError().text()));
    return false;
  }
  QSqlQuery query(db);
  query.exec(QStringLiteral("SELECT value FROM store_info WHERE name = 'bench_records'"));
  // A missing marker or another count means filling anew.
  bool made = query.next() && query.value(0).toInt() == records;
  if (!made) {
    QElapsedTimer timer;
    timer.start();
    // Removes what a broken-off or different filling left behind.
    query.exec(QStringLiteral("DELETE FROM records"));
    // The recursion counts the hours from 0, and joining it with `meters` gives each meter all of
    // them: 10,000,000 records for 100 meters make hours 0 to 99,999. The total is right only if
    // `meters` equals the number of rows in that table. The && writes the marker only after a
    // successful insert.
    made = query.exec(QStringLiteral(
                          "INSERT INTO records (meter_id, kind, record_time, key_count, flags, "
                          "slot_values, stored_at) "
                          "WITH RECURSIVE hour(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM hour "
                          "WHERE i < %1) "
                          "SELECT meters.id, 'H0', datetime('2020-01-01', '+' || hour.i || "
                          "' hours'), 1, %2, %3, '2024-03-05 00:00:00' "
                          "FROM meters, hour ORDER BY meters.id, hour.i")
                          .arg(records / meters - 1)
                          .arg(flags, values)) &&
           query.exec(QStringLiteral("INSERT OR REPLACE INTO store_info (name, value) "
                                     "VALUES ('bench_records', '%1')")
                          .arg(records));
    if (made)
      std::printf("store of %d records made in %.1f s\n", records, timer.nsecsElapsed() / 1e9);
    else
      std::printf("large store: %s\n", qPrintable(query.lastError().text()));
  }
  // The records out of the write-ahead log, as a store that has been in use for a while has them.
  if (made) query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  return made;
}

}  // namespace orbik
