/*
 * Builds a text table in two passes: the first finds each column's widest cell, the second pads
 * the cells to it.
 */
#include "tools/TextTable.h"

#include <algorithm>

namespace orbik {

QString TextTable(const QList<QStringList>& rows) {
  QList<qsizetype> widths;
  for (const QStringList& row : rows) {
    // Rows may differ in length, so `widths` grows to the longest.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (qsizetype c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  QString table;
  for (const QStringList& row : rows) {
    QString line;
    for (qsizetype c = 0; c < row.size(); ++c)
      line += (c == 0 ? QString() : QStringLiteral("  ")) + row[c].leftJustified(widths[c]);
    table += line.trimmed() + u'\n';
  }
  return table;
}

}  // namespace orbik
