#include "modbus/LocaleFormats.h"

namespace orbik {

QLocale OperatorLocale() {
  const QLocale locale;
  if (locale.language() == QLocale::C) return QLocale(QLocale::Russian, QLocale::Russia);
  return locale;
}

QChar DecimalSeparator() {
  const QString point = OperatorLocale().decimalPoint();
  return point.size() == 1 ? point.front() : QChar(u',');
}

QString TimeSeparator() {
  // The separator is what stands between the hours and the minutes of the long time format.
  const QString format = OperatorLocale().timeFormat(QLocale::LongFormat);
  const qsizetype hour = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
  if (hour >= 0) {
    qsizetype start = hour;
    while (start < format.size() && format[start].toLower() == u'h') ++start;
    qsizetype end = start;
    while (end < format.size() && format[end] != u'm') ++end;
    if (end < format.size() && end > start) return format.mid(start, end - start);
  }
  return QStringLiteral(":");
}

QString LongTimeFormat() {
  QString format = OperatorLocale().timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return format.trimmed();
}

}  // namespace orbik
