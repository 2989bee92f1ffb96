// How complete the store is, per meter and kind: the days with records of the days in the period,
// the hours missing from an hourly archive, the first and the last record, and the records stored
// again with other values.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "store/RecordStore.h"

namespace orbik {

struct CheckReport {
  QString table;         // one line per meter and kind, with a heading
  bool missing = false;  // a day, month or hour missing somewhere
};

// `month` set: that month (up to `today` when it is the current one); otherwise each kind from its
// first record's day to its last. Nothing, with the store's Problem(), when the store fails.
std::optional<CheckReport> CheckStore(RecordStore& store, std::optional<QDate> month,
                                      const QDate& today);

}  // namespace orbik
