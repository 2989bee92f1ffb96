// A meter's monthly report from the store: a row per day of the daily archive, one column per
// value slot, the month's totals, the integral readings at the month's start and end beside the
// sum of the days, and the emergency archive's and journals' records of the month. Numbers are
// the meter's (MeterValue): sums and means carry no float noise.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "store/StoreReader.h"

namespace orbik {

struct ReportColumn {
  StoredSlot slot;
  Quantity quantity = Quantity::None;
  QString Heading() const;  // "Подача, Масса": the slot's name and its quantity
};

struct ReportDay {
  QDate day;
  bool hasData = false;        // false: "нет данных", never zeros
  std::vector<double> values;  // by column, MeterValue
};

struct ReportTotal {
  enum class Way { None, Sum, Mean };
  Way way = Way::None;
  double value = 0;
};

// The integral archive's reading of a column at the month's start and end, its difference and the
// sum of the days; they agree within `tolerance`, the meter's resolution.
struct Reconciliation {
  int column = 0;
  double start = 0;
  double end = 0;
  double difference = 0;
  double sumOfDays = 0;
  double tolerance = 0;
  bool agrees = true;
};

struct ReportEvent {
  QDateTime time;
  QString source;  // the kind's title
  QString text;    // the entry, or an emergency record's values
};

struct MonthReport {
  StoredMeter meter;
  QDate month;  // its first day
  QDateTime made;
  QString store;  // where it came from
  std::vector<ReportColumn> columns;
  std::vector<ReportDay> days;      // every day of the month
  std::vector<ReportTotal> totals;  // by column
  int daysWithData = 0;
  bool integralFound = false;                   // the integral archive holds both readings
  std::vector<Reconciliation> reconciliations;  // of the summed columns, when integralFound
  std::vector<ReportEvent> events;

  int DaysInMonth() const { return static_cast<int>(days.size()); }
  bool Complete() const { return daysWithData == DaysInMonth(); }
  bool Reconciles() const;
  // The time of the columns whose names mark time with faults ("Тнс"); nothing when none has.
  std::optional<double> FaultTime() const;
  // The total of the columns of a quantity, summed.
  double TotalOf(Quantity quantity) const;
  // The mismatched columns' headings, ", "-separated; empty when all agree.
  QString Mismatches() const;
  // A cell's text: MeterNumberText, or the flag word's text of the meter's family.
  QString CellText(int column, double value) const;
};

// Nothing, with `problem` set, when the store fails or the meter has no configuration.
std::optional<MonthReport> BuildMonthReport(StoreReader& reader, const StoredMeter& meter,
                                            const QDate& month, const QDateTime& made,
                                            const QString& store, QString* problem);

// "01.03.2024", "март 2024", "01.03.2024 00:00".
QString ReportDate(const QDate& day);
QString ReportMonth(const QDate& month);
QString ReportTime(const QDateTime& time);
// "ОРБИК-307 / 00012345: профиль "Котельная", адрес 5; ..." or "нет сведений".
QString ReadersText(const StoredMeter& meter);

}  // namespace orbik
