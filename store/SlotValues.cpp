/*
 * Converts a record's values between RunTables and the one-line text the store keeps. Text is
 * built slot by slot in rising order, either from a number (AppendSlotValue) or from the
 * characters a row shows (AppendShownValue). Both ways have to give the same characters for the
 * same value, because records are compared by this text. DecodeSlotValues goes back, but restores
 * values only: the kinds must come from a configuration.
 */
#include "store/SlotValues.h"

#include <QStringList>
#include <cmath>
#include <limits>

#include "app/ValueText.h"

namespace orbik {
namespace {

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// Whether `text` is a number exactly as NumberText writes it in the plain form (with either
// separator): no more than 15 significant digits, which a double keeps, no leading or trailing
// zero too many, at least 0.0001 and below 1E15 in magnitude, no zero with a sign.
bool IsPlainNumberText(QStringView text) {
  qsizetype at = text.startsWith(u'-') ? 1 : 0;
  const qsizetype wholeStart = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  const qsizetype whole = at - wholeStart;
  // "007" is refused here, and so is a whole part of more than 15 digits; such texts take the
  // slower way through a double.
  if (whole == 0 || whole > 15 || (whole > 1 && text[wholeStart] == u'0')) return false;
  const bool zeroWhole = text[wholeStart] == u'0';
  // "0" passes, "-0" does not.
  if (at == text.size()) return !zeroWhole || wholeStart == 0;
  if (text[at] != u',' && text[at] != u'.') return false;
  const qsizetype fractionStart = ++at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  const qsizetype fraction = at - fractionStart;
  if (at != text.size() || fraction == 0 || text.back() == u'0') return false;
  if (!zeroWhole) return whole + fraction <= 15;
  // Zeros after "0," are not significant digits: "0,00012" has three of them and two digits and
  // passes, "0,00001" has four and does not. The loop needs no bound, since the last character is
  // known not to be a zero.
  qsizetype zeros = 0;
  while (text[fractionStart + zeros] == u'0') ++zeros;
  return zeros <= 3 && fraction - zeros <= 15;
}

// "slot=", after a ";" unless `text` is empty.
static_assert(kSlotCount <= 100, "a slot's number has two digits at most");
void AppendSlot(QString& text, int slot) {
  if (!text.isEmpty()) text += u';';
  if (slot >= 10) text += QChar(u'0' + slot / 10);
  text += QChar(u'0' + slot % 10);
  text += u'=';
}

}  // namespace

std::uint32_t FlagWord(double value) {
  // Converted by way of a signed 64-bit integer, because a negative double cast straight to an
  // unsigned type is undefined; -1 becomes 0xFFFFFFFF. The value must be finite.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::nearbyint(value)));
}

std::optional<double> ParseValueText(QStringView text) {
  const bool negative = text.startsWith(u'-');
  const QStringView magnitude = negative ? text.mid(1) : text;
  double value = 0;
  if (magnitude == u"INF") {
    value = std::numeric_limits<double>::infinity();
  } else if (magnitude == u"NAN") {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    QString plain = magnitude.toString();
    plain.replace(u',', u'.');
    bool ok = false;
    value = plain.toDouble(&ok);
    if (!ok || plain.isEmpty() || !plain.at(0).isDigit()) return std::nullopt;
  }
  return negative ? -value : value;
}

QString EncodeSlotValues(const RunTables& tables) {
  QString text;
  for (int i = 0; i < kSlotCount; ++i)
    if (tables.ParamKinds[i] != kNoKind)
      AppendSlotValue(text, i, tables.ParamKinds[i], tables.ParamValues[i]);
  return text;
}

void AppendSlotValue(QString& text, int slot, std::uint16_t kind, double value) {
  AppendSlot(text, slot);
  text += kind == kFlags && std::isfinite(value) ? QString::number(FlagWord(value))
                                                 : NumberText(value, u'.');
}

bool AppendShownValue(QString& text, int slot, QStringView shown) {
  if (!IsPlainNumberText(shown)) {
    const std::optional<double> value = ParseValueText(shown);
    // kNoKind keeps AppendSlotValue out of its flag branch, so the value is written as a number.
    if (value) AppendSlotValue(text, slot, kNoKind, *value);
    return value.has_value();
  }
  AppendSlot(text, slot);
  const qsizetype start = text.size();
  text += shown;
  // Searched from this value's start: "12,5" for slot 3 adds "3=12.5".
  if (const qsizetype comma = text.indexOf(u',', start); comma >= 0) text[comma] = u'.';
  return true;
}

std::optional<std::uint32_t> FlagWords(const RunTables& tables) {
  std::optional<std::uint32_t> words;
  // A flag slot holding 0 gives the word 0, which differs from nothing at all.
  for (int i = 0; i < kSlotCount; ++i)
    if (tables.ParamKinds[i] == kFlags && std::isfinite(tables.ParamValues[i]))
      words = words.value_or(0) | FlagWord(tables.ParamValues[i]);
  return words;
}

bool DecodeSlotValues(const QString& text, RunTables& tables) {
  // Cleared first, so a slot missing from the text reads 0 and no value of an earlier record
  // stays. After a false return some slots may already be filled.
  tables.ParamValues.fill(0);
  if (text.isEmpty()) return true;
  for (const QStringView pair : QStringView(text).split(u';')) {
    const qsizetype equals = pair.indexOf(u'=');
    bool ok = false;
    const int slot = pair.left(equals).toInt(&ok);
    const std::optional<double> value = ParseValueText(pair.mid(equals + 1));
    if (equals < 0 || !ok || slot < 0 || slot >= kSlotCount || !value) return false;
    tables.ParamValues[slot] = *value;
  }
  return true;
}

}  // namespace orbik
