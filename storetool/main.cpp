// orbik-store: the store of every record OrbikData and orbik-collect read, from the command line:
// filled from the files, written out as files, checked for gaps.
#include <QCoreApplication>
#include <cstdio>

#include "Version_Def.h"
#include "modbus/ProgramFolder.h"
#include "storetool/StoreCommand.h"

using namespace orbik;

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QString error;
  const std::optional<StoreOptions> options =
      ParseStoreOptions(application.arguments().mid(1), &error);
  if (!options) {
    std::fprintf(stderr, "orbik-store: %s (--help)\n", error.toLocal8Bit().constData());
    return kStoreUsage;
  }
  if (options->help) {
    std::fputs(StoreHelp().toLocal8Bit().constData(), stdout);
    return kStoreClean;
  }
  if (options->version) {
    std::puts("orbik-store " ORBIK_VERSION_TEXT);
    return kStoreClean;
  }
  const std::optional<QString> folder = ChooseProgramFolder(options->folder, &error);
  if (!folder) {
    std::fprintf(stderr, "orbik-store: %s\n", error.toLocal8Bit().constData());
    return kStoreUsage;
  }
  return RunStoreCommand(*options, *folder, stdout, stderr);
}
