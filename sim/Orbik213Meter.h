// What one simulated ОРБИК-213 meter holds: what an ОРБИК-306/307/308 meter holds without the
// names of channels and counters, the emergency daily archive and the protected journal; its
// journal entries are lists of up to 20 event codes instead of texts.
#pragma once

#include <QDateTime>

#include "sim/Orbik30xMeter.h"

namespace orbik::sim {

// The event codes an entry holds at most.
inline constexpr int kOrbik213EventCodes = 20;

// A meter with model code 213 and nothing stored yet.
Orbik30xMeter BlankOrbik213Meter();

// The meter for demonstrations, its clock the computer's: volumes, masses, temperatures and heat
// energy of two channels, an operating-time counter with its flag word and two time counters;
// hourly records of the last three days up to `now`'s hour, daily records of the last ten days,
// monthly and integral monthly records of the last six months, and a few journal entries.
Orbik30xMeter DemoOrbik213Meter(const QDateTime& now);

}  // namespace orbik::sim
