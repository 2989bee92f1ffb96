/*
 * Gives the shared scenario parser this family's meter makers, the keywords of its seven stores
 * and the switches that admit channel names, counter names and journal texts. The static form is
 * built on the first call and stays for the parsers that keep a reference to it.
 */
#include "sim/Orbik30xScenario.h"

namespace orbik::sim {

const OrbikScenarioForm& Orbik30xScenarioForm() {
  static const OrbikScenarioForm kForm = {
      .blank = [] { return Orbik30xMeter(); },
      .demo = &DemoOrbik30xMeter,
      .stores = {{QStringLiteral("hourly"), Orbik30xStore::Hourly},
                 {QStringLiteral("daily"), Orbik30xStore::Daily},
                 {QStringLiteral("monthly"), Orbik30xStore::Monthly},
                 {QStringLiteral("integral"), Orbik30xStore::IntegralMonthly},
                 {QStringLiteral("emergency"), Orbik30xStore::EmergencyDaily},
                 {QStringLiteral("events"), Orbik30xStore::EventJournal},
                 {QStringLiteral("protected"), Orbik30xStore::ProtectedJournal}},
      .ownNames = true,
      .eventCodes = false,
  };
  return kForm;
}

}  // namespace orbik::sim
