/*
 * Turns the command line into StoreOptions and carries the chosen command out on one store.
 * ParseStoreOptions first collects options and words in whatever order they come, and only then
 * checks that the command has what it needs; RunStoreCommand opens the store, hands the work to
 * the import, export, check or collectors code and turns the outcome into an exit code. Results go
 * to `out` and complaints to `err`, so an export sent to standard output is not mixed with
 * messages.
 */
#include "storetool/StoreCommand.h"

#include <QDir>
#include <QSaveFile>

#include "modbus/Ansi.h"
#include "modbus/ConsoleText.h"
#include "modbus/OptionReader.h"
#include "store/ChosenStore.h"
#include "store/CollectorsView.h"
#include "store/FileExport.h"
#include "store/FileImport.h"
#include "store/StoreCheck.h"

namespace orbik {

// Options are known by name, free words by position: the first is the command, and after import
// one more is the folder. So `--store a.sqlite import D:/Data` and `import D:/Data --store
// a.sqlite` give the same options. An option given twice keeps its last value. A mistake ends the
// parsing at once, with nothing returned.
std::optional<StoreOptions> ParseStoreOptions(const QStringList& arguments, QString* error) {
  StoreOptions options;
  OptionReader reader(arguments, error);
  while (reader.Next()) {
    const QString& argument = reader.Argument();
    // A missing value and an impossible date such as 31.02.2024 both leave `into` invalid and give
    // false, so the caller needs one message for the two.
    const auto date = [&](QDate& into) {
      const std::optional<QString> text = reader.Value();
      into = text ? QDate::fromString(*text, QStringLiteral("dd.MM.yyyy")) : QDate();
      return into.isValid();
    };
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      options.help = true;
    } else if (argument == QLatin1String("--version")) {
      options.version = true;
    } else if (argument == QLatin1String("--folder") || argument == QLatin1String("--store") ||
               argument == QLatin1String("--meter") || argument == QLatin1String("--kind") ||
               argument == QLatin1String("--out")) {
      // The reference picks the field that the value read below goes into. `out` is the last,
      // unconditional arm: an option added to the condition above without an arm of its own here
      // would overwrite the output file's name.
      QString& into = argument == QLatin1String("--folder")  ? options.folder
                      : argument == QLatin1String("--store") ? options.store
                      : argument == QLatin1String("--meter") ? options.meter
                      : argument == QLatin1String("--kind")  ? options.kind
                                                             : options.out;
      // One arg() fills both places, since it replaces every occurrence of %1.
      const std::optional<QString> text = reader.RequiredValue(
          QStringLiteral("после %1 нужно значение (%1 needs a value)").arg(argument));
      if (!text) return std::nullopt;
      into = *text;
    } else if (argument == QLatin1String("--from") || argument == QLatin1String("--to")) {
      if (!date(argument == QLatin1String("--from") ? options.from : options.to))
        return reader.Fail(
            QStringLiteral("после %1 нужна дата ДД.ММ.ГГГГ (%1 needs a date DD.MM.YYYY)")
                .arg(argument));
    } else if (argument == QLatin1String("--month")) {
      const std::optional<QString> text = reader.Value();
      // A month is kept as its first day: "2024-03" is read as 2024-03-01, while "2024-13" gives
      // an invalid date and is refused.
      const QDate month =
          text ? QDate::fromString(*text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"))
               : QDate();
      if (!month.isValid())
        return reader.Fail(
            QStringLiteral("после --month нужен месяц ГГГГ-ММ (--month needs YYYY-MM)"));
      options.month = month;
    } else if (argument.startsWith(u'-') && argument.size() > 1) {
      // A lone "-" does not come here, because of the size test; it is treated as a free word by
      // the branches below.
      return reader.Fail(QStringLiteral("неизвестный ключ (unknown option) %1").arg(argument));
    } else if (options.command == StoreOptions::Command::None) {
      if (argument == QLatin1String("import"))
        options.command = StoreOptions::Command::Import;
      else if (argument == QLatin1String("export"))
        options.command = StoreOptions::Command::Export;
      else if (argument == QLatin1String("check"))
        options.command = StoreOptions::Command::Check;
      else if (argument == QLatin1String("collectors"))
        options.command = StoreOptions::Command::Collectors;
      else
        return reader.Fail(
            QStringLiteral("неизвестная команда (unknown command) %1").arg(argument));
    } else if (options.command == StoreOptions::Command::Import && options.path.isEmpty()) {
      // Only import takes a second word. Once the path is filled, or after another command, a
      // further word falls to the branch that refuses it.
      options.path = argument;
    } else {
      return reader.Fail(QStringLiteral("лишний аргумент (unexpected argument) %1").arg(argument));
    }
  }
  // Help and version are answered before the checks below, so that `--help` alone needs no
  // command. Mistakes met in the loop have already been refused by then, even with `--help` on the
  // line.
  if (options.help || options.version) return options;
  if (options.command == StoreOptions::Command::None)
    return reader.Fail(
        QStringLiteral("нужна команда import, export, check или collectors "
                       "(a command is needed: import, export, check or collectors)"));
  // Checked after the loop, because the options may stand before or after the word export. Only
  // the presence of the meter and the kind is tested here; whether they exist shows when the
  // export runs.
  if (options.command == StoreOptions::Command::Export &&
      (options.meter.isEmpty() || options.kind.isEmpty() || !options.from.isValid() ||
       !options.to.isValid()))
    return reader.Fail(
        QStringLiteral("export требует --meter, --kind, --from и --to "
                       "(export needs --meter, --kind, --from and --to)"));
  // Equal dates pass and ask for a single day, as both ends belong to the period.
  if (options.command == StoreOptions::Command::Export && options.from > options.to)
    return reader.Fail(QStringLiteral("--from позже --to (--from is after --to)"));
  return options;
}

// The text repeats what the code decides elsewhere: the option names, the default places, the
// kinds and the exit codes. A change to one of those has to be made here too, in both languages.
QString StoreHelp() {
  return QStringLiteral(
      "orbik-store: хранилище записей OrbikData (SQLite или PostgreSQL).\n"
      "orbik-store: the store of OrbikData's records (SQLite or PostgreSQL).\n"
      "\n"
      "Использование (usage):\n"
      "  orbik-store [--folder DIR] [--store URL] import [ПАПКА]\n"
      "  orbik-store [--folder DIR] [--store URL] export --meter МОДЕЛЬ/НОМЕР --kind ВИД\n"
      "              --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--out ФАЙЛ]\n"
      "  orbik-store [--folder DIR] [--store URL] check [--month ГГГГ-ММ]\n"
      "  orbik-store [--folder DIR] [--store URL] collectors\n"
      "\n"
      "  import [ПАПКА]   внести в хранилище файлы папки Data (по умолчанию Data папки\n"
      "                   программы), с пронумерованными копиями; повторный import ничего не\n"
      "                   добавляет; файл не того формата называется и пропускается\n"
      "                   read a Data folder's files into the store (by default the program\n"
      "                   folder's Data), numbered copies included; importing again adds\n"
      "                   nothing; a file of another format is named and passed over\n"
      "  export           записи прибора и вида за период (даты включительно) как файл чтения;\n"
      "                   ВИД: CFG, H0, A0, O0, I0, EA0, LOG, LOGZ; без --out - в стандартный\n"
      "                   вывод\n"
      "                   a meter's records of a kind over a period (dates inclusive) as a\n"
      "                   run's file; KIND: CFG, H0, A0, O0, I0, EA0, LOG, LOGZ; without --out\n"
      "                   to standard output\n"
      "  check            полнота по приборам и видам: дни с записями из дней периода, нет\n"
      "                   часов в почасовом архиве, первая и последняя запись, изменённые\n"
      "                   записи; --month - за месяц, иначе от первой записи до последней\n"
      "                   completeness per meter and kind: days with records of the days of the\n"
      "                   period, hours missing from the hourly archive, first and last record,\n"
      "                   records read again with other values; --month: that month, otherwise\n"
      "                   from the first record to the last\n"
      "  collectors       сборщики одного хранилища PostgreSQL (orbik-collect --shared):\n"
      "                   кто сейчас что собирает, когда и кем каждый канал собран последний\n"
      "                   раз, ошибки последнего круга сбора\n"
      "                   the collectors sharing a PostgreSQL store (orbik-collect --shared):\n"
      "                   who collects what now, when and by whom each channel was last\n"
      "                   collected, what failed in the last round\n"
      "  --folder DIR     папка программы с OrbikData.ini и Data (по умолчанию папка самой\n"
      "                   программы)\n"
      "                   the program folder that holds OrbikData.ini and Data (by default the\n"
      "                   program's own)\n"
      "  --store URL      хранилище: postgresql://пользователь@узел[:порт]/база (пароль из\n"
      "                   PGPASSWORD или ~/.pgpass) или файл SQLite; по умолчанию [General]\n"
      "                   Store в OrbikData.ini, иначе OrbikData.sqlite в папке программы\n"
      "                   the store: postgresql://user@host[:port]/database (the password from\n"
      "                   PGPASSWORD or ~/.pgpass) or an SQLite file; by default [General] Store\n"
      "                   of OrbikData.ini, else OrbikData.sqlite in the program folder\n"
      "  --version        версия (the version)\n"
      "  --help           эта справка (this help)\n"
      "\n"
      "Коды выхода (exit codes):\n"
      "  0  выполнено (done)\n"
      "  1  check: чего-то не хватает (something is missing)\n"
      "  2  ошибка в командной строке (a usage error)\n"
      "  3  хранилище или файл недоступны (the store or a file failed)\n");
}

// Expects options that ParseStoreOptions accepted: the export branch uses the dates without
// testing them again. The store is opened before the command is looked at, so a store that does
// not open ends every command the same way. `opened` owns it until the function returns, which
// keeps the `store` reference valid throughout.
int RunStoreCommand(const StoreOptions& options, const QString& folder, FILE* out, FILE* err) {
  QString error;
  bool namedWrongly = false;
  const std::unique_ptr<RecordStore> opened =
      OpenChosenStore(options.store, folder, &error, &namedWrongly);
  if (!opened) {
    PrintText(err, QStringLiteral("orbik-store: %1\n").arg(error));
    // A store named wrongly is a mistake in the command line, one that does not open is a failure;
    // the flag keeps the two exit codes apart for scripts.
    return namedWrongly ? kStoreUsage : kStoreFailed;
  }
  RecordStore& store = *opened;
  switch (options.command) {
    case StoreOptions::Command::Import: {
      // `folder` must end with a separator, as the name is simply appended: "C:/Orbik/" gives
      // "C:/Orbik/Data", but "C:/Orbik" would give "C:/OrbikData".
      const QString data = options.path.isEmpty() ? folder + QStringLiteral("Data") : options.path;
      if (!QDir(data).exists()) {
        PrintText(
            err,
            QStringLiteral("orbik-store: нет папки \"%1\"\n").arg(QDir::toNativeSeparators(data)));
        return kStoreFailed;
      }
      const ImportResult result = ImportFiles(store, data);
      // Files passed over are named but do not change the exit code: an import that skips two
      // files and has no store failure still ends with kStoreClean.
      for (const QString& passed : result.passedOver)
        PrintText(err, QStringLiteral("orbik-store: пропущен файл %1\n").arg(passed));
      PrintText(out,
                QStringLiteral("Файлов: %1, новых записей: %2, записей с другими значениями: %3\n")
                    .arg(result.files)
                    .arg(result.added)
                    .arg(result.changed));
      // Tested after the totals are printed, so that a store failing midway still leaves the
      // counts on the screen.
      if (result.storeFailed) {
        PrintText(err, QStringLiteral("orbik-store: %1\n").arg(store.Problem()));
        return kStoreFailed;
      }
      return kStoreClean;
    }
    case StoreOptions::Command::Export: {
      const std::optional<RecordStore::Meter> meter = FindMeter(store, options.meter);
      if (!meter) {
        PrintText(err,
                  QStringLiteral("orbik-store: в хранилище нет прибора %1\n").arg(options.meter));
        return kStoreFailed;
      }
      const std::optional<QStringList> lines =
          ExportLines(store, *meter, options.kind, options.from, options.to, &error);
      if (!lines) {
        PrintText(err, QStringLiteral("orbik-store: %1\n").arg(error));
        return kStoreFailed;
      }
      QByteArray bytes;
      // The whole export is built in memory before anything is written, so a failure in
      // ExportLines leaves no partial output. Each line gets its CR LF, the last one too: "A" and
      // "B" become "A\r\nB\r\n". No lines at all make an empty file, which counts as success.
      for (const QString& line : *lines) bytes += ToAnsi(line) + "\r\n";
      if (options.out.isEmpty()) {
        // The bytes are already encoded, so they go out as they are and not through PrintText.
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
        std::fflush(out);
        return kStoreClean;
      }
      QSaveFile file(options.out);
      // The order matters: QSaveFile writes to a temporary file, and only commit() puts it in
      // place of the old one. If opening or writing fails, commit() is not reached and a file
      // already under that name stays as it was. A failed write returns -1, which the size
      // comparison catches as well as a short write.
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        PrintText(err, QStringLiteral("orbik-store: файл \"%1\" не записан: %2\n")
                           .arg(QDir::toNativeSeparators(options.out), file.errorString()));
        return kStoreFailed;
      }
      return kStoreClean;
    }
    case StoreOptions::Command::Check: {
      const std::optional<CheckReport> report =
          CheckStore(store, options.month, QDate::currentDate());
      if (!report) {
        PrintText(err, QStringLiteral("orbik-store: %1\n").arg(store.Problem()));
        return kStoreFailed;
      }
      PrintText(out, report->table);
      // Missing records are a finding and not an error: the table goes to `out` in both cases, and
      // the exit code of its own lets a script notice the gaps.
      return report->missing ? kStoreMissing : kStoreClean;
    }
    case StoreOptions::Command::Collectors: {
      // Refused before the view is asked for, and as a usage error, since the store itself opened
      // properly and only its engine does not suit the command.
      if (store.Address().engine != StoreAddress::Engine::Postgres) {
        PrintText(err, QStringLiteral("orbik-store: сборщики делят только хранилище PostgreSQL, "
                                      "а не %1 (collectors share a PostgreSQL store only)\n")
                           .arg(store.Address().Text()));
        return kStoreUsage;
      }
      // The view is given the address and not the opened store, so its problem comes back through
      // `error` and not through store.Problem().
      const std::optional<QString> view = CollectorsView(store.Address(), &error);
      if (!view) {
        PrintText(err, QStringLiteral("orbik-store: %1\n").arg(error));
        return kStoreFailed;
      }
      PrintText(out, *view);
      return kStoreClean;
    }
    // The parser lets None through only with help or version, which the caller has to answer
    // before coming here; otherwise the result is a usage error. With no default label, the
    // compiler can warn when a new command has no case.
    case StoreOptions::Command::None:
      break;
  }
  return kStoreUsage;
}

}  // namespace orbik
