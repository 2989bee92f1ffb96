/*
 * Writes text as local 8-bit bytes, ending at a null character.
 */
#include "modbus/ConsoleText.h"

namespace orbik {

void PrintText(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

}  // namespace orbik
