// The window program's command line: --folder DIR, --version and --help.
#pragma once

#include <QString>
#include <QStringList>

namespace orbik {

struct WindowOptions {
  QString folder;  // empty: the program chooses its own folder
  bool help = false;
  bool version = false;
  QString error;  // what was not understood, empty when everything was
};

// Reads every argument (without the program's name). --help and --version are taken wherever they
// stand, also after an argument that was not understood.
WindowOptions ParseWindowOptions(const QStringList& arguments);

QString WindowHelpText();

}  // namespace orbik
