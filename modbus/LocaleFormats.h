// The operator's locale settings: decimal and time separators, short date and long time formats.
#pragma once

#include <QChar>
#include <QLocale>

namespace orbik {

// The default locale, or Russian where the system gives only the C locale: ":" and "," and the
// dd.MM.yyyy dates suit the program's Russian texts.
QLocale OperatorLocale();

QChar DecimalSeparator();
QString TimeSeparator();

// The operator's long time format, without the time zone that some locales add to it (a meter's
// clock has none).
QString LongTimeFormat();

}  // namespace orbik
