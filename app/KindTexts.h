// Everything the run and the output files say about each kind of stored data: the file's suffix
// and title, the log texts around the file, and the format of the rows' dates.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

#include "meters/MeterDriver.h"

namespace orbik {

// How much of a record's time its rows show.
enum class RecordTimeFormat {
  Date,         // dd.mm.yyyy
  DateMinutes,  // dd.mm.yyyy hh:nn
  DateSeconds,  // dd.mm.yyyy hh:nn:ss
};

struct KindTexts {
  QString suffix;    // the file name's end after mmdd, "H0.csv"
  QString title;     // the file's third line
  QString creation;  // logged before the file is created
  QString reading;   // logged before the first read
  QString noData;    // logged when the kind holds no record
  RecordTimeFormat timeFormat;
};

const KindTexts& TextsOf(ArchiveKind kind);

// The configuration file's suffix and title.
inline constexpr QStringView kConfigurationSuffix = u"CFG.csv";
inline constexpr QStringView kConfigurationTitle = u"Конфигурация";

// A record's time as its kind's rows show it, with the operator's time separator between hours,
// minutes and seconds. The run's progress line is this text, " --> " and the record counter.
QString FormatRecordTime(ArchiveKind kind, const QDateTime& time);
QString FormatRecordTime(RecordTimeFormat format, const QDateTime& time);

// A record's time cut to what its kind's rows show: the order of the rows of a file. Meter times
// carry no time zone (Qt::UTC stands for none).
QDateTime RecordKey(ArchiveKind kind, const QDateTime& time);
// The key of a row's first field, FormatRecordTime's text; nothing when the text is not one.
std::optional<QDateTime> ParseRecordKey(ArchiveKind kind, QStringView text);

}  // namespace orbik
