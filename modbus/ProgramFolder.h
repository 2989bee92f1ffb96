#pragma once

#include <QString>

namespace orbik {

// The folder of the program's executable, ending in '/'. The INI file, the Data folder and the
// Protocols folder lie under it. Needs the application object.
QString ProgramFolder();

}  // namespace orbik
