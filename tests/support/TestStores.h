// Fresh stores for a table of cases run on both engines: an SQLite file in a temporary folder, or
// a new database on the one PostgreSQL server that the test program starts at its first use.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>

#include "store/StoreAddress.h"
#include "tests/support/PostgresServer.h"

namespace orbik {

class TestStores {
 public:
  // The engines by name, for the data columns of a test: "sqlite", "postgresql".
  static QStringList Engines() { return {QStringLiteral("sqlite"), QStringLiteral("postgresql")}; }

  // A new empty store of the engine; nothing, with Error() set, when it cannot be made.
  std::optional<StoreAddress> Fresh(const QString& engine);
  // Its URL, for the command lines.
  static QString Url(const StoreAddress& address);
  QString Error() const { return error_; }
  PostgresServer& Server() { return server_; }

 private:
  QTemporaryDir folder_;
  PostgresServer server_;
  bool started_ = false;
  int made_ = 0;
  QString error_;
};

}  // namespace orbik
