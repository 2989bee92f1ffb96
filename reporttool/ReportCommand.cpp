/*
 * Turns the command line into ReportOptions and carries out the run they describe. Parsing only
 * checks the form of the values; the store is first touched in RunReportCommand, which opens it,
 * fills a ReportRequest, has MakeReports do the work and prints a line per report. Errors travel
 * as text in a string the caller supplies, and the run's result is one of the kReport exit codes.
 */
#include "reporttool/ReportCommand.h"

#include <QDateTime>
#include <QDir>

#include "modbus/ConsoleText.h"
#include "modbus/OptionReader.h"
#include "report/ReportBlocks.h"
#include "store/ChosenStore.h"

namespace orbik {

// Reads the arguments in one pass and returns nullopt with `*error` set at the first bad one.
// --meter and --profile add up, while a repeated --format, --out, --store, --folder or --month
// replaces the earlier value: "--format pdf --format csv" leaves csv alone.
std::optional<ReportOptions> ParseReportOptions(const QStringList& arguments, QString* error) {
  ReportOptions options;
  OptionReader reader(arguments, error);
  while (reader.Next()) {
    const QString argument = reader.Argument();
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      // The loop goes on, so a bad argument after --help still fails the parse.
      options.help = true;
      continue;
    }
    if (argument == QLatin1String("--version")) {
      options.version = true;
      continue;
    }
    static const QStringList kValued{"--month", "--meter", "--profile", "--format",
                                     "--out",   "--store", "--folder"};
    // Checked before a value is asked for, so that a mistyped option is reported as unknown and
    // not as lacking its value.
    if (!kValued.contains(argument)) {
      return reader.Fail(
          argument.startsWith(u'-')
              ? QStringLiteral("неизвестный ключ (unknown option) %1").arg(argument)
              : QStringLiteral("лишний аргумент (unexpected argument) %1").arg(argument));
    }
    // A single arg() fills both places marked %1, the Russian and the English one.
    const std::optional<QString> given = reader.RequiredValue(
        QStringLiteral("после %1 нужно значение (%1 needs a value)").arg(argument));
    if (!given) return std::nullopt;
    const QString& value = *given;
    if (argument == QLatin1String("--month")) {
      // The day is added to get a full date: "2024-03" is read as 2024-03-01, which gives the
      // first of the month that the options promise. The length test below holds the value itself
      // to the seven characters of YYYY-MM.
      options.month =
          QDate::fromString(value + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
      if (!options.month.isValid() || value.size() != 7)
        return reader.Fail(
            QStringLiteral("после --month нужен месяц ГГГГ-ММ (--month needs YYYY-MM)"));
    } else if (argument == QLatin1String("--meter")) {
      // Only the slash is looked for; the text then goes into the request as given.
      if (!value.contains(u'/'))
        return reader.Fail(
            QStringLiteral("--meter: нужно МОДЕЛЬ/НОМЕР (MODEL/FACTORY), не \"%1\"").arg(value));
      options.meters << value;
    } else if (argument == QLatin1String("--profile")) {
      options.profiles << value;
    } else if (argument == QLatin1String("--format")) {
      const std::optional<ReportFormats> formats = ParseReportFormats(value);
      if (!formats)
        return reader.Fail(
            QStringLiteral("--format: pdf, xlsx, csv через запятую (comma-separated), "
                           "не \"%1\"")
                .arg(value));
      options.formats = *formats;
    } else if (argument == QLatin1String("--out")) {
      options.out = value;
    } else if (argument == QLatin1String("--store")) {
      options.store = value;
    } else {
      // Whatever is left of kValued is --folder. An option added to that list needs its own branch
      // above, or its value would end up here.
      options.folder = value;
    }
  }
  // Help and version need no month, so `month` may be invalid in what is returned here; the caller
  // has to deal with these two flags before it starts a run.
  if (options.help || options.version) return options;
  // Without --month the date is still the default QDate, which is invalid.
  if (!options.month.isValid())
    return reader.Fail(QStringLiteral("нужен --month ГГГГ-ММ (--month YYYY-MM is needed)"));
  return options;
}

// Option names, defaults and exit codes are plain text here, so a change to the parser or to the
// kReport constants has to be repeated by hand, in both languages.
QString ReportHelp() {
  return QStringLiteral(
      "orbik-report: месячные отчёты о теплопотреблении из хранилища OrbikData.\n"
      "orbik-report: the monthly heat-consumption reports from OrbikData's store.\n"
      "\n"
      "Использование (usage):\n"
      "  orbik-report --month ГГГГ-ММ [--meter МОДЕЛЬ/НОМЕР ... | --profile ИМЯ ...]\n"
      "               [--format pdf,xlsx,csv] [--out ПАПКА] [--store URL] [--folder DIR]\n"
      "\n"
      "  По отчёту на прибор и месяц: строка на каждые сутки посуточного архива, итоги\n"
      "  (суммы объёмов, масс, энергии и времени, средние температур и давлений), сверка с\n"
      "  интегральным архивом на начало и конец месяца, нештатные ситуации и события; и\n"
      "  сводка всех приборов.\n"
      "  A report per meter and month: a row per day of the daily archive, the totals (sums\n"
      "  of volumes, masses, energy and time, means of temperatures and pressures), the check\n"
      "  against the integral archive at the month's start and end, the emergency records and\n"
      "  events; and a summary of all the meters.\n"
      "\n"
      "  --month ГГГГ-ММ  месяц отчёта (the report's month, YYYY-MM)\n"
      "  --meter МОДЕЛЬ/НОМЕР\n"
      "                   прибор, можно несколько раз; без --meter и --profile - все приборы\n"
      "                   с записями за месяц\n"
      "                   a meter, any number of times; without --meter and --profile every\n"
      "                   meter with records in the month\n"
      "  --profile ИМЯ    приборы, прочитанные профилем, можно несколько раз\n"
      "                   the meters a profile read, any number of times\n"
      "  --format СПИСОК  pdf, xlsx, csv через запятую; по умолчанию все три\n"
      "                   pdf, xlsx, csv, comma-separated; all three by default\n"
      "  --out ПАПКА      куда писать отчёты (по умолчанию Reports/ГГГГ-ММ в папке программы)\n"
      "                   where the reports go (by default Reports/YYYY-MM in the program folder)\n"
      "  --store URL      хранилище: postgresql://пользователь@узел[:порт]/база (пароль из\n"
      "                   PGPASSWORD или ~/.pgpass) или файл SQLite; по умолчанию [General]\n"
      "                   Store в OrbikData.ini, иначе OrbikData.sqlite в папке программы\n"
      "                   the store: postgresql://user@host[:port]/database (the password from\n"
      "                   PGPASSWORD or ~/.pgpass) or an SQLite file; by default [General] Store\n"
      "                   of OrbikData.ini, else OrbikData.sqlite in the program folder\n"
      "  --folder DIR     папка программы с OrbikData.ini (по умолчанию папка самой программы)\n"
      "                   the program folder that holds OrbikData.ini (by default the program's\n"
      "                   own)\n"
      "  --version        версия (the version)\n"
      "  --help           эта справка (this help)\n"
      "\n"
      "Коды выхода (exit codes):\n"
      "  0  отчёты составлены, все полны и сходятся (made, all complete and reconciled)\n"
      "  1  в отчёте нет суток или сумма не сходится (a day missing or a sum not reconciled)\n"
      "  2  ошибка в командной строке (a usage error)\n"
      "  3  хранилище или файл недоступны (the store or a file failed)\n");
}

// Expects options that passed ParseReportOptions with a valid month, since the month names the
// default output folder. `options.folder` is not read here: the program folder to use comes in as
// `folder`.
int RunReportCommand(const ReportOptions& options, const QString& folder, FILE* out, FILE* err) {
  QString error;
  bool namedWrongly = false;
  // `namedWrongly` sorts the failures: when it is set the run ends as a usage error, exit code 2,
  // otherwise as a failed store, exit code 3.
  const std::unique_ptr<RecordStore> store =
      OpenChosenStore(options.store, folder, &error, &namedWrongly);
  if (!store) {
    PrintText(err, QStringLiteral("orbik-report: %1\n").arg(error));
    return namedWrongly ? kReportUsage : kReportFailed;
  }
  ReportRequest request;
  request.month = options.month;
  request.meters = options.meters;
  request.profiles = options.profiles;
  request.formats = options.formats;
  // An --out value is taken as it stands, not joined to the program folder. Without one, March
  // 2024 goes to Reports/2024-03 under `folder`.
  request.folder = !options.out.isEmpty()
                       ? options.out
                       : QDir(folder).filePath(QStringLiteral("Reports/") +
                                               options.month.toString(QStringLiteral("yyyy-MM")));
  const std::optional<ReportOutcome> outcome =
      MakeReports(*store, request, QDateTime::currentDateTime(), &error);
  if (!outcome) {
    PrintText(err, QStringLiteral("orbik-report: %1\n").arg(error));
    return kReportFailed;
  }
  for (const MonthReport& report : outcome->reports) {
    // Reconciling counts only where an integral archive was found: a complete report without one
    // is not marked, while a report that is not complete is marked either way.
    const bool flawed = !report.Complete() || (report.integralFound && !report.Reconciles());
    // All four texts go into one arg() call, which replaces them in a single pass, so a "%1"
    // inside a meter's name would stay as it is.
    PrintText(out, QStringLiteral("%1%2: %3, %4\n")
                       .arg(flawed ? QStringLiteral("ВНИМАНИЕ ") : QString(), report.meter.Name(),
                            DaysWithDataText(report), ReconciliationText(report)));
  }
  PrintText(out, QStringLiteral("Отчётов: %1, файлы в %2\n")
                     .arg(outcome->reports.size())
                     .arg(QDir::toNativeSeparators(request.folder)));
  // The exit code follows the outcome's own flag, not the marks worked out in the loop above.
  return outcome->flawed ? kReportFlawed : kReportClean;
}

}  // namespace orbik
