/*
 * Turns the command line of the collector into CollectOptions and supplies its help text. Parsing
 * walks the arguments once, setting a field for each option and gathering the rest as profile
 * names; rules that concern several options are checked after the walk, so their order on the line
 * does not matter. The first fault ends the parsing without options and with a message in Russian
 * and English. The help repeats the options and their limits by hand, so a change to the parsing
 * has to be made there too, in both languages.
 */
#include "collect/CollectOptions.h"

#include "modbus/OptionReader.h"

namespace orbik {
namespace {

// The most that `--jobs` accepts. The 8 in the help is something else: the limit of the default
// used when `--jobs` is not given.
constexpr int kMaxJobs = 64;

// Accepts a decimal number from 1 to `max`, both included. With max = 64, "1" and "64" pass, while
// "0", "65", "-3", "abc" and a number too large for int all give nullopt; toInt() reports the last
// two through `ok`.
std::optional<int> PositiveNumber(const QString& text, int max) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < 1 || value > max) return std::nullopt;
  return value;
}

}  // namespace

// Returns nullopt at the first fault. An option given twice keeps its last value, while profile
// names add up. `--help`, `--version` and `--list` only set their flags and do not end the walk,
// so a bad option after them still fails. Folder, store and profile names are taken over as text,
// and nothing here checks that they exist.
std::optional<CollectOptions> ParseCollectOptions(const QStringList& arguments, QString* error) {
  CollectOptions options;
  // Kept apart from the options because `newOnly` also depends on `--from`, which may come later
  // on the line.
  bool newGiven = false;
  // The reader gets `error` too, so its own failures, such as a missing value, are reported
  // through the same pointer.
  OptionReader reader(arguments, error);
  while (reader.Next()) {
    const QString& argument = reader.Argument();
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      options.help = true;
    } else if (argument == QLatin1String("--version")) {
      options.version = true;
    } else if (argument == QLatin1String("--list")) {
      options.list = true;
    } else if (argument == QLatin1String("--quiet") || argument == QLatin1String("-q")) {
      options.quiet = true;
    } else if (argument == QLatin1String("--shared")) {
      options.shared = true;
    } else if (argument == QLatin1String("--only-reachable")) {
      options.onlyReachable = true;
    } else if (argument == QLatin1String("--name")) {
      const std::optional<QString> name = reader.RequiredValue(
          QStringLiteral("после --name нужно имя сборщика (--name needs a collector's name)"));
      if (!name) return std::nullopt;
      // A name of nothing but spaces becomes empty and from then on counts as not given, also in
      // the check for `--shared` below.
      options.name = name->trimmed();
    } else if (argument == QLatin1String("--new")) {
      newGiven = true;
    } else if (argument == QLatin1String("--folder")) {
      const std::optional<QString> folder = reader.RequiredValue(
          QStringLiteral("после --folder нужна папка (--folder needs a folder)"));
      if (!folder) return std::nullopt;
      options.folder = *folder;
    } else if (argument == QLatin1String("--store")) {
      const std::optional<QString> url = reader.RequiredValue(
          QStringLiteral("после --store нужен адрес хранилища (--store needs a URL)"));
      if (!url) return std::nullopt;
      options.store = *url;
    } else if (argument == QLatin1String("--from")) {
      const std::optional<QString> text = reader.Value();
      // A missing value and a text that is no date both end as an invalid QDate, so one message
      // covers the two; it quotes an empty text when there was none. A date that does not exist,
      // such as 31.02.2024, fails here as well.
      const QDate date = text ? QDate::fromString(*text, QStringLiteral("dd.MM.yyyy")) : QDate();
      if (!date.isValid())
        return reader.Fail(QStringLiteral("после --from нужна дата ДД.ММ.ГГГГ (--from needs a date "
                                          "DD.MM.YYYY): \"%1\"")
                               .arg(text.value_or(QString())));
      options.from = date;
    } else if (argument == QLatin1String("--jobs")) {
      const std::optional<QString> text = reader.Value();
      const std::optional<int> jobs = text ? PositiveNumber(*text, kMaxJobs) : std::nullopt;
      // The message names the limit twice, and a single arg() fills both places, since it replaces
      // all occurrences of the lowest marker.
      if (!jobs)
        return reader.Fail(QStringLiteral("после --jobs нужно число от 1 до %1 (--jobs needs a "
                                          "number from 1 to %1)")
                               .arg(kMaxJobs));
      options.jobs = *jobs;
    } else if (argument == QLatin1String("--connect-timeout")) {
      const std::optional<QString> text = reader.Value();
      // The limit of 3600 seconds, one hour, is written out again in the message below and has to
      // be changed together with it.
      const std::optional<int> seconds = text ? PositiveNumber(*text, 3600) : std::nullopt;
      if (!seconds)
        return reader.Fail(
            QStringLiteral("после --connect-timeout нужно число секунд от 1 до 3600 "
                           "(--connect-timeout needs seconds from 1 to 3600)"));
      options.connectTimeoutS = *seconds;
    } else if (argument.startsWith(u'-') && argument.size() > 1) {
      // Reached only when no option above has matched, so a new option needs its branch before
      // this one. Without this test a mistyped option would be taken for the name of a profile. A
      // single "-" is let through by the size test and counts as a profile name.
      return reader.Fail(QStringLiteral("неизвестный ключ (unknown option) %1").arg(argument));
    } else {
      options.profiles << argument;
    }
  }
  // Stands after the loop so that `--name X --shared` is accepted as well as `--shared --name X`.
  if ((options.onlyReachable || !options.name.isEmpty()) && !options.shared)
    return reader.Fail(QStringLiteral(
        "--only-reachable и --name - только вместе с --shared (--only-reachable and --name "
        "need --shared)"));
  // Without --new, a start date reads everything from it on; with it, or with neither, a kind
  // goes on after its last record collected.
  options.newOnly = newGiven || !options.from;
  return options;
}

// An empty `defaultFolder` is shown as "-", so the line about `--folder` does not end up blank.
QString CollectHelp(const QString& defaultFolder) {
  // Russian first, then the same in English: one language at a time, also in the manual page
  // that is made of this text.
  const QString folder = defaultFolder.isEmpty() ? QStringLiteral("-") : defaultFolder;
  // The %1 stands once in the Russian half and once in the English one, and the single arg() at
  // the end fills both. Another % followed by a digit in this text would be taken for a marker
  // too. Adjacent literals are joined as they stand: a line of the help ends only at \n, and a
  // literal broken off without it goes on in the next, so the space before the break matters. The
  // descriptions are aligned by spaces inside the text, and continuation lines must keep the same
  // indent.
  return QStringLiteral(
             "orbik-collect читает архивы приборов по сохранённым профилям OrbikData, без окна.\n"
             "\n"
             "Использование:\n"
             "  orbik-collect [--folder ПАПКА] [--store URL] [--from ДД.ММ.ГГГГ | --new] [--jobs "
             "N]\n"
             "                [--shared [--only-reachable] [--name ИМЯ]] [--quiet] [--list]\n"
             "                [ПРОФИЛЬ...]\n"
             "\n"
             "Ключи:\n"
             "  ПРОФИЛЬ             имена профилей из OrbikData.ini, без учёта регистра; без имён "
             "-\n"
             "                      все профили\n"
             "  --folder ПАПКА      папка программы с OrbikData.ini, Data и Protocols; по "
             "умолчанию\n"
             "                      %1\n"
             "  --store URL         хранилище записей: postgresql://пользователь@узел[:порт]/база "
             "или\n"
             "                      файл SQLite (по умолчанию [General] Store, иначе\n"
             "                      OrbikData.sqlite)\n"
             "  --from ДД.ММ.ГГГГ   читать все виды с этой даты (как \"Начинать с\")\n"
             "  --new               только новые записи: каждый вид после последней записи в\n"
             "                      хранилище (если оно недоступно - в Data/collected.json); ещё\n"
             "                      не собранный - с даты --from или за 31 день (по умолчанию)\n"
             "  --jobs N            сколько профилей читать одновременно (по умолчанию по одному "
             "на\n"
             "                      канал, не больше 8); профили одного канала читаются по "
             "очереди\n"
             "  --connect-timeout S сколько секунд ждать CONNECT модема (60)\n"
             "  --shared            делить каналы с другими сборщиками того же хранилища\n"
             "                      PostgreSQL: каждый канал читает один из них, по кругам сбора\n"
             "  --only-reachable    с --shared: канал, который не открылся, оставить другим\n"
             "                      сборщикам (его сеть не наша)\n"
             "  --name ИМЯ          с --shared: имя сборщика (по умолчанию узел:номер процесса)\n"
             "  --quiet, -q         ничего не выводить, если всё прочитано; сообщения и итог сбора "
             "с\n"
             "                      ошибками - в стандартный поток ошибок (для cron)\n"
             "  --list              показать профили и ничего не читать\n"
             "  --version           показать версию\n"
             "  --help              показать эту справку\n"
             "\n"
             "Коды выхода:\n"
             "  0    все приборы и виды прочитаны без ошибок\n"
             "  1    есть ошибки, они перечислены в итоге\n"
             "  2    ошибка в командной строке или в OrbikData.ini, ничего не прочитано\n"
             "  130  остановлен по SIGINT\n"
             "  143  остановлен по SIGTERM\n"
             "\n"
             "In English:\n"
             "  orbik-collect reads the meters' archives of OrbikData's saved profiles, without\n"
             "  the window.\n"
             "\n"
             "Usage:\n"
             "  orbik-collect [--folder DIR] [--store URL] [--from DD.MM.YYYY | --new] [--jobs N]\n"
             "                [--shared [--only-reachable] [--name NAME]] [--quiet] [--list]\n"
             "                [PROFILE...]\n"
             "\n"
             "Options:\n"
             "  PROFILE             profile names of OrbikData.ini, in any case; none: every\n"
             "                      profile\n"
             "  --folder DIR        the program folder that holds OrbikData.ini, Data and\n"
             "                      Protocols; by default %1\n"
             "  --store URL         the records' store: postgresql://user@host[:port]/database or\n"
             "                      an SQLite file (by default [General] Store, else\n"
             "                      OrbikData.sqlite)\n"
             "  --from DD.MM.YYYY   read every kind from this date on (as \"Начинать с\")\n"
             "  --new               only new records: each kind after its last record in the "
             "store\n"
             "                      (in Data/collected.json while the store is down); one never\n"
             "                      collected from the --from date or 31 days back (the default)\n"
             "  --jobs N            how many profiles to read at once (by default one per "
             "channel,\n"
             "                      at most 8); the profiles of one channel take turns\n"
             "  --connect-timeout S how many seconds to wait for the modem's CONNECT (60)\n"
             "  --shared            share the channels with the other collectors of the same\n"
             "                      PostgreSQL store: each channel read by one of them, by rounds\n"
             "  --only-reachable    with --shared: leave a channel that does not open to the\n"
             "                      other collectors (its network is not ours)\n"
             "  --name NAME         with --shared: the collector's name (by default host:process\n"
             "                      id)\n"
             "  --quiet, -q         print nothing when all went well; messages and the summary of\n"
             "                      a failed collection go to standard error (for cron)\n"
             "  --list              show the profiles and read nothing\n"
             "  --version           show the version\n"
             "  --help              show this help\n"
             "\n"
             "Exit codes:\n"
             "  0    every meter and kind read without a failure\n"
             "  1    failures, listed in the summary\n"
             "  2    a usage error (command line or OrbikData.ini), nothing read\n"
             "  130  stopped by SIGINT\n"
             "  143  stopped by SIGTERM\n")
      .arg(folder);
}

}  // namespace orbik
