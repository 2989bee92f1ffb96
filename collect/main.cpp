// orbik-collect: the saved profiles of OrbikData read from the command line, for cron, a systemd
// timer or the Windows Task Scheduler.
#include <QCoreApplication>
#include <optional>

#include "Version_Def.h"
#include "collect/CollectOptions.h"
#include "collect/CollectReport.h"
#include "collect/Collector.h"
#include "modbus/EndSignals.h"
#include "modbus/NativeFile.h"
#include "modbus/ProgramFolder.h"

using namespace orbik;

int main(int argc, char** argv) {
  EndSignals::BlockForProcess();
  LetFileSizeLimitFailWrites();
  QCoreApplication application(argc, argv);
  CollectReport report(stdout, stderr, CollectReport::OutputIsTerminal());
  QString error;
  const std::optional<CollectOptions> options =
      ParseCollectOptions(application.arguments().mid(1), &error);
  if (!options) {
    report.PrintError(QStringLiteral("orbik-collect: %1 (--help)").arg(error));
    return kCollectUsage;
  }
  if (options->help) {
    report.Print(CollectHelp(DefaultProgramFolder(ThisProgramsPlaces())));
    return kCollectClean;
  }
  if (options->version) {
    report.Print(QStringLiteral("orbik-collect " ORBIK_VERSION_TEXT));
    return kCollectClean;
  }
  // The same program folder as the window's: its own, the user's data folder when installed, or
  // --folder.
  const std::optional<QString> folder = ChooseProgramFolder(options->folder, &error);
  if (!folder) {
    report.PrintError(QStringLiteral("orbik-collect: ") + error);
    return kCollectUsage;
  }
  Collector collector(*options, *folder, report);
  return collector.Run();
}
