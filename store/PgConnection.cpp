/*
 * Registers a uniquely named QPSQL connection with Qt, opens it, and removes it from Qt's registry
 * on Close() or destruction; the name stays the same when Open() is called again.
 */
#include "store/PgConnection.h"

#include <QSqlError>
#include <atomic>

namespace orbik {
namespace {

std::atomic<int> connectionCounter{0};

}  // namespace

PgConnection::PgConnection(StoreAddress address)
    : address_(std::move(address)), name_(QStringLiteral("orbik-pg-%1").arg(++connectionCounter)) {}

PgConnection::~PgConnection() {
  Close();
}

bool PgConnection::Open() {
  Close();
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
  db.setHostName(address_.host);
  db.setPort(address_.port);
  db.setUserName(address_.user);
  db.setDatabaseName(address_.database);
  db.setConnectOptions(QStringLiteral("connect_timeout=5"));
  if (db.open()) return true;
  problem_ =
      QStringLiteral("хранилище \"%1\" недоступно: %2").arg(address_.Text(), db.lastError().text());
  return false;
}

void PgConnection::Close() {
  if (!QSqlDatabase::contains(name_)) return;
  {
    // The handle must be gone before removeDatabase(), which expects no user of the connection,
    // hence the inner scope; false keeps the lookup from opening it.
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase PgConnection::Db() const {
  return QSqlDatabase::database(name_, false);
}

}  // namespace orbik
