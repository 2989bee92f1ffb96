// What the collectors sharing a PostgreSQL store are doing, for `orbik-store collectors`: the
// collectors at work and the channels they hold now, when each channel was last collected and by
// whom, and what failed in the last round.
#pragma once

#include <QString>
#include <optional>

#include "store/StoreAddress.h"

namespace orbik {

// The text, or nothing with `problem` set when the store cannot be read.
std::optional<QString> CollectorsView(const StoreAddress& address, QString* problem);

}  // namespace orbik
