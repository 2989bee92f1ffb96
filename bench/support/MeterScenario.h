// The simulated meter of the collection benchmarks, as a scenario's text.
#pragma once

#include <QString>

namespace orbik {

// An ОРБИК-307 meter at `address` with the benchmarks' value slots, the factory number `factory`
// (eight digits), its clock at `clock` ("yyyy-MM-dd HH:mm:ss"), and `records` hourly records from
// 2024-01-01 17:00 on.
QString HourlyMeterScenario(int address, int factory, const QString& clock, int records);

}  // namespace orbik
