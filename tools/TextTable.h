// A table of text for a terminal: columns as wide as their widest cell, two spaces apart.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orbik {

// The rows, each ended by a line break; a row's trailing spaces are dropped.
QString TextTable(const QList<QStringList>& rows);

}  // namespace orbik
