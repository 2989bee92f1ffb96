// The simulator's scenario parsers of the three families and its rule parser, on any text.
//
// Properties: a text gives either its meters (or rule) or an error, never both and never
// neither; a scenario's error names its line ("scenario line N: ...") unless the scenario holds no
// meter at all; the meters are at addresses 1 to 250; a rule's counts are not negative.
#include <QRegularExpression>

#include "fuzz/FuzzChecks.h"
#include "sim/Misbehaviour.h"
#include "sim/Orbik213Scenario.h"
#include "sim/Orbik30xScenario.h"
#include "sim/TilScenario.h"

using namespace orbik;
using namespace orbik::sim;
using orbik::fuzz::Require;

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);

void CheckScenarioError(const QString& error) {
  // A scenario without a meter is wrong as a whole, not on a line.
  static const QRegularExpression form(QStringLiteral("^scenario line [1-9][0-9]*: ."));
  Require(form.match(error).hasMatch() || error == u"the scenario describes no meter",
          "a scenario error that names no line", error);
}

template <typename Meters>
void CheckScenario(const std::optional<Meters>& meters, const QString& error) {
  if (!meters) {
    CheckScenarioError(error);
    return;
  }
  Require(error.isEmpty(), "a scenario taken with an error", error);
  for (const auto& [address, meter] : *meters)
    Require(address >= 1 && address <= 250, "a meter outside the addresses");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(bytes) + 1, static_cast<qsizetype>(size - 1));
  QString error;
  switch (bytes[0] % 4) {
    case 0:
      CheckScenario(ParseOrbikScenario(text, kNow, Orbik30xScenarioForm(), &error), error);
      break;
    case 1:
      CheckScenario(ParseOrbikScenario(text, kNow, Orbik213ScenarioForm(), &error), error);
      break;
    case 2:
      CheckScenario(ParseTilScenario(text, kNow, &error), error);
      break;
    case 3: {
      const std::optional<Rule> rule = ParseRule(text, &error);
      if (!rule) {
        Require(!error.isEmpty(), "a rule refused without an error");
        break;
      }
      Require(error.isEmpty(), "a rule taken with an error", error);
      Require(rule->skip >= 0 && (!rule->times || *rule->times >= 0) && rule->used == 0,
              "a rule with a negative count", text);
      break;
    }
  }
  return 0;
}
