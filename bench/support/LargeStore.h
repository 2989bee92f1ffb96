// Large SQLite stores for the benchmarks, made by SQLite itself: minutes, where the program's own
// writes would take hours.
#pragma once

#include <QString>

namespace orbik {

// Gives the meters of the SQLite store at `path` `records` hourly records in all, the same number
// each, from 2020-01-01 00:00 on. `values` and `flags` are SQL expressions of the hour's number
// `hour.i`: the record's slot text and its flag word. A store filled so before is kept as it is, so
// later runs start at once. False, with SQLite's reason printed, when it refuses.
bool FillHourlyRecords(const QString& path, int records, int meters, const QString& values,
                       const QString& flags);

}  // namespace orbik
