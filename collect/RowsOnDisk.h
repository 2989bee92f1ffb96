// The rows that earlier collections left on the disk of one meter's kind: a collection killed
// between a row and the state that names it has written rows that the state does not know, and
// the next one passes over them instead of writing them again.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include "app/ArchiveWalk.h"
#include "meters/MeterDriver.h"

namespace orbik {

// The position of the last rows of `kind` in the meter's files (numbered copies included) in the
// day folders under `dataFolder` dated `since` or later. Records later than `notAfter` (the
// meter's clock) are not a position: a record dated in the future would hide every later one.
// With `fileIdentity` (FileIdentity), only the file of that identity, whatever name it has now.
RecordPosition RowsOnDisk(const QString& dataFolder, const QString& model,
                          const QString& factoryNumber, ArchiveKind kind, const QDate& since,
                          const QDateTime& notAfter, const QString& fileIdentity = {});

// The position of the last rows of `kind` among the whole lines of one file after its four header
// lines, passing over records later than `notAfter`.
RecordPosition LastRows(const QByteArray& bytes, ArchiveKind kind, const QDateTime& notAfter);

}  // namespace orbik
