// Collectors that share one PostgreSQL store: simulated gateways (up to 50 to a simulator process,
// each gateway with an ОРБИК-307 meter of its own, the answers paced at 19200 bit/s), a real
// PostgreSQL server, and three `orbik-collect --shared` started at once, each over a folder of its
// own with the same profiles, one per gateway. Prints the wall time of the collection, the claims
// the collectors noted in the store and how many a second, each collector's share of a core, and
// whether the store holds every record once; then one collector with --jobs 1 over the same
// gateways, into a store of its own, for the ratio.
//
//   bench_shared [gateways, default 200] [records per meter, default 24] [collectors, default 3]
//                [--no-single] [orbik-collect to run, default the one built beside it]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/MeterScenario.h"
#include "store/StoreAddress.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/SimProcess.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

constexpr int kBaud = 19200;
constexpr int kReactionMs = 5;
constexpr int kPortsPerSimulator = 50;
constexpr int kTimeoutMs = 3600 * 1000;

// The meters of one simulator: the meter at address a + 1 is the one of its port a, with a factory
// number no other simulator's meter has.
QString Scenario(int simulator, int meters, int records) {
  // The meters' clocks half an hour after their last record: a collection walks no further.
  const QString clock = QDateTime(QDate(2024, 1, 1), QTime(17, 0))
                            .addSecs(3600LL * records + 1800)
                            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  QString text;
  for (int meter = 1; meter <= meters; ++meter)
    text += HourlyMeterScenario(meter, simulator * 1000 + meter, clock, records);
  return text;
}

// A collector run through the shell, whose `times` tells its processor time when it has ended.
class Collector {
 public:
  void Start(const QString& program, const QStringList& arguments, const QString& timesFile) {
    timesFile_ = timesFile;
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(timesFile);
    process_.start(
        QStringLiteral("/bin/sh"),
        QStringList{"-c", "\"$0\" \"$@\"; code=$?; times >&2; exit $code", program} + arguments);
  }
  bool Wait() { return process_.waitForFinished(kTimeoutMs); }
  int ExitCode() const { return process_.exitCode(); }
  // The collector's user and system time, s: the last line of `times`.
  double Cpu() const {
    QFile file(timesFile_);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).trimmed().split(u'\n');
    double seconds = 0;
    for (const QString& part : lines.last().split(u' ', Qt::SkipEmptyParts)) {
      // "1m2.345s"
      const qsizetype m = part.indexOf(u'm');
      seconds += part.left(m).toDouble() * 60 + part.mid(m + 1).chopped(1).toDouble();
    }
    return seconds;
  }
  // What the collector said on standard error, `times` aside.
  QString Errors() const {
    QFile file(timesFile_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).trimmed().split(u'\n');
    return lines.mid(0, lines.size() - 2).join(u'\n');
  }

 private:
  QProcess process_;
  QString timesFile_;
};

double LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().split(' ').value(0).toDouble();
}

// What `sql` (a count) gives in the store; -1 when the store cannot tell. Read with SQL of its own,
// so that a store of a newer schema is read as well.
qint64 Count(const StoreAddress& address, const QString& sql) {
  qint64 count = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("count"));
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setDatabaseName(address.database);
    QSqlQuery query(db);
    if (db.open() && query.exec(sql) && query.next()) count = query.value(0).toLongLong();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("count"));
  return count;
}

// The records in the store: a record stored twice is one (the table's key), so every record once
// makes gateways x records.
qint64 Records(const StoreAddress& address) {
  return Count(address, QStringLiteral("SELECT count(*) FROM records"));
}

// The claims the collectors noted (a channel taken over counts again).
qint64 Claims(const StoreAddress& address) {
  return Count(address, QStringLiteral("SELECT count(*) FROM channel_collections"));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QStringList arguments = application.arguments().mid(1);
  const bool single = arguments.removeAll(QStringLiteral("--no-single")) == 0;
  const int gateways = arguments.size() > 0 ? arguments[0].toInt() : 200;
  const int records = arguments.size() > 1 ? arguments[1].toInt() : 24;
  const int collectors = arguments.size() > 2 ? arguments[2].toInt() : 3;
  const QString program = arguments.size() > 3 ? arguments[3] : QStringLiteral(ORBIK_COLLECT);
  if (gateways < 1 || records < 1 || collectors < 1) {
    std::fprintf(stderr, "usage: bench_shared [gateways] [records] [collectors] [--no-single]\n");
    return 2;
  }
  QTemporaryDir work;
  PostgresServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(server.Error()));
    return 1;
  }
  const std::optional<StoreAddress> shared = server.NewDatabase(QStringLiteral("shared"));
  const std::optional<StoreAddress> alone = server.NewDatabase(QStringLiteral("alone"));
  if (!shared || !alone) {
    std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(server.Error()));
    return 1;
  }

  // The gateways, and the same profiles in every collector's folder.
  std::vector<std::unique_ptr<SimProcess>> sims;
  QStringList folders;
  for (int c = 0; c <= collectors; ++c) {
    folders << work.filePath(c < collectors ? QStringLiteral("collector%1").arg(c + 1)
                                            : QStringLiteral("single"));
    QDir().mkpath(folders.last());
  }
  int gateway = 0;
  for (int s = 0; gateway < gateways; ++s) {
    const int ports = std::min(kPortsPerSimulator, gateways - gateway);
    const QString scenario = work.filePath(QStringLiteral("simulator%1.txt").arg(s));
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly) || file.write(Scenario(s, ports, records).toUtf8()) < 0)
      return 1;
    file.close();
    auto sim = std::make_unique<SimProcess>();
    if (!sim->Start({"--tcp", "0", "--tcp-count", QString::number(ports), "--family", "orbik30x",
                     "--scenario", scenario, "--baud", QString::number(kBaud), "--reaction",
                     QString::number(kReactionMs)})) {
      std::fprintf(stderr, "simulator: %s\n", qPrintable(sim->Error()));
      return 1;
    }
    for (int a = 0; a < ports; ++a, ++gateway) {
      Profile profile;
      profile.cbTCP = true;
      profile.edADDR = QStringLiteral("127.0.0.1");
      profile.sePort = sim->TcpPorts()[a];
      profile.edAddress = QString::number(a + 1);
      profile.cbArcHour = true;
      for (const QString& folder : folders) {
        IniFile ini(folder + QStringLiteral("/OrbikData.ini"));
        SaveProfile(ini, QStringLiteral("Шлюз %1").arg(gateway + 1), profile);
      }
    }
    sims.push_back(std::move(sim));
  }
  const QStringList common = {"--from", "01.01.2024", "--quiet"};
  std::printf("%d gateways (%zu simulator processes) x 1 meter x %d hourly records at %d bit/s\n",
              gateways, sims.size(), records, kBaud);

  const double loadBefore = LoadAverage();
  std::vector<std::unique_ptr<Collector>> running;
  const auto start = std::chrono::steady_clock::now();
  for (int c = 0; c < collectors; ++c) {
    running.push_back(std::make_unique<Collector>());
    running.back()->Start(program,
                          QStringList{"--shared", "--folder", folders[c], "--store",
                                      server.Url(QStringLiteral("shared"))} +
                              common,
                          work.filePath(QStringLiteral("times%1.txt").arg(c + 1)));
  }
  bool allEnded = true;
  for (auto& collector : running) allEnded = collector->Wait() && allEnded;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!allEnded) {
    std::fprintf(stderr, "a collector did not end\n");
    return 1;
  }
  for (int c = 0; c < collectors; ++c) {
    // 0 or 1 is a collection; anything else one that did not run (2: the command line refused,
    // as by a collector without --shared).
    if (running[c]->ExitCode() > 1) {
      std::fprintf(stderr, "collector %d did not collect (exit code %d):\n%s\n", c + 1,
                   running[c]->ExitCode(), qPrintable(running[c]->Errors()));
      return 1;
    }
  }
  const qint64 stored = Records(*shared);
  const qint64 claims = Claims(*shared);
  std::printf(
      "%d collectors --shared: %.1f s; %lld claims noted in the store, %.1f a second; "
      "records in the store %lld of %lld; load average before %.2f, after %.2f\n",
      collectors, wall, static_cast<long long>(claims), claims / wall,
      static_cast<long long>(stored), static_cast<long long>(gateways) * records, loadBefore,
      LoadAverage());
  for (int c = 0; c < collectors; ++c)
    std::printf("  collector %d: exit code %d, %.2f s of processor, %.1f %% of one core\n", c + 1,
                running[c]->ExitCode(), running[c]->Cpu(), 100 * running[c]->Cpu() / wall);
  if (!single) return 0;

  Collector one;
  const auto singleStart = std::chrono::steady_clock::now();
  one.Start(program,
            QStringList{"--jobs", "1", "--folder", folders.last(), "--store",
                        server.Url(QStringLiteral("alone"))} +
                common,
            work.filePath(QStringLiteral("times-single.txt")));
  if (!one.Wait()) return 1;
  const double singleWall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - singleStart).count();
  std::printf(
      "one collector --jobs 1: %.1f s (exit code %d), %.1f %% of one core; records in the "
      "store %lld; ratio shared/one %.3f; load average after %.2f\n",
      singleWall, one.ExitCode(), 100 * one.Cpu() / singleWall,
      static_cast<long long>(Records(*alone)), wall / singleWall, LoadAverage());
  return 0;
}
