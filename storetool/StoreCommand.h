// The command line of orbik-store and what each command does.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace orbik {

struct StoreOptions {
  enum class Command { None, Import, Export, Check, Collectors };
  Command command = Command::None;
  QString folder;  // --folder: the program folder; empty for the program's own
  QString store;   // --store URL; empty: the INI file's, or the default file
  QString path;    // import: the Data folder; empty for the program folder's
  QString meter;   // export --meter MODEL/FACTORY
  QString kind;    // export --kind
  QDate from;
  QDate to;
  QString out;                 // export --out; empty: standard output
  std::optional<QDate> month;  // check --month
  bool help = false;
  bool version = false;
};

// Exit codes.
inline constexpr int kStoreClean = 0;
inline constexpr int kStoreMissing = 1;  // check found something missing
inline constexpr int kStoreUsage = 2;
inline constexpr int kStoreFailed = 3;  // the store or a file failed

std::optional<StoreOptions> ParseStoreOptions(const QStringList& arguments, QString* error);
QString StoreHelp();

// Runs the command in the program folder `folder`; messages to `out` and `err`.
int RunStoreCommand(const StoreOptions& options, const QString& folder, FILE* out, FILE* err);

}  // namespace orbik
