// The command line of orbik-report and its run.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "report/MonthReports.h"

namespace orbik {

struct ReportOptions {
  QDate month;           // --month YYYY-MM, its first day
  QStringList meters;    // --meter MODEL/FACTORY, any number
  QStringList profiles;  // --profile NAME, any number
  ReportFormats formats;
  QString out;     // --out DIR; empty: Reports/YYYY-MM in the program folder
  QString store;   // --store URL
  QString folder;  // --folder DIR: the program folder
  bool help = false;
  bool version = false;
};

// Exit codes.
inline constexpr int kReportClean = 0;
inline constexpr int kReportFlawed = 1;  // a missing day or a sum that does not reconcile
inline constexpr int kReportUsage = 2;
inline constexpr int kReportFailed = 3;  // the store or a file failed

std::optional<ReportOptions> ParseReportOptions(const QStringList& arguments, QString* error);
QString ReportHelp();

// Makes the reports in the program folder `folder`; the summary's lines to `out`, messages to
// `err`.
int RunReportCommand(const ReportOptions& options, const QString& folder, FILE* out, FILE* err);

}  // namespace orbik
