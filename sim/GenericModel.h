// The generic meter: functions 3 and 4 at every address, register r holds r (modulo 65536, high
// byte first), function 16 writes are accepted and forgotten.
#pragma once

#include "sim/MeterModel.h"

namespace orbik::sim {

class GenericModel : public MeterModel {
 public:
  QByteArray Answer(std::uint8_t address, const QByteArray& pdu) override;
};

}  // namespace orbik::sim
