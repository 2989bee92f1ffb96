// Where the program keeps its INI file, its Data folder and its Protocols folder. The window and
// the command-line reader choose it the same way.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace orbik {

// The places that the choice looks at.
struct ProgramPlaces {
  QString executable;  // the folder of the program's executable
  QString installed;   // the folder that the build installs the programs to
  QString userData;    // the user's data folder for the program; empty when there is none
};

// Why there is no user's data folder.
inline constexpr QStringView kNoUserDataFolder =
    u"не заданы HOME и XDG_DATA_HOME: нет папки данных пользователя, укажите --folder";

// This program's places: the executable's folder (needs the application object), the build's
// install folder, and $XDG_DATA_HOME/OrbikData (~/.local/share/OrbikData when it is unset or not
// absolute, nothing without a home either; %LOCALAPPDATA%\OrbikData on Windows).
ProgramPlaces ThisProgramsPlaces();

// The folder that is chosen without --folder (below), as it is named, not made; empty when that
// is the user's data folder and there is none.
QString DefaultProgramFolder(const ProgramPlaces& places);

// The program's folder, ending in '/', made with its parents when missing:
// - `folderOption` (a command line's --folder DIR) when it is not empty, relative to the current
//   folder;
// - else the executable's folder when the program may write there and it is not the install
//   folder: a copy in a folder of the user's own keeps everything beside itself;
// - else (installed) the user's data folder.
// Nullopt with `*error` set when the folder can be neither made nor written; the text names the
// folder and the system's reason.
std::optional<QString> ChooseProgramFolder(const QString& folderOption, const ProgramPlaces& places,
                                           QString* error);
std::optional<QString> ChooseProgramFolder(const QString& folderOption, QString* error);

}  // namespace orbik
