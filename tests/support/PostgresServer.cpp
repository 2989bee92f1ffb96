/*
 * Creates a database cluster in a temporary folder and controls it with the installed initdb and
 * pg_ctl. Start() finds the programs, prepares the folder and the server's user, makes the cluster
 * and hands over to StartServer(), which Restart() uses again after Stop(). These commands go
 * through AsServerUser() and Run(), and running_ records whether there is a server to stop.
 * NewDatabase() works over SQL instead, so it needs a running server.
 */
#include "tests/support/PostgresServer.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>

namespace orbik {
namespace {

constexpr char kSuperUser[] = "orbik";

// The newest installed server's programs.
QString FindBinaries() {
  QDir versions(QStringLiteral("/usr/lib/postgresql"));
  QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // Compared as numbers, since as text "9" ranks above "16". A name that is no whole number, such
  // as "9.6", counts as 0 and goes last.
  std::sort(found.begin(), found.end(),
            [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
  for (const QString& version : found) {
    const QString bin = versions.filePath(version + QStringLiteral("/bin"));
    if (QFile::exists(bin + QStringLiteral("/initdb"))) return bin;
  }
  return {};
}

// Port 0 lets the system choose. The probe closes on return, so another process can take the port
// before the server does; StartServer() then tries again with a new one.
int FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

}  // namespace

// Runs before the members are destroyed, so the server is told to stop before folder_ removes its
// files.
PostgresServer::~PostgresServer() {
  Stop();
}

QStringList PostgresServer::AsServerUser(const QString& program,
                                         const QStringList& arguments) const {
  QStringList command{binaries_ + u'/' + program};
  command += arguments;
  // For root the command is put behind "runuser -u nobody --", where the "--" keeps runuser from
  // taking the program's options as its own.
  if (serverUser_.isEmpty()) return command;
  return QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), serverUser_,
                     QStringLiteral("--")} +
         command;
}

bool PostgresServer::Run(const QStringList& command, int timeoutMs) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(folder_->path());
  process.start(command.first(), command.mid(1));
  if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    if (process.state() != QProcess::NotRunning) process.kill();
    error_ = QStringLiteral("%1 failed: %2")
                 .arg(command.join(u' '), QString::fromLocal8Bit(process.readAll()));
    return false;
  }
  return true;
}

bool PostgresServer::Start() {
  binaries_ = FindBinaries();
  if (binaries_.isEmpty()) {
    error_ = QStringLiteral(
        "PostgreSQL server programs (initdb) not found under "
        "/usr/lib/postgresql: run scripts/install-deps.sh");
    return false;
  }
  folder_ = std::make_unique<QTemporaryDir>();
  if (!folder_->isValid()) {
    error_ = QStringLiteral("no temporary folder: ") + folder_->errorString();
    return false;
  }
  dataFolder_ = folder_->filePath(QStringLiteral("cluster"));
  QDir().mkpath(dataFolder_);
  if (geteuid() == 0) {
    // The server refuses to run as root: the cluster belongs to an unprivileged user.
    const passwd* user = getpwnam("nobody");
    if (!user) {
      error_ = QStringLiteral("no unprivileged user \"nobody\" to run the server");
      return false;
    }
    serverUser_ = QStringLiteral("nobody");
    // QTemporaryDir lets only its owner in, but the server's user has to pass through this folder
    // to reach the cluster, and Run() uses it as the working directory.
    QFile::setPermissions(folder_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther |
                                               QFile::ReadGroup | QFile::ExeGroup);
    // initdb and the server insist that the data folder belongs to the user who runs them.
    if (chown(QFile::encodeName(dataFolder_).constData(), user->pw_uid, user->pw_gid) != 0) {
      error_ = QStringLiteral("cannot give the cluster folder to nobody");
      return false;
    }
  }
  // Trust authentication lets connections do without a password, so Url() carries none. The C
  // locale sorts text by byte value whatever the machine's settings.
  if (!Run(AsServerUser(
               QStringLiteral("initdb"),
               {QStringLiteral("-D"), dataFolder_, QStringLiteral("-A"), QStringLiteral("trust"),
                QStringLiteral("-U"), QLatin1String(kSuperUser), QStringLiteral("-E"),
                QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")}),
           120000))
    return false;
  return StartServer();
}

bool PostgresServer::StartServer() {
  // Started again, the server keeps its port while it is free, so that addresses stay true.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The first attempt keeps the port of an earlier start; the second and third each pick a new
    // one.
    if (port_ == 0 || attempt > 0) port_ = FreePort();
    // Without fsync the log is still written before a commit returns, so that a commit outlives
    // the immediate stop that Stop() is (though not a crash of the machine).
    const QString options = QStringLiteral(
                                "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                "-c full_page_writes=off")
                                .arg(port_)
                                .arg(dataFolder_);
    // With -w, pg_ctl waits until the server is ready. Its own limit of 60 s lies below the 90 s
    // given to Run(), so it can report a failure before it is killed.
    if (Run(AsServerUser(QStringLiteral("pg_ctl"),
                         {QStringLiteral("-D"), dataFolder_, QStringLiteral("-o"), options,
                          QStringLiteral("-l"), dataFolder_ + QStringLiteral("/server.log"),
                          QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                          QStringLiteral("start")}),
            90000)) {
      running_ = true;
      return true;
    }
  }
  return false;
}

void PostgresServer::Stop() {
  if (!running_) return;
  // Cleared whatever pg_ctl answers, so a failed stop is not tried again by the destructor.
  running_ = false;
  Run(AsServerUser(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), dataFolder_, QStringLiteral("-m"),
                    QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")}),
      60000);
}

bool PostgresServer::Restart() {
  // Needs an earlier Start() that made the cluster, whose folder and programs are used again.
  return running_ || StartServer();
}

QString PostgresServer::Url(const QString& database) const {
  return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
      .arg(QLatin1String(kSuperUser))
      .arg(port_)
      .arg(database);
}

std::optional<StoreAddress> PostgresServer::NewDatabase(const QString& name) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port_);
    db.setUserName(QLatin1String(kSuperUser));
    // CREATE DATABASE has to be sent from a database that exists already, and initdb makes
    // "postgres".
    db.setDatabaseName(QStringLiteral("postgres"));
    bool ok = db.open();
    if (ok) {
      QSqlQuery query(db);
      ok = query.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
      if (!ok) error_ = query.lastError().text();
    } else {
      error_ = db.lastError().text();
    }
    db.close();
    if (!ok) {
      QSqlDatabase::removeDatabase(QStringLiteral("admin"));
      return std::nullopt;
    }
  }
  // db and its query have gone out of scope by here; Qt warns that a connection is still in use
  // when it is removed while they exist.
  QSqlDatabase::removeDatabase(QStringLiteral("admin"));
  QString error;
  return ParseStoreUrl(Url(name), {}, &error);
}

}  // namespace orbik
