// Text for the terminal of a program without a window.
#pragma once

#include <QString>
#include <cstdio>

namespace orbik {

// Writes `text` to `stream` in the system's encoding, at once (a pipe or a log sees it as it
// comes).
void PrintText(std::FILE* stream, const QString& text);

}  // namespace orbik
