/*
 * Prints the collection's progress, events and errors, and formats the tables shown at its end.
 * Calls from the profiles' threads are queued to the main thread, where the progress state lives,
 * so it needs no lock. Text printed in between goes through Above, which erases the progress
 * lines, prints, and draws them again. That relies on drawn_ matching the lines on the screen. The
 * static functions build text from results and touch none of this state.
 */
#include "collect/CollectReport.h"

#include <QDir>
#include <algorithm>

#include "app/KindTexts.h"
#include "modbus/ConsoleText.h"
#include "tools/TextTable.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orbik {
namespace {

constexpr int kRedrawMs = 200;
constexpr int kClockMs = 1000;

// The caption of each kind's box in the window.
const char* const kKindCaptions[kArchiveKindCount] = {
    "Почасовой", "Посуточный",     "Помесячный", "Интегральный",
    "Аварийный", "Журнал событий", "Защ. журнал"};

// An empty outcome means the collection is still going on, and a code that matches none of those
// compared here reads as an error.
QString OutcomeText(const ChannelClaims::Collection& collection) {
  using Outcome = ChannelClaims::Outcome;
  const QString reason =
      collection.reason.isEmpty() ? QString() : QStringLiteral(": ") + collection.reason;
  if (collection.outcome.isEmpty()) return QStringLiteral("идёт сбор");
  if (collection.outcome == ChannelClaims::OutcomeCode(Outcome::Collected))
    return QStringLiteral("собран");
  if (collection.outcome == ChannelClaims::OutcomeCode(Outcome::Unreachable))
    return QStringLiteral("не открылся") + reason;
  if (collection.outcome == ChannelClaims::OutcomeCode(Outcome::Abandoned))
    return QStringLiteral("брошен") + reason;
  return QStringLiteral("ошибка") + reason;
}

// A failure takes the note's place, with the rows kept beside it when there are some: 120 rows
// give "120, " and the failure's text, 0 rows the failure alone.
QString Cell(const KindResult& kind) {
  if (kind.failure.isEmpty())
    return kind.note.isEmpty() ? QString::number(kind.rows)
                               : QStringLiteral("%1, %2").arg(kind.rows).arg(kind.note);
  return kind.rows > 0 ? QStringLiteral("%1, %2").arg(kind.rows).arg(kind.failure) : kind.failure;
}

}  // namespace

CollectReport::CollectReport(std::FILE* out, std::FILE* err, bool terminal, QObject* parent)
    : QObject(parent), out_(out), err_(err), terminal_(terminal) {
  // Single shot: Status starts it when it is idle, so a burst of statuses within 200 ms ends in
  // one redraw.
  redraw_.setSingleShot(true);
  redraw_.setInterval(kRedrawMs);
  connect(&redraw_, &QTimer::timeout, this, [this] {
    Erase();
    Draw();
  });
  clock_.setInterval(kClockMs);
  // A tick goes through redraw_ too, so the times shown move on even when no status arrives.
  connect(&clock_, &QTimer::timeout, &redraw_, qOverload<>(&QTimer::start));
}

bool CollectReport::OutputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

void CollectReport::PostStatus(const QString& profile, const QString& status) {
  // The strings are captured by value because the call runs from the main thread's event loop,
  // after this function has returned.
  QMetaObject::invokeMethod(
      this, [=, this] { Status(profile, status); }, Qt::QueuedConnection);
}

void CollectReport::PostEvent(const QString& profile, const QString& line) {
  QMetaObject::invokeMethod(
      this,
      [=, this] {
        // quiet_ is read here, on the main thread, and not in the posting thread.
        if (!quiet_) Above(out_, profile + QStringLiteral(": ") + line);
      },
      Qt::QueuedConnection);
}

void CollectReport::PostMessage(const QString& profile, const QString& text) {
  QMetaObject::invokeMethod(
      this, [=, this] { Above(err_, profile + QStringLiteral(": ") + text); },
      Qt::QueuedConnection);
}

void CollectReport::Status(const QString& profile, const QString& status) {
  if (!terminal_ || quiet_) return;
  if (!status_.contains(profile)) {
    order_.append(profile);
    since_[profile].start();
    clock_.start();
  }
  status_.insert(profile, status);
  // A running timer is left alone: restarting it at each status would put the redraw off for as
  // long as statuses kept coming.
  if (!redraw_.isActive()) redraw_.start();
}

void CollectReport::ProfileEnded(const QString& profile) {
  if (!terminal_) return;
  // Erase counts by drawn_, not by order_, so the ended profile's line goes too and Draw puts back
  // the rest.
  Erase();
  order_.removeAll(profile);
  status_.remove(profile);
  since_.remove(profile);
  if (order_.isEmpty()) clock_.stop();
  Draw();
}

void CollectReport::Print(const QString& text) {
  Above(out_, text);
}

void CollectReport::PrintError(const QString& text) {
  Above(err_, text);
}

void CollectReport::Above(std::FILE* stream, const QString& line) {
  Erase();
  PrintText(stream, line + u'\n');
  Draw();
}

// Off a terminal Draw returns before it counts a line, so drawn_ stays 0 and no escape sequence
// gets into a log or a mail.
void CollectReport::Erase() {
  // Each progress line goes: up one line, clear it.
  for (; drawn_ > 0; --drawn_) PrintText(out_, QStringLiteral("\x1b[1A\x1b[2K"));
}

void CollectReport::Draw() {
  if (!terminal_) return;
  for (const QString& profile : order_) {
    const qint64 seconds = since_.value(profile).elapsed() / 1000;
    // The line break leaves the cursor below the last progress line, where Erase starts going up
    // from. 125 seconds show as 2:05.
    PrintText(out_, QStringLiteral("%1: %2 (%3:%4)\n")
                        .arg(profile, status_.value(profile))
                        .arg(seconds / 60)
                        .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    ++drawn_;
  }
}

QString CollectReport::Totals(const std::vector<ProfileResult>& results, const QString& dataFolder,
                              qint64 elapsedMs) {
  int records = 0;
  for (const ProfileResult& profile : results)
    for (const MeterResult& meter : profile.meters)
      for (const KindResult& kind : meter.kinds) records += kind.rows;
  // Rounds to the nearest second: 1499 ms give 1, 1500 ms give 2. 3725 seconds then show as
  // 1:02:05.
  const qint64 seconds = (elapsedMs + 500) / 1000;
  return QStringLiteral("Файлы: %1\nЗаписей: %2\nВремя: %3:%4:%5\n")
      .arg(QDir::toNativeSeparators(dataFolder))
      .arg(records)
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString CollectReport::Channels(const std::vector<ChannelClaims::Collection>& collections) {
  QList<QStringList> rows = {{QStringLiteral("Канал"), QStringLiteral("Сборщик"),
                              QStringLiteral("Начат"), QStringLiteral("Окончен"),
                              QStringLiteral("Итог")}};
  for (const ChannelClaims::Collection& c : collections)
    rows << QStringList{c.channel, c.collector, c.started, c.ended, OutcomeText(c)};
  return TextTable(rows);
}

QString CollectReport::Summary(const std::vector<ProfileResult>& results) {
  // The kinds that any meter was read for, in their order.
  bool read[kArchiveKindCount] = {};
  for (const ProfileResult& profile : results)
    for (const MeterResult& meter : profile.meters)
      for (const KindResult& kind : meter.kinds) read[static_cast<int>(kind.kind)] = true;

  QList<QStringList> rows;
  QStringList header = {QStringLiteral("Профиль"), QStringLiteral("Адрес"),
                        QStringLiteral("Прибор"), QStringLiteral("Зав. №")};
  for (int k = 0; k < kArchiveKindCount; ++k)
    if (read[k]) header << QString::fromUtf8(kKindCaptions[k]);
  header << QStringLiteral("Ошибка");
  rows << header;
  for (const ProfileResult& profile : results) {
    if (!profile.started) {
      // The header has 4 fixed columns, the kinds read and the error column, so size() - 5 is the
      // number of kinds: with 2 kinds it is 7, and 4 + 2 + 1 cells fill the row.
      rows << QStringList{profile.profile, QStringLiteral("-"), {}, {}} +
                  QStringList(header.size() - 5, QString()) + QStringList{"не начат"};
      continue;
    }
    // A started profile without meters gets a row even without a failure, so that it does not
    // vanish from the table. One with meters and a failure gets this row ahead of theirs.
    if (profile.meters.empty() || !profile.failure.isEmpty())
      rows << QStringList{profile.profile, QStringLiteral("-"), {}, {}} +
                  QStringList(header.size() - 5, QString()) + QStringList{profile.failure};
    for (const MeterResult& meter : profile.meters) {
      QStringList row = {profile.profile, QString::number(meter.address), meter.model,
                         meter.factoryNumber};
      for (int k = 0; k < kArchiveKindCount; ++k) {
        if (!read[k]) continue;
        const auto kind = std::find_if(meter.kinds.begin(), meter.kinds.end(),
                                       [k](const KindResult& r) { return int(r.kind) == k; });
        // The dash marks a kind that this meter has no result for, though another meter has.
        row << (kind == meter.kinds.end() ? QStringLiteral("-") : Cell(*kind));
      }
      row << meter.failure;
      rows << row;
    }
  }
  return TextTable(rows);
}

}  // namespace orbik
