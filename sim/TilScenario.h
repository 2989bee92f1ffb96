// The scenario file of the ТИЛЬ family: which meters a simulated line holds and what each of them
// stores. The form is described in sim/SCENARIOS.md.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

#include "sim/TilMeter.h"

namespace orbik::sim {

using TilMeters = std::map<std::uint8_t, TilMeter>;

// The meters that `text` describes; `now` dates the demo content. None with `*error` set (and
// the line number in it) when the text is not a scenario.
std::optional<TilMeters> ParseTilScenario(const QString& text, const QDateTime& now,
                                          QString* error);

}  // namespace orbik::sim
