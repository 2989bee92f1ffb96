// Collectors sharing a PostgreSQL store: N simulated gateways (24 by default), one ОРБИК-307 meter
// each with R hourly records from 5 March 2024 (24 by default), the answers paced at 19200 bit/s.
// Prints the wall time of one collector reading them with --jobs 1, of one --shared collector with
// --jobs 1 (the claims' own cost), and of three --shared collectors started together, with the
// ratio of the three to the one.
//
//   bench_shared_collect [gateways, default 24] [records per meter, default 24]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "tests/support/PostgresServer.h"
#include "tests/support/SimProcess.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

// Both values go to every simulator as `--baud` and `--reaction`, so the three measured runs meet
// gateways of the same speed.
constexpr int kBaud = 19200;
constexpr int kReactionMs = 5;

// All the meters sit at address 1, since each has a simulator of its own. They differ in the
// factory number, which is `gateway` + 1 in eight digits: gateway 0 gives "00000001".
QString Scenario(int gateway, int records) {
  QString text = QStringLiteral(
                     "meter 1\nmodel 307\nclock 2024-03-06 17:54:06\nfactory \"%1\"\n"
                     "config 10 11 30 31 40 50 B0 C0 F0\n")
                     .arg(gateway + 1, 8, 10, QLatin1Char('0'));
  const QDateTime first(QDate(2024, 3, 5), QTime(0, 0));
  // One record an hour from midnight: i = 23 is 5 March 23:00, and i = 41 is 6 March 17:00, the
  // last hour before the scenario's clock of 17:54:06.
  for (int i = 0; i < records; ++i) {
    const QDateTime at = first.addSecs(3600LL * i);
    text += QStringLiteral("hourly %1 %2 1.5 2.5 55.3 40.1 0.6 12.25 600 0\n")
                .arg(at.date().toString(QStringLiteral("yyyy-MM-dd")))
                .arg(at.time().hour());
  }
  return text;
}

// The collectors started together in their folders with the options; the wall time until the
// last has ended, and the worst exit code.
std::pair<double, int> Collect(const QStringList& folders, const QStringList& options) {
  // Taken before the first start, so the time includes launching the processes.
  const auto start = std::chrono::steady_clock::now();
  // QProcess can be neither copied nor moved, so the growing vector holds pointers.
  std::vector<std::unique_ptr<QProcess>> processes;
  for (int c = 0; c < folders.size(); ++c) {
    auto& process = processes.emplace_back(std::make_unique<QProcess>());
    // The collectors' error output reaches the terminal; their standard output is dropped so that
    // it does not mix with the figures.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // start() does not wait for the collector's work, so the loop sets them all going side by
    // side.
    process->start(QStringLiteral(ORBIK_COLLECT),
                   QStringList{"--folder", folders[c], "--from", "05.03.2024"} + options);
  }
  int worst = 0;
  // Waiting in the order of starting still gives the time of the slowest, as a process that has
  // already ended adds no wait. The -1 sets no time limit.
  for (auto& process : processes) {
    process->waitForFinished(-1);
    // A crashed collector counts as 255, so the good codes of the others cannot hide it.
    worst =
        std::max(worst, process->exitStatus() == QProcess::NormalExit ? process->exitCode() : 255);
  }
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), worst};
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments().mid(1);
  const int gateways = arguments.size() > 0 ? arguments[0].toInt() : 24;
  const int records = arguments.size() > 1 ? arguments[1].toInt() : 24;
  PostgresServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(server.Error()));
    return 1;
  }
  QTemporaryDir work;
  // Each collector gets a folder with its own OrbikData.ini, so c1, c2 and c3 have only the store
  // and the gateways in common.
  const QStringList folders = {"one", "alone", "c1", "c2", "c3"};
  for (const QString& folder : folders) QDir(work.path()).mkpath(folder);
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (int g = 0; g < gateways; ++g) {
    const QString scenario = work.filePath(QStringLiteral("gateway%1.txt").arg(g));
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly) || file.write(Scenario(g, records).toUtf8()) < 0) return 1;
    // Closed before the simulator starts, so that it finds the whole scenario on disk.
    file.close();
    // Kept in the vector so that the simulators outlive this loop and serve all three runs.
    auto& sim = sims.emplace_back(std::make_unique<SimProcess>());
    if (!sim->Start({"--tcp", "0", "--family", "orbik30x", "--scenario", scenario, "--baud",
                     QString::number(kBaud), "--reaction", QString::number(kReactionMs)})) {
      std::fprintf(stderr, "simulator: %s\n", qPrintable(sim->Error()));
      return 1;
    }
    Profile profile;
    profile.cbTCP = true;
    profile.edADDR = QStringLiteral("127.0.0.1");
    // The simulator was started with port 0, so the port to save is known only once it runs; the
    // profiles are therefore written after Start().
    profile.sePort = sim->TcpPort();
    profile.edAddress = QStringLiteral("1");
    profile.cbArcHour = true;
    for (const QString& folder : folders) {
      IniFile ini(work.filePath(folder + QStringLiteral("/OrbikData.ini")));
      SaveProfile(ini, QStringLiteral("Шлюз %1").arg(g + 1), profile);
    }
  }
  // Each run gets a database of its own, so it does not meet the records or claims of the run
  // before.
  const auto store = [&server](const char* name) {
    const std::optional<StoreAddress> address = server.NewDatabase(QLatin1String(name));
    return address ? address->Text() : QString();
  };
  // The runs follow one another. The database is made while the arguments are evaluated, before
  // Collect() takes its start time, so making it is not measured.
  const auto one = Collect({work.filePath("one")}, {"--jobs", "1", "--store", store("one")});
  const auto alone =
      Collect({work.filePath("alone")}, {"--jobs", "1", "--shared", "--store", store("alone")});
  // store("three") is called once, which gives the three collectors the same database. They get no
  // `--jobs`, so each reads with the default number of jobs, unlike the two runs above.
  const auto three = Collect({work.filePath("c1"), work.filePath("c2"), work.filePath("c3")},
                             {"--shared", "--store", store("three")});
  std::printf("%d gateways x 1 meter x %d hourly records at %d bit/s\n", gateways, records, kBaud);
  std::printf("one collector, --jobs 1: %.1f s (exit code %d)\n", one.first, one.second);
  std::printf("one --shared collector, --jobs 1: %.1f s (exit code %d)\n", alone.first,
              alone.second);
  // A ratio below 1 means the three were faster: 30 s against 100 s prints 0.300.
  std::printf("three --shared collectors: %.1f s (worst exit code %d); ratio to one %.3f\n",
              three.first, three.second, three.first / one.first);
  return one.second == 0 && alone.second == 0 && three.second == 0 ? 0 : 1;
}
