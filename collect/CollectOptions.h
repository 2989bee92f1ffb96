// The command line of orbik-collect.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace orbik {

struct CollectOptions {
  QString folder;              // --folder: the program folder; empty for the program's own
  QString store;               // --store: the store's URL; empty for the INI file's or the default
  std::optional<QDate> from;   // --from: the start of every kind, or of those never collected
  bool newOnly = true;         // --new, or neither --new nor --from
  int jobs = 0;                // --jobs: profiles at once; 0 for one per channel, at most 8
  bool list = false;           // --list: show the profiles, read nothing
  bool quiet = false;          // --quiet: nothing on standard output; failures on standard error
  int connectTimeoutS = 60;    // --connect-timeout: the modem's wait for CONNECT
  bool shared = false;         // --shared: the channels shared with the store's other collectors
  bool onlyReachable = false;  // --only-reachable: a channel that does not open is left to them
  QString name;                // --name: the collector's name; empty for host name and process id
  bool help = false;
  bool version = false;
  QStringList profiles;  // none: every profile
};

// The options, or nothing with `error` set to what is wrong with the command line.
std::optional<CollectOptions> ParseCollectOptions(const QStringList& arguments, QString* error);

// The help text, in Russian and English; `defaultFolder` is the folder used without --folder
// (empty when there is none).
QString CollectHelp(const QString& defaultFolder);

}  // namespace orbik
