// orbik-report: the monthly heat-consumption reports of the meters in OrbikData's store, as PDF,
// XLSX and CSV files, and their summary; exit 1 when a report lacks a day or does not reconcile.
#include <QGuiApplication>
#include <cstdio>

#include "Version_Def.h"
#include "modbus/ProgramFolder.h"
#include "reporttool/ReportCommand.h"

using namespace orbik;

int main(int argc, char** argv) {
  // The PDF's fonts come through QtGui; the program shows no window and a scheduled run has no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QString error;
  const std::optional<ReportOptions> options =
      ParseReportOptions(application.arguments().mid(1), &error);
  if (!options) {
    std::fprintf(stderr, "orbik-report: %s (--help)\n", error.toLocal8Bit().constData());
    return kReportUsage;
  }
  if (options->help) {
    std::fputs(ReportHelp().toLocal8Bit().constData(), stdout);
    return kReportClean;
  }
  if (options->version) {
    std::puts("orbik-report " ORBIK_VERSION_TEXT);
    return kReportClean;
  }
  const std::optional<QString> folder = ChooseProgramFolder(options->folder, &error);
  if (!folder) {
    std::fprintf(stderr, "orbik-report: %s\n", error.toLocal8Bit().constData());
    return kReportUsage;
  }
  return RunReportCommand(*options, *folder, stdout, stderr);
}
