// The fonts of the windows: Tahoma where the system has it, otherwise a sans font with Cyrillic
// letters, always at a size in pixels so that the layout matches the pixel geometry.
#pragma once

#include <QFont>

namespace orbik {

// The window font at `pixelSize` pixels.
QFont UiFont(int pixelSize);

}  // namespace orbik
