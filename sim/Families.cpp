#include "sim/Families.h"

#include "sim/GenericModel.h"

namespace orbik::sim {

std::unique_ptr<MeterModel> MakeFamilyModel(const QString& family, const QString& scenarioPath,
                                            QString* error) {
  Q_UNUSED(scenarioPath);
  if (family == "generic") return std::make_unique<GenericModel>();
  if (error) *error = QStringLiteral("unknown meter family: %1").arg(family);
  return nullptr;
}

}  // namespace orbik::sim
