/*
 * Carries out a report request: picks the meters, builds each one's month and writes it in the
 * chosen formats, then writes the summary. MakeReports drives the rest: ChosenMeters resolves the
 * names and profiles, BuildMonthReport gathers the data, and WriteLayout writes the files and
 * records their paths. The summary comes last because it is laid out from the finished reports.
 * The first failure stops the run, and files written before it stay on disk.
 */
#include "report/MonthReports.h"

#include <QDir>
#include <algorithm>

#include "app/SafeFolderName.h"
#include "report/ReportFiles.h"
#include "store/StoreReader.h"

namespace orbik {

std::optional<ReportFormats> ParseReportFormats(const QString& text) {
  // The struct's defaults are all true, so they are cleared here and only the named formats are
  // switched on.
  ReportFormats formats{false, false, false};
  // Empty parts are dropped before trimming: "pdf,,csv" is accepted, while "pdf, ,csv" is refused
  // because the lone space trims to an unknown empty name.
  const QStringList names = text.split(u',', Qt::SkipEmptyParts);
  if (names.isEmpty()) return std::nullopt;
  for (const QString& name : names) {
    const QString format = name.trimmed().toLower();
    if (format == QLatin1String("pdf"))
      formats.pdf = true;
    else if (format == QLatin1String("xlsx"))
      formats.xlsx = true;
    else if (format == QLatin1String("csv"))
      formats.csv = true;
    else
      return std::nullopt;
  }
  return formats;
}

QString ReportBaseName(const MonthReport& report) {
  return SafeFolderName(report.month.toString(QStringLiteral("yyyy-MM")) + u' ' +
                        report.meter.model + u' ' + report.meter.factoryNumber);
}

QString SummaryBaseName(const QDate& month) {
  return month.toString(QStringLiteral("yyyy-MM")) + QStringLiteral(" сводка");
}

namespace {

// The meters the request names, or every meter with records in the month.
std::optional<std::vector<StoredMeter>> ChosenMeters(RecordStore& store, StoreReader& reader,
                                                     const ReportRequest& request,
                                                     const QDate& first, QString* problem) {
  const auto meters = reader.Meters();
  if (!meters) {
    *problem = reader.Problem();
    return std::nullopt;
  }
  std::vector<StoredMeter> chosen;
  // With no filter, a meter is taken if its summary for the month is not empty; the store's order
  // is kept, as this branch returns before the sort.
  if (request.meters.isEmpty() && request.profiles.isEmpty()) {
    for (const StoredMeter& meter : *meters) {
      const auto summary = store.Summary(meter.id, first, first.addMonths(1).addDays(-1));
      if (!summary) {
        *problem = store.Problem();
        return std::nullopt;
      }
      if (!summary->empty()) chosen.push_back(meter);
    }
    return chosen;
  }
  for (const QString& name : request.meters) {
    const auto found = std::find_if(meters->begin(), meters->end(),
                                    [&](const StoredMeter& m) { return m.Name() == name; });
    if (found == meters->end()) {
      *problem = QStringLiteral("в хранилище нет прибора \"%1\"").arg(name);
      return std::nullopt;
    }
    chosen.push_back(*found);
  }
  for (const QString& profile : request.profiles) {
    bool any = false;
    for (const StoredMeter& meter : *meters) {
      const bool read =
          std::any_of(meter.readers.begin(), meter.readers.end(),
                      [&](const RecordStore::Reader& r) { return r.profile == profile; });
      if (!read) continue;
      // Set before the duplicate check, so a profile whose meters were all chosen already still
      // counts as found.
      any = true;
      if (std::none_of(chosen.begin(), chosen.end(),
                       [&](const StoredMeter& m) { return m.id == meter.id; }))
        chosen.push_back(meter);
    }
    if (!any) {
      *problem =
          QStringLiteral("в хранилище нет приборов, прочитанных профилем \"%1\"").arg(profile);
      return std::nullopt;
    }
  }
  // Both parts compare as text, so factory number "10" comes before "9".
  std::sort(chosen.begin(), chosen.end(), [](const StoredMeter& a, const StoredMeter& b) {
    return std::pair(a.model, a.factoryNumber) < std::pair(b.model, b.factoryNumber);
  });
  return chosen;
}

// The layout as `base` and the formats' extensions.
bool WriteLayout(const ReportLayout& layout, const ReportFormats& formats, const QString& base,
                 QStringList& files, QString* problem) {
  if (formats.pdf) {
    if (!WritePdf(layout, base + QStringLiteral(".pdf"), problem)) return false;
    // A path is listed only once its file has been written.
    files << base + QStringLiteral(".pdf");
  }
  if (formats.xlsx) {
    if (!WriteXlsx({layout}, base + QStringLiteral(".xlsx"), problem)) return false;
    files << base + QStringLiteral(".xlsx");
  }
  if (formats.csv) {
    if (!WriteCsv(layout, base + QStringLiteral(".csv"), problem)) return false;
    files << base + QStringLiteral(".csv");
  }
  return true;
}

}  // namespace

std::optional<ReportOutcome> MakeReports(RecordStore& store, const ReportRequest& request,
                                         const QDateTime& made, QString* problem) {
  // Any day of the month will do: 15.03.2024 becomes 01.03.2024, which the summary's file name and
  // title use too.
  const QDate first(request.month.year(), request.month.month(), 1);
  StoreReader reader(store);
  const auto meters = ChosenMeters(store, reader, request, first, problem);
  if (!meters) return std::nullopt;
  // Done after the meters are resolved, so a mistyped name does not leave a new folder behind. An
  // existing folder counts as success.
  if (!QDir().mkpath(request.folder)) {
    *problem = QStringLiteral("папка \"%1\" не создана").arg(request.folder);
    return std::nullopt;
  }
  const QDir folder(request.folder);
  ReportOutcome outcome;
  for (const StoredMeter& meter : *meters) {
    std::optional<MonthReport> report =
        BuildMonthReport(reader, meter, first, made, store.Address().Text(), problem);
    if (!report) return std::nullopt;
    if (!WriteLayout(LayoutOf(*report), request.formats, folder.filePath(ReportBaseName(*report)),
                     outcome.files, problem))
      return std::nullopt;
    // Must be read before the report is moved away below. A month without integral readings has
    // nothing to reconcile and does not count as flawed by itself.
    outcome.flawed = outcome.flawed || !report->Complete() || !report->Reconciles();
    outcome.reports.push_back(std::move(*report));
  }
  if (request.summary) {
    // Written even when no meter was chosen; its table then has just the heading.
    if (!WriteLayout(SummaryLayout(outcome.reports, first, made, store.Address().Text()),
                     request.formats, folder.filePath(SummaryBaseName(first)), outcome.files,
                     problem))
      return std::nullopt;
  }
  return outcome;
}

}  // namespace orbik
