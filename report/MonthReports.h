// The month's reports of the meters asked for (all the store's meters with records in the month
// when none is named) written as files, and their summary: what orbik-report and the window's
// report dialog both do.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "report/MonthReport.h"
#include "store/RecordStore.h"

namespace orbik {

struct ReportFormats {
  bool pdf = true;
  bool xlsx = true;
  bool csv = true;
};
// "pdf,xlsx,csv" in any order and any part; nothing for an unknown or empty name.
std::optional<ReportFormats> ParseReportFormats(const QString& text);

struct ReportRequest {
  QDate month;           // any day of it
  QStringList meters;    // "MODEL/FACTORY"
  QStringList profiles;  // the meters these profiles read
  ReportFormats formats;
  QString folder;       // where the files go; made when missing
  bool summary = true;  // a summary of all the reports in each format
};

struct ReportOutcome {
  std::vector<MonthReport> reports;
  QStringList files;    // written, the reports' first, in their order
  bool flawed = false;  // a report has a missing day or a sum that does not reconcile
};

// "2024-03 ОРБИК-307 00012345" (and ".pdf", ".xlsx", ".csv"): a folder of them sorts by month,
// model and meter; "2024-03 сводка" for the summary.
QString ReportBaseName(const MonthReport& report);
QString SummaryBaseName(const QDate& month);

// Nothing, with `problem` set, when the store fails, a named meter or profile is not in it, or a
// file cannot be written. PDF files need a QGuiApplication.
std::optional<ReportOutcome> MakeReports(RecordStore& store, const ReportRequest& request,
                                         const QDateTime& made, QString* problem);

}  // namespace orbik
