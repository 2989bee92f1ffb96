/*
 * Turns a slot's double into the text of an archive row. A finite flag word goes to the family's
 * own function, everything else to NumberText. That one rounds to 15 digits first, picks plain or
 * scientific form by the exponent of the rounded number, and sets the digits around the separator
 * itself.
 */
#include "app/ValueText.h"

#include <charconv>
#include <cmath>

#include "meters/MeterDriver.h"

namespace orbik {
namespace {

constexpr int kSignificantDigits = 15;
constexpr int kLowestPlainExponent = -4;  // 0.0001

}  // namespace

QString NumberText(double value, QChar decimalSeparator) {
  const QString sign = std::signbit(value) ? QStringLiteral("-") : QString();
  if (std::isnan(value)) return sign + QStringLiteral("NAN");
  if (std::isinf(value)) return sign + QStringLiteral("INF");
  // The sign is not used here, so -0.0 gives "0" as well.
  if (value == 0) return QStringLiteral("0");

  // d.dddddddddddddde±x: the value rounded to 15 significant digits, whatever the C locale says.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view text(buffer, result.ptr - buffer);
  const std::size_t e = text.find('e');
  QString digits = QString::fromLatin1(text.substr(0, 1));
  // Skips the point at index 1: 12.5 arrives as 1.25000000000000e+01 and leaves the digits 125
  // with exponent 1.
  digits += QString::fromLatin1(text.substr(2, e - 2));
  while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a '+' is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);

  QString out = sign;
  if (exponent >= kLowestPlainExponent && exponent < kSignificantDigits) {
    if (exponent < 0) {
      out += u'0';
      out += decimalSeparator;
      // 0.00012 has the digits 12 and exponent -4: three zeros, then 12.
      out += QString(-exponent - 1, u'0');
      out += digits;
    } else {
      const qsizetype whole = exponent + 1;
      if (digits.size() <= whole) {
        out += digits + QString(whole - digits.size(), u'0');
      } else {
        out += digits.left(whole);
        out += decimalSeparator;
        out += digits.mid(whole);
      }
    }
    return out;
  }
  out += digits.front();
  if (digits.size() > 1) out += decimalSeparator + digits.mid(1);
  return out + u'E' + QString::number(exponent);
}

QString ValueText(double value, std::uint16_t kind, const FlagsText& flagsText,
                  QChar decimalSeparator) {
  if (kind != kFlags || !std::isfinite(value)) return NumberText(value, decimalSeparator);
  // The low 32 bits of the nearest integer, also for values beyond any integer type.
  constexpr double kWord = 4294967296.0;
  double low = std::fmod(std::nearbyint(value), kWord);
  // -1 becomes 4294967295, all 32 bits set. The cast below is defined only for values that fit the
  // unsigned type.
  if (low < 0) low += kWord;
  return flagsText(static_cast<std::uint32_t>(low));
}

}  // namespace orbik
