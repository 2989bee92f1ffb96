/*
 * Holds the fixed texts and the time format of the kinds of stored data, and converts record times
 * to row text and back. The kind selects a table entry, whose time format then governs
 * FormatRecordTime, RecordKey and ParseRecordKey alike. The three have to cut a time at the same
 * precision, or the key parsed from a row would not equal the key of the record it came from.
 */
#include "app/KindTexts.h"

#include <array>

#include "modbus/LocaleFormats.h"

namespace orbik {

const KindTexts& TextsOf(ArchiveKind kind) {
  // The kind's numeric value is the index, so the entries must stand in the order of ArchiveKind.
  // An entry too few would still compile and leave empty texts at the end. The table is built on
  // the first call and lives on, so the returned reference stays valid.
  static const std::array<KindTexts, kArchiveKindCount> kTexts = {{
      {QStringLiteral("H0.csv"), QStringLiteral("Почасовой архив"),
       QStringLiteral("Создание файла почасового архива"),
       QStringLiteral("Чтение почасового архива"), QStringLiteral("Нет данных в архиве"),
       RecordTimeFormat::DateMinutes},
      {QStringLiteral("A0.csv"), QStringLiteral("Посуточный архив"),
       QStringLiteral("Создание файла посуточного архива"),
       QStringLiteral("Чтение посуточного архива"), QStringLiteral("Нет данных в архиве"),
       RecordTimeFormat::Date},
      {QStringLiteral("O0.csv"), QStringLiteral("Помесячный архив"),
       QStringLiteral("Создание файла помесячного архива"),
       QStringLiteral("Чтение помесячного архива"), QStringLiteral("Нет данных в архиве"),
       RecordTimeFormat::Date},
      {QStringLiteral("I0.csv"), QStringLiteral("Интегральный помесячный архив"),
       QStringLiteral("Создание файла интегрального помесячного архива"),
       QStringLiteral("Чтение интегрального помесячного архива"),
       QStringLiteral("Нет данных в архиве"), RecordTimeFormat::Date},
      {QStringLiteral("EA0.csv"), QStringLiteral("Аварийный посуточный архив"),
       QStringLiteral("Создание файла аварийного посуточного архива"),
       QStringLiteral("Чтение аварийного посуточного архива"),
       QStringLiteral("Нет данных в архиве"), RecordTimeFormat::Date},
      {QStringLiteral("LOG.csv"), QStringLiteral("Журнал событий"),
       QStringLiteral("Создание файла журнала событий"), QStringLiteral("Чтение журнала событий"),
       QStringLiteral("Нет данных в журнале"), RecordTimeFormat::DateSeconds},
      {QStringLiteral("LOGZ.csv"), QStringLiteral("Защищенный журнал"),
       QStringLiteral("Создание файла защищенного журнала"),
       QStringLiteral("Чтение защищенного журнала"), QStringLiteral("Нет данных в журнале"),
       RecordTimeFormat::Date},
  }};
  return kTexts[static_cast<std::size_t>(kind)];
}

QString FormatRecordTime(ArchiveKind kind, const QDateTime& time) {
  return FormatRecordTime(TextsOf(kind).timeFormat, time);
}

// The zero padding gives every part a fixed place, which ParseRecordKey relies on: 5 March 2024,
// 7:05:09 becomes "05.03.2024", "05.03.2024 07:05" or "05.03.2024 07:05:09" when the separator is
// ":".
QString FormatRecordTime(RecordTimeFormat format, const QDateTime& time) {
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  const QDate date = time.date();
  QString text = two(date.day()) + u'.' + two(date.month()) + u'.' +
                 QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
  if (format == RecordTimeFormat::Date) return text;
  const QString separator = TimeSeparator();
  const QTime clock = time.time();
  text += u' ' + two(clock.hour()) + separator + two(clock.minute());
  if (format == RecordTimeFormat::DateSeconds) text += separator + two(clock.second());
  return text;
}

// Records whose rows show the same time get equal keys: with DateMinutes, 12:34:10 and 12:34:56
// both become 12:34:00. UTC has no daylight-saving gap that could shift a meter's hour.
QDateTime RecordKey(ArchiveKind kind, const QDateTime& time) {
  const QTime clock = time.time();
  switch (TextsOf(kind).timeFormat) {
    case RecordTimeFormat::Date:
      return QDateTime(time.date(), QTime(0, 0), Qt::UTC);
    case RecordTimeFormat::DateMinutes:
      return QDateTime(time.date(), QTime(clock.hour(), clock.minute()), Qt::UTC);
    case RecordTimeFormat::DateSeconds:
      break;
  }
  return QDateTime(time.date(), QTime(clock.hour(), clock.minute(), clock.second()), Qt::UTC);
}

std::optional<QDateTime> ParseRecordKey(ArchiveKind kind, QStringView text) {
  const RecordTimeFormat format = TextsOf(kind).timeFormat;
  // A part that is missing or not a number gives -1; a text that is too short yields empty parts
  // and ends the same way.
  const auto number = [&text](qsizetype at, qsizetype digits) {
    bool ok = false;
    const int value = text.mid(at, digits).toInt(&ok);
    return ok ? value : -1;
  };
  // dd.mm.yyyy hh:nn:ss, the time's parts set apart by the operator's separator.
  const qsizetype step = 2 + TimeSeparator().size();
  // Day, month and year start at 0, 3 and 6, the hour at 11. With a separator of one character
  // `step` is 3, which puts minutes at 14 and seconds at 17.
  const QDate date(number(6, 4), number(3, 2), number(0, 2));
  QTime clock(0, 0);
  if (format != RecordTimeFormat::Date)
    clock = QTime(number(11, 2), number(11 + step, 2),
                  format == RecordTimeFormat::DateSeconds ? number(11 + 2 * step, 2) : 0);
  // Validity alone is not enough, because QDateTime turns an invalid time on a valid date into
  // midnight: "05.03.2024 25:00" would pass as 00:00. Formatting the key again and comparing
  // rejects it, as it does a time written with another separator.
  const QDateTime key(date, clock, Qt::UTC);
  // Only the very text that the rows hold for that time is one.
  if (!key.isValid() || FormatRecordTime(format, key) != text) return std::nullopt;
  return key;
}

}  // namespace orbik
