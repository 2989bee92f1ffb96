/*
 * Gives the shared scenario parser this family's two meter makers and its five store keywords.
 * Since the meters keep no names of their own, keywords such as "counter" or "volume", like
 * "emergency", end as unknown keywords.
 */
#include "sim/Orbik213Scenario.h"

#include "sim/Orbik213Meter.h"

namespace orbik::sim {

const OrbikScenarioForm& Orbik213ScenarioForm() {
  static const OrbikScenarioForm kForm = {
      .blank = &BlankOrbik213Meter,
      .demo = &DemoOrbik213Meter,
      .stores = {{QStringLiteral("hourly"), Orbik30xStore::Hourly},
                 {QStringLiteral("daily"), Orbik30xStore::Daily},
                 {QStringLiteral("monthly"), Orbik30xStore::Monthly},
                 {QStringLiteral("integral"), Orbik30xStore::IntegralMonthly},
                 {QStringLiteral("events"), Orbik30xStore::EventJournal}},
      .ownNames = false,
      .eventCodes = true,
  };
  return kForm;
}

}  // namespace orbik::sim
