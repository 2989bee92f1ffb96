/*
 * Derives separators, text order and time format from OperatorLocale, which is asked again at each
 * call, so a changed default locale takes effect without a restart.
 */
#include "modbus/LocaleFormats.h"

#include <QCollator>
#include <algorithm>

namespace orbik {

QLocale OperatorLocale() {
  const QLocale locale;
  if (locale.language() != QLocale::C) return locale;
  static const QLocale russian(QLocale::Russian, QLocale::Russia);
  return russian;
}

QChar DecimalSeparator() {
  const QString point = OperatorLocale().decimalPoint();
  // A decimal point that is not exactly one UTF-16 unit cannot be a QChar, so the comma stands in.
  return point.size() == 1 ? point.front() : QChar(u',');
}

QString TimeSeparator() {
  return TimeSeparatorOf(OperatorLocale().timeFormat(QLocale::LongFormat));
}

QString TimeSeparatorOf(QStringView timeFormat) {
  bool quoted = false;
  // Punctuation before the hours does not count: "a, h.mm" gives the point, not the comma.
  bool afterHours = false;
  for (const QChar ch : timeFormat) {
    if (ch == u'\'') {
      quoted = !quoted;  // a doubled quote, the literal quote, opens and closes again at once
      continue;
    }
    if (quoted) continue;
    if (ch == u'h' || ch == u'H') {
      afterHours = true;
    } else if (afterHours && ch == u'm') {
      break;
    } else if (afterHours && ch.isPunct()) {
      return QString(ch);
    }
  }
  return QStringLiteral(":");
}

void SortAsOperator(QStringList& texts) {
  QCollator collator(OperatorLocale());
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(texts.begin(), texts.end(), [&collator](const QString& a, const QString& b) {
    return collator.compare(a, b) < 0;
  });
}

QString LongTimeFormat() {
  QString format = OperatorLocale().timeFormat(QLocale::LongFormat);
  // Removing the zone letters can leave a blank at the end, as in "HH:mm:ss t", hence the trim.
  format.remove(QLatin1Char('t'));
  return format.trimmed();
}

}  // namespace orbik
