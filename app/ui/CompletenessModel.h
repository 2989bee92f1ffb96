// The completeness map of a month: a row per meter and archive kind, a column
// per day, each cell coloured by how complete that day's records are. Hourly:
// every hour, some hours, none. Daily: the day's record or none. Monthly: the
// month's record or none, on every day of the row.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <functional>
#include <vector>

#include "meters/MeterDriver.h"

namespace orbik {

class CompletenessModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum class Cell { Full, Some, None, NotYet };  // NotYet: a day still to come
  static QColor Colour(Cell cell);

  struct Row {
    qint64 meter = 0;
    QString meterName;
    ArchiveKind kind = ArchiveKind::Hourly;
    std::vector<int> counts;  // records of each day, index 0 the first
  };

  explicit CompletenessModel(QObject* parent = nullptr);

  // The rows of the month of `month`; `today` ends the days that can be
  // complete.
  void SetRows(const QDate& month, std::vector<Row> rows, const QDate& today);
  // The record times of a row's day, for the hours that a tooltip names as
  // missing.
  std::function<std::vector<QDateTime>(const Row& row, const QDate& day)> TimesOf;

  const Row& RowAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  QDate DayOf(int column) const { return month_.addDays(column); }
  Cell CellAt(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QString Missing(int row, int column) const;

  QDate month_;  // its first day
  QDate today_;
  std::vector<Row> rows_;
};

}  // namespace orbik
