// The driver of the ОРБИК-213 family: the ОРБИК reading of blocks, with its own register map,
// one-byte record numbers, 10-byte record headers, time counters in tenths of a minute, journal
// entries made of event codes, and parameter names built from the type codes alone.
#pragma once

#include "meters/OrbikDriver.h"

namespace orbik {

class Orbik213Driver : public OrbikDriver {
 public:
  explicit Orbik213Driver(DriverContext context);

  // The default names of the slots in use; makes no request.
  ResultCode ReadParamNames() override;
};

}  // namespace orbik
