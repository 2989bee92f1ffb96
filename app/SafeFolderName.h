// Folder names made of texts that come from a meter (model name, factory number).
#pragma once

#include <QString>

namespace orbik {

// The text itself when it is a name every file system accepts and that stays one level deep;
// otherwise the text with "_" for every character that is not: separators, control characters
// and NUL, the characters < > : " | ? *, trailing dots and blanks (so "." and ".." become "_" and
// "__"). An empty text becomes "_", and a device name of Windows (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-9, LPT0-9 and COM or LPT with ¹ ² ³, in any case, with or without an extension)
// gets a "_" in front.
QString SafeFolderName(const QString& text);

}  // namespace orbik
