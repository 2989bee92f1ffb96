// The text of a slot's value in an archive row.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>

#include "modbus/LocaleFormats.h"

namespace orbik {

// The text a family's files show for a flag word (the driver's FlagsToText).
using FlagsText = std::function<QString(std::uint32_t)>;

// General format with 15 significant digits: plain when the rounded number has at most 15 digits
// before the separator and is at least 0.0001 in magnitude ("12,5", "0,00012"), otherwise
// scientific ("1,5E20", "9E-5", "1E15"); "0" for zero; "INF" and "NAN", with "-" when the sign bit
// is set.
QString NumberText(double value, QChar decimalSeparator = DecimalSeparator());

// A flag word (kind `f`) is rounded half to even and its low 32 bits go through `flagsText`; a
// flag word that is no finite number shows as a number would. Every other kind is NumberText.
QString ValueText(double value, std::uint16_t kind, const FlagsText& flagsText,
                  QChar decimalSeparator = DecimalSeparator());

}  // namespace orbik
