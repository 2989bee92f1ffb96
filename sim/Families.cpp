/*
 * Picks the maker of a simulated meter by an exact, case-sensitive family name and passes the
 * scenario path and `error` through to it; the generic model takes neither.
 */
#include "sim/Families.h"

#include "sim/GenericModel.h"
#include "sim/Orbik213Model.h"
#include "sim/Orbik30xModel.h"
#include "sim/TilModel.h"

namespace orbik::sim {

std::unique_ptr<MeterModel> MakeFamilyModel(const QString& family, const QString& scenarioPath,
                                            QString* error) {
  if (family == "generic") return std::make_unique<GenericModel>();
  if (family == "orbik30x") return MakeOrbik30xModel(scenarioPath, error);
  if (family == "til") return MakeTilModel(scenarioPath, error);
  if (family == "orbik213") return MakeOrbik213Model(scenarioPath, error);
  // A null `error` is accepted here and only loses the message.
  if (error) *error = QStringLiteral("unknown meter family: %1").arg(family);
  return nullptr;
}

}  // namespace orbik::sim
