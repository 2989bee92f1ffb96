#pragma once

#include <QDateTime>

namespace orbik {

// The wall-clock moment a meter's answer gives. Throws ConversionError when the numbers form no
// valid date (Gregorian calendar, years 1 to 9999) or no valid time of day.
QDateTime MeterDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace orbik
