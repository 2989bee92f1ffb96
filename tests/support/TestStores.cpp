/*
 * Makes a new store on each request: a numbered file path in the temporary folder for SQLite,
 * otherwise a numbered database on a server started once and reused.
 */
#include "tests/support/TestStores.h"

namespace orbik {

std::optional<StoreAddress> TestStores::Fresh(const QString& engine) {
  ++made_;
  if (engine == QLatin1String("sqlite")) {
    StoreAddress address;
    address.path = folder_.filePath(QStringLiteral("store%1.sqlite").arg(made_));
    return address;
  }
  if (!started_) {
    // A failed start leaves started_ false, so the next call tries again.
    if (!server_.Start()) {
      error_ = server_.Error();
      return std::nullopt;
    }
    started_ = true;
  }
  std::optional<StoreAddress> address = server_.NewDatabase(QStringLiteral("store%1").arg(made_));
  if (!address) error_ = server_.Error();
  return address;
}

QString TestStores::Url(const StoreAddress& address) {
  if (address.engine == StoreAddress::Engine::Sqlite) return address.path;
  return address.Text();
}

}  // namespace orbik
