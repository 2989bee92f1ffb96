// The simulated meter families by name: the model behind `--generic` and `--family NAME`.
#pragma once

#include <QString>
#include <memory>

#include "sim/MeterModel.h"

namespace orbik::sim {

// The model of `family`, set up from the scenario file at `scenarioPath` (which a family may
// not need); null with `*error` set when the family is unknown or its scenario unusable.
std::unique_ptr<MeterModel> MakeFamilyModel(const QString& family, const QString& scenarioPath,
                                            QString* error);

}  // namespace orbik::sim
