// Where the store is: an SQLite file (by default OrbikData.sqlite in the program's folder) or a
// PostgreSQL database named by a URL. A password is never part of the address: libpq takes it from
// PGPASSWORD or ~/.pgpass.
#pragma once

#include <QString>
#include <optional>

namespace orbik {

struct StoreAddress {
  enum class Engine { Sqlite, Postgres };
  Engine engine = Engine::Sqlite;
  QString path;  // SQLite: the file
  // PostgreSQL
  QString user;
  QString host;
  int port = 5432;
  QString database;

  // For messages: the file, or the URL without a password.
  QString Text() const;
};

// The file beside Data/ in the program's folder (ending in a separator).
inline constexpr char kDefaultStoreFile[] = "OrbikData.sqlite";
StoreAddress DefaultStore(const QString& programFolder);

// "postgresql://user@host[:port]/database", "postgres://...", "sqlite:PATH" or a plain file path
// (relative to the program's folder). Nothing, with `error` set, for a URL that names no store or
// that carries a password.
std::optional<StoreAddress> ParseStoreUrl(const QString& url, const QString& programFolder,
                                          QString* error);

// The store both programs use: `commandLine` when given, else [General] Store of the INI file in
// the program's folder, else the default file.
std::optional<StoreAddress> ChooseStore(const QString& commandLine, const QString& programFolder,
                                        QString* error);

}  // namespace orbik
