/*
 * Compares the record times the store has with those a full period would have, and writes one
 * table line per meter and kind. The distinct times from Summary are sorted into sets of days,
 * hours and months, and the kind decides which set is held against the period. When the store
 * fails there is no report, and the reason stays in the store's Problem().
 */
#include "store/StoreCheck.h"

#include <QStringList>
#include <set>

#include "store/RecordStore.h"

namespace orbik {
namespace {

QString Cell(const QString& text, int width) {
  return text.leftJustified(width);
}

QString TimeText(const QDateTime& time) {
  return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                        : QStringLiteral("-");
}

}  // namespace

std::optional<CheckReport> CheckStore(RecordStore& store, std::optional<QDate> month,
                                      const QDate& today) {
  CheckReport report;
  const QList<int> widths{28, 6, 12, 11, 21, 21, 10};
  const QStringList heading{QStringLiteral("Прибор"),        QStringLiteral("Вид"),
                            QStringLiteral("Дни"),           QStringLiteral("Нет часов"),
                            QStringLiteral("Первая запись"), QStringLiteral("Последняя запись"),
                            QStringLiteral("Изменено")};
  // The last cell is not padded; every other one needs its entry in `widths`.
  auto line = [&](const QStringList& cells) {
    QString text;
    for (int i = 0; i < cells.size(); ++i)
      text += i + 1 < cells.size() ? Cell(cells[i], widths[i]) + u' ' : cells[i];
    report.table += text.trimmed() + u'\n';
  };
  line(heading);
  const std::vector<RecordStore::Meter> meters = store.Meters();
  // Meters() returns a plain list, so an empty one cannot tell a failure from a store without
  // meters.
  if (!store.Problem().isEmpty()) return std::nullopt;
  for (const RecordStore::Meter& meter : meters) {
    // `month` must be the first day of its month, as the end is reckoned from it. Without a month
    // the bounds are wide enough to take in the records of any real date.
    QDate from = month ? *month : QDate(1900, 1, 1);
    QDate to = month ? month->addMonths(1).addDays(-1) : QDate(2999, 12, 31);
    // With today 10 March, March ends on the 10th and has 10 days. A month still to come keeps its
    // full length.
    if (month && to > today && from <= today) to = today;
    const auto summaries = store.Summary(meter.id, from, to);
    if (!summaries) return std::nullopt;
    for (const RecordStore::KindSummary& summary : *summaries) {
      QDate first = from;
      QDate last = to;
      if (!month) {
        first = summary.first.date();
        last = summary.last.date();
      }
      std::set<QDate> days;
      std::set<QDateTime> hours;
      std::set<int> months;
      for (const QDateTime& key : summary.keys) {
        days.insert(key.date());
        // Minutes are dropped, so 10:00 and 10:30 are one hour. UTC has no hour skipped or
        // repeated by a clock change.
        hours.insert(QDateTime(key.date(), QTime(key.time().hour(), 0), Qt::UTC));
        // Months are numbered on across years: December 2023 is 24288, January 2024 is 24289.
        months.insert(key.date().year() * 12 + key.date().month());
      }
      const qint64 periodDays = first.isValid() ? first.daysTo(last) + 1 : 0;
      QString missingHours = QStringLiteral("-");
      bool missing = false;
      switch (summary.kind) {
        case ArchiveKind::Hourly: {
          // Both end days count as whole days: 3 days with 70 different hours lack 2.
          const qint64 gap = periodDays * 24 - static_cast<qint64>(hours.size());
          missingHours = QString::number(std::max<qint64>(gap, 0));
          missing = gap > 0;
          break;
        }
        case ArchiveKind::Daily:
        case ArchiveKind::EmergencyDaily:
          missing = static_cast<qint64>(days.size()) < periodDays;
          break;
        case ArchiveKind::Monthly:
        case ArchiveKind::IntegralMonthly:
          // November 2023 to February 2024 must have 24290 - 24287 + 1 = 4 months.
          missing = first.isValid() &&
                    static_cast<int>(months.size()) <
                        (last.year() * 12 + last.month()) - (first.year() * 12 + first.month()) + 1;
          break;
        case ArchiveKind::EventJournal:
        case ArchiveKind::ProtectedJournal:
          break;  // a journal has entries only when something happened
      }
      report.missing = report.missing || missing;
      line({meter.model + u'/' + meter.factoryNumber, KindCode(summary.kind),
            QStringLiteral("%1/%2").arg(days.size()).arg(periodDays), missingHours,
            TimeText(summary.first), TimeText(summary.last), QString::number(summary.changed)});
    }
  }
  return report;
}

}  // namespace orbik
