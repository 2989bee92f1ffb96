// What every family's scenario parser shares: the line loop with its error text, numbers with
// their ranges, word counts and meter addresses.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/ScenarioLine.h"

namespace orbik::sim {

// Thrown by a family's line handler; ParseScenarioText turns it into its error text.
struct ScenarioError {
  QString why;
};

// Calls `line` with the words of every line that has any. False with `*error` set to
// "scenario line N: why" at the first line that is not understood.
bool ParseScenarioText(const QString& text,
                       const std::function<void(const std::vector<ScenarioWord>&)>& line,
                       QString* error);

// A decimal number from `min` to `max`; `what` names it in the error.
int ScenarioNumber(const QString& text, int min, int max, const char* what);

// Throws unless the line has exactly `count` words, its keyword included.
void ExpectWordCount(const std::vector<ScenarioWord>& words, std::size_t count);

// The addresses of a "meter" line: words after the keyword, each an address 1 to 250 or a range
// A-B; an address given twice on the line is an error.
std::vector<std::uint8_t> ScenarioAddresses(const std::vector<ScenarioWord>& words);

}  // namespace orbik::sim
