// The scenario files of the ОРБИК families: which meters a simulated line holds and what each of
// them stores. Every family knows the lines meter, demo, model, clock, factory, config and the
// records of its archives; the families differ in their stores, in the names an ОРБИК-30x meter
// keeps, and in their journal entries (texts or event codes). The form is described in
// sim/SCENARIOS.md.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sim/Orbik30xMeter.h"

namespace orbik::sim {

using OrbikMeters = std::map<std::uint8_t, Orbik30xMeter>;

struct OrbikScenarioForm {
  Orbik30xMeter (*blank)();                               // what a meter holds before its lines
  Orbik30xMeter (*demo)(const QDateTime& now);            // what the line "demo" gives it
  std::vector<std::pair<QString, Orbik30xStore>> stores;  // the keywords of its stores
  bool ownNames = false;    // the lines "volume" ... "heat" and "counter"
  bool eventCodes = false;  // journal entries hold up to 20 event codes instead of a text
};

// The meters that `text` describes in the form of a family; `now` dates the demo content. None
// with `*error` set (and the line number in it) when the text is not a scenario.
std::optional<OrbikMeters> ParseOrbikScenario(const QString& text, const QDateTime& now,
                                              const OrbikScenarioForm& form, QString* error);

// The meters of the scenario file at `path`, or with an empty path the family's demo meter at
// every address from 1 to 250. None with `*error` set when the file cannot be read or is no
// scenario.
std::optional<OrbikMeters> LoadOrbikMeters(const QString& path, const QDateTime& now,
                                           const OrbikScenarioForm& form, QString* error);

}  // namespace orbik::sim
