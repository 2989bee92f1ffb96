// A connection of its own to a PostgreSQL store, for what must not share the records' connection:
// the session's advisory locks live and die with it. Used on the thread that made it.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "store/StoreAddress.h"

namespace orbik {

class PgConnection {
 public:
  explicit PgConnection(StoreAddress address);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Connects, closing a connection held before (and so ending its locks); false with Problem().
  bool Open();
  void Close();
  QSqlDatabase Db() const;
  const StoreAddress& Address() const { return address_; }
  const QString& Problem() const { return problem_; }

 private:
  StoreAddress address_;
  QString name_;
  QString problem_;
};

}  // namespace orbik
