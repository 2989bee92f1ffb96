// A report as blocks of rows and cells, the one layout that the PDF, XLSX and CSV files render:
// each cell has its text and, when it is a number, the number, so that a spreadsheet gets numbers.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "report/MonthReport.h"

namespace orbik {

struct ReportCell {
  QString text;
  std::optional<double> number;
  bool marked = false;  // a day without data, a sum that does not reconcile
};
using ReportRow = std::vector<ReportCell>;

struct ReportBlock {
  enum class Kind {
    Title,       // one line
    Fields,      // label and value rows
    Table,       // rows[0] is the heading, repeated on every page
    Signatures,  // the lines for both signatures
  };
  Kind kind = Kind::Fields;
  QString caption;  // above a table
  std::vector<ReportRow> rows;
};

struct ReportLayout {
  QString name;  // a sheet's name: "ОРБИК-307 00012345", "Сводка"
  std::vector<ReportBlock> blocks;
};

ReportLayout LayoutOf(const MonthReport& report);

// The summary of a month's reports: a line per meter.
ReportLayout SummaryLayout(const std::vector<MonthReport>& reports, const QDate& month,
                           const QDateTime& made, const QString& store);

// "дней с данными 30 из 31"; the mismatches' text, or "сходится", or "нет показаний".
QString DaysWithDataText(const MonthReport& report);
QString ReconciliationText(const MonthReport& report);

}  // namespace orbik
