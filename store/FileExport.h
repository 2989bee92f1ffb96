// The store's records of one meter and kind over a period, as the lines of a run's file: the
// same header lines and rows, byte for byte once encoded, as a run over that period writes.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/RecordStore.h"

namespace orbik {

// The meter named "MODEL/FACTORY NUMBER" among the store's meters.
std::optional<RecordStore::Meter> FindMeter(RecordStore& store, const QString& name);

// The lines, each without its CR LF; `kindCode` is CFG, H0, A0, O0, I0, EA0, LOG or LOGZ. The
// columns are those of the configuration read last up to `to`. Nothing, with `problem` set, when
// the store has no such meter or configuration, or fails.
std::optional<QStringList> ExportLines(RecordStore& store, const RecordStore::Meter& meter,
                                       const QString& kindCode, const QDate& from, const QDate& to,
                                       QString* problem);

}  // namespace orbik
