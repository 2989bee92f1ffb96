// The driver of the ОРБИК-306/307/308 family: the ОРБИК reading of blocks, with its own register
// map, 16-bit record numbers, 18-byte record headers, time counters in minutes, journal entries
// of text, and the meter's own names for its channels and counters.
#pragma once

#include "meters/OrbikDriver.h"

namespace orbik {

class Orbik307Driver : public OrbikDriver {
 public:
  explicit Orbik307Driver(DriverContext context);

  // Replaces the default names by the meter's own where it has them, showing "------> i из n" as
  // the pane's last line; returns at once, without filling ParamNames, on a stop request.
  ResultCode ReadParamNames() override;

 private:
  void ShowProgress(int slot) const;
};

}  // namespace orbik
