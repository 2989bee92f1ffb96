// The scenario form of the ОРБИК-213 family: its meters keep no names of their own, no emergency
// daily archive and no protected journal, and journal entries of event codes. The form is
// described in sim/SCENARIOS.md.
#pragma once

#include "sim/OrbikScenario.h"

namespace orbik::sim {

const OrbikScenarioForm& Orbik213ScenarioForm();

}  // namespace orbik::sim
