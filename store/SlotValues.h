// A record's values as the store keeps them: "slot=value" for every slot with a kind, joined by
// ";", each value exactly as the files show it (15 significant digits, "." as the separator) and a
// flag word as its integer, so that a record read by a run and the same record imported from its
// file are equal.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "meters/MeterDriver.h"

namespace orbik {

// A value as a row or the store shows it: "12,5" or "12.5", "1E15", "-INF", "NAN".
std::optional<double> ParseValueText(QStringView text);

// The text of the values of the slots with a kind in `tables`.
QString EncodeSlotValues(const RunTables& tables);
// One slot's part of that text, appended ("slot=value", after a ";" unless `text` is empty).
void AppendSlotValue(QString& text, int slot, std::uint16_t kind, double value);
// The same for a value of any kind but flags as a row shows it ("12,5"): the row's own text when
// it is already the text kept, without reading it as a number; false when it is no value.
bool AppendShownValue(QString& text, int slot, QStringView shown);
// The flag word of a flag slot's finite value.
std::uint32_t FlagWord(double value);
// The flag words of the record's flag slots together (bitwise or); nothing without a flag slot.
std::optional<std::uint32_t> FlagWords(const RunTables& tables);
// Fills ParamValues from `text`; false when it is not such a text.
bool DecodeSlotValues(const QString& text, RunTables& tables);

}  // namespace orbik
