/*
 * Turns the argument list into a WindowOptions in one pass and supplies the help text. Mistakes do
 * not stop the pass: they are noted in the result, and the caller decides what to do with them.
 * Nothing is printed here.
 */
#include "app/ui/WindowOptions.h"

namespace orbik {

WindowOptions ParseWindowOptions(const QStringList& arguments) {
  WindowOptions options;
  // Keeps the first problem only; later ones do not overwrite it.
  const auto fail = [&options](const QString& why) {
    if (options.error.isEmpty()) options.error = why;
  };
  static const QString kFolderIs = QStringLiteral("--folder=");
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--help")) {
      options.help = true;
    } else if (argument == QLatin1String("--version")) {
      options.version = true;
    } else if (argument == QLatin1String("--folder") || argument.startsWith(kFolderIs)) {
      // Both spellings are accepted. "--folder=/srv/data" is cut after the equals sign and gives
      // "/srv/data"; a bare "--folder" needs a following argument.
      const bool joined = argument.startsWith(kFolderIs);
      if (!joined && i + 1 >= arguments.size()) {
        fail(QStringLiteral("--folder needs a folder"));
        continue;
      }
      // The increment consumes the next argument as the folder, so the loop does not judge it
      // again as an option.
      const QString folder = joined ? argument.mid(kFolderIs.size()) : arguments[++i];
      if (folder.isEmpty()) fail(QStringLiteral("--folder needs a folder"));
      // A repeated --folder replaces the earlier one, so the last counts.
      options.folder = folder;
    } else {
      fail(QStringLiteral("unknown argument: ") + argument);
    }
  }
  return options;
}

QString WindowHelpText() {
  return QStringLiteral(
      "Usage: OrbikData [--folder DIR]\n"
      "\n"
      "Reads the stored data out of heat meters of the families ОРБИК-306/307/308, ТИЛЬ and\n"
      "ОРБИК-213 over Modbus RTU (a serial line, a TCP gateway or a modem) and saves it as\n"
      "semicolon-separated files. Everything else is done in the window.\n"
      "\n"
      "Options:\n"
      "  --folder DIR  keep the INI file OrbikData.ini, the Data folder and the Protocols folder\n"
      "                in DIR (made when missing).\n"
      "  --version     print the version and end.\n"
      "  --help        print this text and end.\n"
      "\n"
      "Without --folder the program keeps its files beside itself when it may write there (a\n"
      "copy in a folder of the user's own), and otherwise, as when it is installed, in\n"
      "$XDG_DATA_HOME/OrbikData (~/.local/share/OrbikData by default), made on its first start.\n"
      "The first line of each day's log names the folder in use.\n");
}

}  // namespace orbik
