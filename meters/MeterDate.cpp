/*
 * Builds a QDateTime from the numbers of a meter's answer, or throws ConversionError with all six
 * numbers in its text.
 */
#include "meters/MeterDate.h"

#include "modbus/RunErrors.h"

namespace orbik {

QDateTime MeterDateTime(int year, int month, int day, int hour, int minute, int second) {
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  // QDate itself accepts negative years and years past 9999, so the range is tested apart; 30
  // February or second 60 fails isValid.
  if (year < 1 || year > 9999 || !date.isValid() || !time.isValid())
    throw ConversionError(QStringLiteral("Неверная дата в ответе прибора: %1.%2.%3 %4:%5:%6")
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .arg(month, 2, 10, QLatin1Char('0'))
                              .arg(year, 4, 10, QLatin1Char('0'))
                              .arg(hour, 2, 10, QLatin1Char('0'))
                              .arg(minute, 2, 10, QLatin1Char('0'))
                              .arg(second, 2, 10, QLatin1Char('0')));
  // UTC has no daylight-saving gaps, so no valid hour is shifted.
  return QDateTime(date, time, Qt::UTC);
}

}  // namespace orbik
