// The scenario form of the ОРБИК-30x family: its meters keep names of their own, all seven stores
// and journal entries of text. The form is described in sim/SCENARIOS.md.
#pragma once

#include "sim/OrbikScenario.h"

namespace orbik::sim {

const OrbikScenarioForm& Orbik30xScenarioForm();

}  // namespace orbik::sim
