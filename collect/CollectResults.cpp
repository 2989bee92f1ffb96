/*
 * Calls a profile clean when it started and no failure is set on it, its meters or their kinds;
 * notes do not count.
 */
#include "collect/CollectResults.h"

namespace orbik {

bool ProfileResult::Clean() const {
  if (!started || !failure.isEmpty()) return false;
  for (const MeterResult& meter : meters) {
    if (!meter.failure.isEmpty()) return false;
    for (const KindResult& kind : meter.kinds)
      if (!kind.failure.isEmpty()) return false;
  }
  return true;
}

}  // namespace orbik
