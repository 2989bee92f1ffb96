#include "store/SlotValues.h"

#include <QStringList>
#include <cmath>
#include <limits>

#include "app/ValueText.h"

namespace orbik {
namespace {

std::uint32_t FlagWord(double value) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::nearbyint(value)));
}

}  // namespace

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
  for (int i = 0; i < kSlotCount; ++i) {
    const std::uint16_t kind = tables.ParamKinds[i];
    if (kind == kNoKind) continue;
    if (!text.isEmpty()) text += u';';
    const double value = tables.ParamValues[i];
    text += QString::number(i) + u'=' +
            (kind == kFlags && std::isfinite(value) ? QString::number(FlagWord(value))
                                                    : NumberText(value, u'.'));
  }
  return text;
}

std::optional<std::uint32_t> FlagWords(const RunTables& tables) {
  std::optional<std::uint32_t> words;
  for (int i = 0; i < kSlotCount; ++i)
    if (tables.ParamKinds[i] == kFlags && std::isfinite(tables.ParamValues[i]))
      words = words.value_or(0) | FlagWord(tables.ParamValues[i]);
  return words;
}

bool DecodeSlotValues(const QString& text, RunTables& tables) {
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
