/*
 * Serves a month's map to a table view from the day counts handed in by SetRows; it reads no store
 * itself. CellAt judges a cell by the row's kind, the counts and today's date, and both the
 * background and the tooltip follow its verdict. Only the tooltip of a partly filled hourly cell
 * needs more: the record times, which it asks for through TimesOf.
 */
#include "app/ui/CompletenessModel.h"

#include <numeric>

#include "app/KindTexts.h"

namespace orbik {
namespace {

constexpr int kHoursOfADay = 24;

bool IsMonthly(ArchiveKind kind) {
  return kind == ArchiveKind::Monthly || kind == ArchiveKind::IntegralMonthly;
}

}  // namespace

QColor CompletenessModel::Colour(Cell cell) {
  switch (cell) {
    case Cell::Full:
      return QColor(0x7c, 0xc6, 0x7c);
    case Cell::Some:
      return QColor(0xf2, 0xd0, 0x5a);
    case Cell::None:
      return QColor(0xe0, 0x6c, 0x6c);
    case Cell::NotYet:
      break;
  }
  return QColor(0xf0, 0xf0, 0xf0);
}

CompletenessModel::CompletenessModel(QObject* parent) : QAbstractTableModel(parent) {}

void CompletenessModel::SetRows(const QDate& month, std::vector<Row> rows, const QDate& today) {
  beginResetModel();
  // DayOf adds the column number to this date, so it has to be the first whatever day of the month
  // was passed in.
  month_ = QDate(month.year(), month.month(), 1);
  today_ = today;
  rows_ = std::move(rows);
  endResetModel();
}

CompletenessModel::Cell CompletenessModel::CellAt(int row, int column) const {
  const Row& r = RowAt(row);
  const QDate day = DayOf(column);
  // The whole month's counts are summed, so one record on any day colours the entire row. Without
  // one, a month before today's is None and the current one NotYet.
  if (IsMonthly(r.kind))
    return std::accumulate(r.counts.begin(), r.counts.end(), 0) > 0 ? Cell::Full
           : month_ < QDate(today_.year(), today_.month(), 1)       ? Cell::None
                                                                    : Cell::NotYet;
  if (day > today_) return Cell::NotYet;
  // Each column reads its own entry, so a row that is not monthly must bring a count for every day
  // of the month.
  const int count = r.counts[static_cast<std::size_t>(column)];
  if (count == 0) return day == today_ ? Cell::NotYet : Cell::None;
  if (r.kind != ArchiveKind::Hourly) return Cell::Full;
  // An hourly row with 23 records is Some for yesterday but NotYet for today, as the rest may
  // still come; with 24 both are Full.
  return count >= kHoursOfADay ? Cell::Full : day == today_ ? Cell::NotYet : Cell::Some;
}

int CompletenessModel::rowCount(const QModelIndex& parent) const {
  // Cells of a table have no children, so a valid parent gives 0.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CompletenessModel::columnCount(const QModelIndex& parent) const {
  // Until SetRows has given a month the date is invalid and there are no columns.
  return parent.isValid() || !month_.isValid() ? 0 : month_.daysInMonth();
}

QVariant CompletenessModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::BackgroundRole:
      return Colour(CellAt(index.row(), index.column()));
    case Qt::ToolTipRole:
      return Missing(index.row(), index.column());
    default:
      return {};
  }
}

QString CompletenessModel::Missing(int row, int column) const {
  const Row& r = RowAt(row);
  const QDate day = DayOf(column);
  // The three texts are filled in by one call, so a "%1" inside a meter's name is not taken for a
  // place to fill.
  const QString what = QStringLiteral("%1, %2, %3: ")
                           .arg(r.meterName, TextsOf(r.kind).title,
                                IsMonthly(r.kind) ? day.toString(QStringLiteral("MM.yyyy"))
                                                  : day.toString(QStringLiteral("dd.MM.yyyy")));
  switch (CellAt(row, column)) {
    case Cell::Full:
      return what + QStringLiteral("все записи");
    case Cell::NotYet:
      return what + QStringLiteral("день не закончился");
    case Cell::None:
      return what + (IsMonthly(r.kind) ? QStringLiteral("нет записи за месяц")
                     : r.kind == ArchiveKind::Hourly ? QStringLiteral("нет ни одного часа")
                                                     : QStringLiteral("нет записи за день"));
    case Cell::Some:
      break;
  }
  // Which hours are missing, from the day's record times.
  bool present[kHoursOfADay] = {};
  if (TimesOf)
    for (const QDateTime& time : TimesOf(r, day)) present[time.time().hour()] = true;
  QStringList hours;
  for (int hour = 0; hour < kHoursOfADay; ++hour)
    if (!present[hour]) hours << QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
  return what + QStringLiteral("%1 из 24 часов, нет: %2")
                    .arg(r.counts[static_cast<std::size_t>(column)])
                    .arg(hours.join(QStringLiteral(", ")));
}

QVariant CompletenessModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Sections count from 0, days of the month from 1.
  if (orientation == Qt::Horizontal) return section + 1;
  const Row& r = RowAt(section);
  return QStringLiteral("%1, %2").arg(r.meterName, TextsOf(r.kind).title);
}

}  // namespace orbik
