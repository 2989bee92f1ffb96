/*
 * Decides which store to open and splits its address into parts. ChooseStore takes the first
 * source that is given and hands its text to ParseStoreUrl; a text that is not understood is an
 * error and does not lead on to the next source. The program's folder is joined to names as it
 * stands, so it must end in a separator.
 */
#include "store/StoreAddress.h"

#include <QDir>
#include <QUrl>

#include "tools/IniFile.h"

namespace orbik {

QString StoreAddress::Text() const {
  if (engine == Engine::Sqlite) return QDir::toNativeSeparators(path);
  return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

StoreAddress DefaultStore(const QString& programFolder) {
  StoreAddress address;
  address.path = programFolder + QLatin1String(kDefaultStoreFile);
  return address;
}

std::optional<StoreAddress> ParseStoreUrl(const QString& url, const QString& programFolder,
                                          QString* error) {
  const QString text = url.trimmed();
  StoreAddress address;
  if (text.startsWith(QLatin1String("postgresql://")) ||
      text.startsWith(QLatin1String("postgres://"))) {
    const QUrl parsed(text, QUrl::StrictMode);
    // The path still has its leading "/", so fewer than two characters means that no database is
    // named.
    if (!parsed.isValid() || parsed.host().isEmpty() || parsed.path().size() < 2) {
      *error = QStringLiteral(
                   "адрес хранилища \"%1\" не понят: нужен "
                   "postgresql://пользователь@узел[:порт]/база")
                   .arg(text);
      return std::nullopt;
    }
    if (!parsed.password().isEmpty()) {
      *error = QStringLiteral(
          "пароль в адресе хранилища не принимается: задайте его в "
          "PGPASSWORD или ~/.pgpass");
      return std::nullopt;
    }
    address.engine = StoreAddress::Engine::Postgres;
    address.user = parsed.userName();
    address.host = parsed.host();
    address.port = parsed.port(5432);
    // "/records" becomes "records".
    address.database = parsed.path().mid(1);
    return address;
  }
  // What is not a PostgreSQL URL is taken as a file path: both "sqlite:a.sqlite" and "a.sqlite"
  // give a.sqlite in the program's folder.
  QString path = text.startsWith(QLatin1String("sqlite:")) ? text.mid(7) : text;
  if (path.isEmpty()) {
    *error = QStringLiteral("адрес хранилища пуст");
    return std::nullopt;
  }
  address.path = QDir::isRelativePath(path) ? programFolder + path : path;
  return address;
}

std::optional<StoreAddress> ChooseStore(const QString& commandLine, const QString& programFolder,
                                        QString* error) {
  if (!commandLine.isEmpty()) return ParseStoreUrl(commandLine, programFolder, error);
  const QString named = IniFile(programFolder + QStringLiteral("OrbikData.ini"))
                            .ReadString(QStringLiteral("General"), QStringLiteral("Store"), {});
  // Blanks alone count as unset here, while a command line of blanks counts as given and ends in
  // the error for an empty address.
  if (!named.trimmed().isEmpty()) return ParseStoreUrl(named, programFolder, error);
  return DefaultStore(programFolder);
}

}  // namespace orbik
