#include "collect/CollectOptions.h"

namespace orbik {
namespace {

constexpr int kMaxJobs = 64;

std::optional<int> PositiveNumber(const QString& text, int max) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < 1 || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<CollectOptions> ParseCollectOptions(const QStringList& arguments, QString* error) {
  CollectOptions options;
  bool newGiven = false;
  auto fail = [error](const QString& why) {
    *error = why;
    return std::nullopt;
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const auto value = [&]() -> std::optional<QString> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      options.help = true;
    } else if (argument == QLatin1String("--version")) {
      options.version = true;
    } else if (argument == QLatin1String("--list")) {
      options.list = true;
    } else if (argument == QLatin1String("--new")) {
      newGiven = true;
    } else if (argument == QLatin1String("--folder")) {
      const std::optional<QString> folder = value();
      if (!folder || folder->isEmpty())
        return fail(QStringLiteral("после --folder нужна папка (--folder needs a folder)"));
      options.folder = *folder;
    } else if (argument == QLatin1String("--store")) {
      const std::optional<QString> url = value();
      if (!url || url->isEmpty())
        return fail(QStringLiteral("после --store нужен адрес хранилища (--store needs a URL)"));
      options.store = *url;
    } else if (argument == QLatin1String("--from")) {
      const std::optional<QString> text = value();
      const QDate date = text ? QDate::fromString(*text, QStringLiteral("dd.MM.yyyy")) : QDate();
      if (!date.isValid())
        return fail(QStringLiteral("после --from нужна дата ДД.ММ.ГГГГ (--from needs a date "
                                   "DD.MM.YYYY): \"%1\"")
                        .arg(text.value_or(QString())));
      options.from = date;
    } else if (argument == QLatin1String("--jobs")) {
      const std::optional<QString> text = value();
      const std::optional<int> jobs = text ? PositiveNumber(*text, kMaxJobs) : std::nullopt;
      if (!jobs)
        return fail(QStringLiteral("после --jobs нужно число от 1 до %1 (--jobs needs a number "
                                   "from 1 to %1)")
                        .arg(kMaxJobs));
      options.jobs = *jobs;
    } else if (argument == QLatin1String("--connect-timeout")) {
      const std::optional<QString> text = value();
      const std::optional<int> seconds = text ? PositiveNumber(*text, 3600) : std::nullopt;
      if (!seconds)
        return fail(
            QStringLiteral("после --connect-timeout нужно число секунд от 1 до 3600 "
                           "(--connect-timeout needs seconds from 1 to 3600)"));
      options.connectTimeoutS = *seconds;
    } else if (argument.startsWith(u'-') && argument.size() > 1) {
      return fail(QStringLiteral("неизвестный ключ (unknown option) %1").arg(argument));
    } else {
      options.profiles << argument;
    }
  }
  // Without --new, a start date reads everything from it on; with it, or with neither, a kind
  // goes on after its last record collected.
  options.newOnly = newGiven || !options.from;
  return options;
}

QString CollectHelp() {
  return QStringLiteral(
      "orbik-collect: читает архивы приборов по сохранённым профилям OrbikData, без окна.\n"
      "orbik-collect: reads the meters' archives of OrbikData's saved profiles, without the "
      "window.\n"
      "\n"
      "Использование (usage):\n"
      "  orbik-collect [--folder DIR] [--store URL] [--from ДД.ММ.ГГГГ | --new] [--jobs N] "
      "[--list] [ПРОФИЛЬ...]\n"
      "\n"
      "  ПРОФИЛЬ (PROFILE)   имена профилей из OrbikData.ini, без учёта регистра; без имён - все\n"
      "                      profile names of OrbikData.ini, in any case; none: every profile\n"
      "  --folder DIR        папка программы с OrbikData.ini, Data и Protocols (по умолчанию\n"
      "                      папка самой программы)\n"
      "                      the program folder that holds OrbikData.ini, Data and Protocols\n"
      "                      (by default the program's own)\n"
      "  --store URL         хранилище записей: postgresql://пользователь@узел[:порт]/база или\n"
      "                      файл SQLite (по умолчанию [General] Store, иначе OrbikData.sqlite)\n"
      "                      the records' store: postgresql://user@host[:port]/database or an\n"
      "                      SQLite file (by default [General] Store, else OrbikData.sqlite)\n"
      "  --from ДД.ММ.ГГГГ   читать все виды с этой даты (как \"Начинать с\")\n"
      "                      read every kind from this date on (as \"Начинать с\")\n"
      "  --new               только новые записи: каждый вид после последней записи в\n"
      "                      хранилище (если оно недоступно - в Data/collected.json);\n"
      "                      ещё не собранный - с даты --from или за 31 день (по умолчанию)\n"
      "                      only new records: each kind after its last record in the store\n"
      "                      (in Data/collected.json while the store is down); one never\n"
      "                      collected from the --from date or 31 days back (the default)\n"
      "  --jobs N            сколько профилей читать одновременно (по умолчанию по одному на\n"
      "                      канал, не больше 8); профили одного канала читаются по очереди\n"
      "                      how many profiles to read at once (by default one per channel, at\n"
      "                      most 8); the profiles of one channel take turns\n"
      "  --connect-timeout S сколько секунд ждать CONNECT модема (60)\n"
      "                      how many seconds to wait for the modem's CONNECT (60)\n"
      "  --list              показать профили и ничего не читать\n"
      "                      show the profiles and read nothing\n"
      "  --version           версия (the version)\n"
      "  --help              эта справка (this help)\n"
      "\n"
      "Коды выхода (exit codes):\n"
      "  0    все приборы и виды прочитаны без ошибок (every meter and kind read without a "
      "failure)\n"
      "  1    есть ошибки, они перечислены в итоге (failures, listed in the summary)\n"
      "  2    ошибка в командной строке или в OrbikData.ini, ничего не прочитано\n"
      "       a usage error (command line or OrbikData.ini), nothing read\n"
      "  130  остановлен по SIGINT (stopped by SIGINT)\n"
      "  143  остановлен по SIGTERM (stopped by SIGTERM)\n");
}

}  // namespace orbik
