/*
 * Parses a dotted address in one pass, shifting each number into a 32-bit value from the left.
 */
#include "modbus/DottedIPv4.h"

namespace orbik {

bool ParseDottedIPv4(const QString& text, QHostAddress& address) {
  quint32 value = 0;
  int parts = 0;
  int digits = 0;
  int number = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'.') {
      if (digits == 0 || number > 255 || ++parts > 4) return false;
      value = (value << 8) | static_cast<quint32>(number);
      digits = number = 0;
    } else if (text[i] >= u'0' && text[i] <= u'9' && digits < 3) {
      number = 10 * number + (text[i].unicode() - u'0');
      ++digits;
    } else {
      return false;
    }
  }
  if (parts != 4) return false;
  address = QHostAddress(value);
  return true;
}

}  // namespace orbik
