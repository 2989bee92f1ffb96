// A throw-away PostgreSQL server for the tests: a cluster made with initdb in a temporary folder,
// started on a free loopback port, run by an unprivileged user when the tests run as root, and
// stopped (its folder removed) on destruction. Start() fails with the reason, never silently, when
// the server's programs are missing.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "store/StoreAddress.h"

namespace orbik {

class PostgresServer {
 public:
  PostgresServer() = default;
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  ~PostgresServer();

  bool Start();
  QString Error() const { return error_; }
  int Port() const { return port_; }

  // A new empty database on the server; its address. Nothing, with Error() set, on failure.
  std::optional<StoreAddress> NewDatabase(const QString& name);
  // The URL of a database on the server.
  QString Url(const QString& database) const;

  // Stops the server at once, as a store that goes away; Start() brings it back.
  void Stop();
  bool Restart();

 private:
  bool Run(const QStringList& command, int timeoutMs);
  QStringList AsServerUser(const QString& program, const QStringList& arguments) const;
  bool StartServer();

  std::unique_ptr<QTemporaryDir> folder_;
  QString binaries_;
  QString dataFolder_;
  QString serverUser_;  // empty when not root
  int port_ = 0;
  bool running_ = false;
  QString error_;
};

}  // namespace orbik
