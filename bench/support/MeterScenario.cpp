/*
 * Writes the scenario text of one simulated meter: a header with its identity and clock, then one
 * line for each hourly record.
 */
#include "bench/support/MeterScenario.h"

#include <QDateTime>

namespace orbik {

// arg() fills the lowest marker first, so the factory number precedes the clock here although the
// text has them the other way round.
QString HourlyMeterScenario(int address, int factory, const QString& clock, int records) {
  QString text = QStringLiteral(
                     "meter %1\nmodel 307\nclock %3\nfactory \"%2\"\n"
                     "config 10 11 30 31 40 50 B0 C0 F0\n")
                     .arg(address)
                     .arg(factory, 8, 10, QLatin1Char('0'))
                     .arg(clock);
  const QDateTime first(QDate(2024, 1, 1), QTime(17, 0));
  for (int i = 0; i < records; ++i) {
    const QDateTime at = first.addSecs(3600LL * i);
    text += QStringLiteral("hourly %1 %2 1.5 2.5 55.3 40.1 0.6 12.25 600 0\n")
                .arg(at.date().toString(QStringLiteral("yyyy-MM-dd")))
                .arg(at.time().hour());
  }
  return text;
}

}  // namespace orbik
