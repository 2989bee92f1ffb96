/*
 * Makes meter texts one-line by swapping characters in a copy, so lengths stay unchanged.
 */
#include "app/MeterText.h"

namespace orbik {

QString OneLineText(QStringView text) {
  QString line = text.toString();
  for (QChar& ch : line)
    if (ch.unicode() < 0x20) ch = u' ';
  return line;
}

QString ColumnText(QStringView text) {
  return OneLineText(text).replace(u';', u',');
}

}  // namespace orbik
