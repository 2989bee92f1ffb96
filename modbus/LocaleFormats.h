// The operator's locale settings: decimal and time separators, short date and long time formats,
// the order of texts.
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace orbik {

// The default locale, or Russian where the system gives only the C locale: ":" and "," and the
// dd.MM.yyyy dates suit the program's Russian texts.
QLocale OperatorLocale();

QChar DecimalSeparator();
// The separator of hours, minutes and seconds: TimeSeparatorOf the operator's long time format.
QString TimeSeparator();
// The first punctuation character between the hours and the minutes of a time format (Qt's
// format letters, literal text in single quotes skipped); ":" when there is none, as in formats
// that set the hours apart by a blank or a word ("HH 'h' mm", "H時mm分").
QString TimeSeparatorOf(QStringView timeFormat);

// Sorts texts as the operator's language orders them, without regard to case ("Ёлка" before
// "Ячейка"); texts that compare equal keep their order.
void SortAsOperator(QStringList& texts);

// The operator's long time format, without the time zone that some locales add to it (a meter's
// clock has none).
QString LongTimeFormat();

}  // namespace orbik
