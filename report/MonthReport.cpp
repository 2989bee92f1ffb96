/*
 * Turns one meter's stored records for a month into a MonthReport and answers questions about the
 * result. BuildMonthReport fixes the columns from the configured slots first, then fills the days,
 * the totals, the reconciliation and the events; the reconciliation compares against the totals,
 * so it must follow them. Columns, totals and the values of a day with data share one index, and
 * the methods of MonthReport rely on that. A failed read ends the build with no report and the
 * reason in `problem`.
 */
#include "report/MonthReport.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/KindTexts.h"

namespace orbik {
namespace {

// The decimals of a step of 10^-n; 0 for a step of 1 or more.
int DecimalsOf(double step) {
  if (step <= 0 || step >= 1) return 0;
  // Rounding instead of truncating absorbs the error of log10: a step of 0.001 gives 3 even if the
  // logarithm comes out as 2.9999999.
  return std::min(15, static_cast<int>(std::lround(-std::log10(step))));
}

// `value` at `decimals` places, as the double nearest that decimal: 192.2, not 192.20000000000005.
double Rounded(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  return QString::number(value, 'f', decimals).toDouble();
}

// Matched by prefix in two spellings, one with a Cyrillic first letter and one with the Latin
// letter that looks the same; the quantity must be Time as well.
bool IsFaultTime(const ReportColumn& column) {
  const QString name = column.slot.name.trimmed();
  return column.quantity == Quantity::Time &&
         (name.startsWith(QStringLiteral("Тнс"), Qt::CaseInsensitive) ||
          name.startsWith(QStringLiteral("Tнс"), Qt::CaseInsensitive));
}

}  // namespace

QString ReportColumn::Heading() const {
  const QString quantity = QuantityText(slot.kind);
  return slot.name.isEmpty() ? quantity : slot.name + QStringLiteral(", ") + quantity;
}

// Also true when there is nothing to compare, so check integralFound to tell "agrees" from "no
// readings".
bool MonthReport::Reconciles() const {
  return std::all_of(reconciliations.begin(), reconciliations.end(),
                     [](const Reconciliation& r) { return r.agrees; });
}

// The optional stays empty until a column matches, so a fault time of 0 differs from having no
// such column.
std::optional<double> MonthReport::FaultTime() const {
  std::optional<double> time;
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (IsFaultTime(columns[c])) time = time.value_or(0) + totals[c].value;
  return time;
}

// Means of the same quantity are skipped, since adding them up has no meaning; 0 when no column
// qualifies.
double MonthReport::TotalOf(Quantity quantity) const {
  double total = 0;
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c].quantity == quantity && totals[c].way == ReportTotal::Way::Sum)
      total += totals[c].value;
  return total;
}

QString MonthReport::Mismatches() const {
  QStringList names;
  for (const Reconciliation& r : reconciliations)
    if (!r.agrees) names << columns[r.column].Heading();
  return names.join(QStringLiteral(", "));
}

QString MonthReport::CellText(int column, double value) const {
  return MeterValueText(value, columns[column].slot.kind, meter.family);
}

QString ReportDate(const QDate& day) {
  return day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString ReportMonth(const QDate& month) {
  // The standalone name is the nominative one, "март" and not "марта", as no day precedes it.
  return QLocale(QLocale::Russian).standaloneMonthName(month.month()).toLower() + u' ' +
         QString::number(month.year());
}

QString ReportTime(const QDateTime& time) {
  return time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString ReadersText(const StoredMeter& meter) {
  QStringList readers;
  for (const RecordStore::Reader& reader : meter.readers)
    readers << (reader.profile.isEmpty()
                    ? QStringLiteral("окно программы, адрес %1").arg(reader.address)
                    : QStringLiteral("профиль \"%1\", адрес %2")
                          .arg(reader.profile)
                          .arg(reader.address));
  return readers.isEmpty() ? QStringLiteral("нет сведений") : readers.join(QStringLiteral("; "));
}

std::optional<MonthReport> BuildMonthReport(StoreReader& reader, const StoredMeter& meter,
                                            const QDate& month, const QDateTime& made,
                                            const QString& store, QString* problem) {
  MonthReport report;
  report.meter = meter;
  report.month = QDate(month.year(), month.month(), 1);
  report.made = made;
  report.store = store;
  const QDate first = report.month;
  // Going a month on and a day back handles every month length: 01.02.2024 becomes 01.03.2024,
  // then 29.02.2024.
  const QDate last = first.addMonths(1).addDays(-1);
  const auto fail = [&]() -> std::optional<MonthReport> {
    *problem = meter.Name() + QStringLiteral(": ") + reader.Problem();
    return std::nullopt;
  };

  // One set of slots, asked for with the month's last day, serves all the days of the report.
  const auto configured = reader.Slots(meter.id, last);
  if (!configured) return fail();
  if (configured->empty()) {
    *problem = QStringLiteral("%1: в хранилище нет конфигурации прибора").arg(meter.Name());
    return std::nullopt;
  }
  for (const StoredSlot& slot : *configured)
    report.columns.push_back({slot, QuantityOf(slot.kind)});
  const std::size_t columns = report.columns.size();

  // A day read twice (records of one time, counted) shows its last record.
  const auto daily = reader.Records(meter.id, ArchiveKind::Daily, first, last);
  if (!daily) return fail();
  // The pointers lead into `daily`, which must stay alive and unchanged while the map is used.
  std::map<QDate, const StoredRecord*> ofDay;
  for (const StoredRecord& record : *daily) ofDay[record.time.date()] = &record;

  // The finest step of each column's values: the decimals of its totals.
  std::vector<double> step(columns, 0);
  // Walks the calendar, not the records, so a day without a record still gets its row, with
  // hasData false and no values.
  for (QDate day = first; day <= last; day = day.addDays(1)) {
    ReportDay row{day, false, {}};
    if (const auto found = ofDay.find(day); found != ofDay.end()) {
      row.hasData = true;
      ++report.daysWithData;
      for (std::size_t c = 0; c < columns; ++c) {
        // The record is indexed by the slot's own index, the row by the column's position; the two
        // may differ.
        const double value = MeterValue(found->second->values[report.columns[c].slot.index]);
        row.values.push_back(value);
        const double resolution = ValueResolution(value);
        // 0 means no step known yet. Resolutions of 0.01, 0.001 and 0.01 leave 0.001, so the
        // column's total gets 3 decimals.
        if (resolution > 0 && (step[c] == 0 || resolution < step[c])) step[c] = resolution;
      }
    }
    report.days.push_back(std::move(row));
  }

  for (std::size_t c = 0; c < columns; ++c) {
    // A column neither summed nor averaged keeps Way::None, but is still pushed to keep totals
    // parallel to columns.
    ReportTotal total;
    const Quantity quantity = report.columns[c].quantity;
    if (IsSummed(quantity) || IsAveraged(quantity)) {
      double sum = 0;
      for (const ReportDay& day : report.days)
        if (day.hasData) sum += day.values[c];
      const int decimals = DecimalsOf(step[c]);
      if (IsSummed(quantity)) {
        total = {ReportTotal::Way::Sum, Rounded(sum, decimals)};
      } else if (report.daysWithData > 0) {
        // A mean shows two decimals more than the days it is of.
        total = {ReportTotal::Way::Mean, Rounded(sum / report.daysWithData, decimals + 2)};
      } else {
        // Without a single day of data there is nothing to divide by.
        total = {ReportTotal::Way::Mean, 0};
      }
    }
    report.totals.push_back(total);
  }

  // The integral archive's readings at the first moments of this month and of the next.
  const auto integral =
      reader.Records(meter.id, ArchiveKind::IntegralMonthly, first, last.addDays(1));
  if (!integral) return fail();
  const StoredRecord* start = nullptr;
  const StoredRecord* end = nullptr;
  for (const StoredRecord& record : *integral) {
    // The first record of each date is kept here, unlike the daily archive, where the last one
    // wins. For March 2024 the dates are 01.03.2024 and 01.04.2024.
    if (record.time.date() == first && !start) start = &record;
    if (record.time.date() == last.addDays(1) && !end) end = &record;
  }
  report.integralFound = start && end;
  if (report.integralFound) {
    for (std::size_t c = 0; c < columns; ++c) {
      // Skipped columns leave no entry, so a reconciliation's position is not its column; r.column
      // holds that.
      if (report.totals[c].way != ReportTotal::Way::Sum) continue;
      Reconciliation r;
      r.column = static_cast<int>(c);
      const int slot = report.columns[c].slot.index;
      r.start = MeterValue(start->values[slot]);
      r.end = MeterValue(end->values[slot]);
      // The coarsest step decides: readings with steps of 0.01 and 0.1 and days with 0.001 give a
      // tolerance of 0.1.
      r.tolerance = std::max({ValueResolution(r.start), ValueResolution(r.end), step[c]});
      // The difference at the finer of the two readings' steps.
      const auto stepOf = [&](double reading) {
        // A reading without a positive resolution borrows the tolerance; a 0 here would win the
        // minimum below and drop all the decimals.
        const double resolution = ValueResolution(reading);
        return resolution > 0 ? resolution : r.tolerance;
      };
      r.difference = Rounded(r.end - r.start, DecimalsOf(std::min(stepOf(r.start), stepOf(r.end))));
      r.sumOfDays = report.totals[c].value;
      // Within one step of the coarsest of them, and a hair for the binary sums.
      r.agrees = std::fabs(r.difference - r.sumOfDays) <= r.tolerance * (1 + 1e-9) + 1e-9;
      report.reconciliations.push_back(r);
    }
  }

  // The emergency archive's records and the journals' entries of the month, in time order.
  const auto emergency = reader.Records(meter.id, ArchiveKind::EmergencyDaily, first, last);
  if (!emergency) return fail();
  for (const StoredRecord& record : *emergency) {
    QStringList values;
    for (std::size_t c = 0; c < columns; ++c)
      values << report.columns[c].slot.name + u'=' +
                    report.CellText(static_cast<int>(c),
                                    record.values[report.columns[c].slot.index]);
    report.events.push_back({record.time, TextsOf(ArchiveKind::EmergencyDaily).title,
                             values.join(QStringLiteral("; "))});
  }
  for (const ArchiveKind kind : {ArchiveKind::EventJournal, ArchiveKind::ProtectedJournal}) {
    const auto entries = reader.Entries(meter.id, kind, first, last);
    if (!entries) return fail();
    for (const StoredEntry& entry : *entries)
      report.events.push_back({entry.time, TextsOf(kind).title, entry.text});
  }
  // Stable, so events of the same moment keep the order they were added in: emergency records,
  // then the event journal, then the protected one.
  std::stable_sort(report.events.begin(), report.events.end(),
                   [](const ReportEvent& a, const ReportEvent& b) { return a.time < b.time; });
  return report;
}

}  // namespace orbik
