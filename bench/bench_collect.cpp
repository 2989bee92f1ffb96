// orbik-collect over many gateways at once: 8 simulated gateways, each with 2 ОРБИК-307 meters of
// 200 hourly records, the answers paced at 19200 bit/s. Prints the wall time of the collection of
// all 8 against the slowest gateway collected alone, the processor share of orbik-collect over the
// whole collection, and its peak resident memory. With --store-share, the collection of all 8
// instead, once into the default store (an SQLite file in the program folder) and once with a
// store that cannot be reached, which a collection tries again now and then while it keeps the
// records for it: the store's share.
//
//   bench_collect [--store-share] [gateways, default 8] [records per meter, default 200]
//                 [orbik-collect to run, default the one built beside it]
#include <sys/resource.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/MeterScenario.h"
#include "tests/support/SimProcess.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

constexpr int kBaud = 19200;
constexpr int kReactionMs = 5;

QString Scenario(int gateway, int records) {
  QString text;
  for (int meter = 1; meter <= 2; ++meter)
    text += HourlyMeterScenario(meter, gateway * 10 + meter, QStringLiteral("2024-03-05 17:54:06"),
                                records);
  return text;
}

struct Measure {
  double wall = 0;  // s
  double cpu = 0;   // s, of orbik-collect
  long peakKiB = 0;
  int exitCode = -1;
};

double Seconds(const timeval& time) {
  return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// One collection of the profiles in `folder`; the simulators are not reaped meanwhile, so the
// children's usage that grows is orbik-collect's alone.
Measure Collect(const QString& program, const QString& folder, const QStringList& options) {
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto start = std::chrono::steady_clock::now();
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, QStringList{"--folder", folder, "--from", "01.01.2024"} + options);
  process.waitForFinished(-1);
  Measure m;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  m.cpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
          Seconds(before.ru_stime);
  m.peakKiB = after.ru_maxrss;
  m.exitCode = process.exitCode();
  return m;
}

void PrintShare(const char* what, const Measure& m) {
  std::printf(
      "%s: %.1f s (exit code %d); processor share of orbik-collect %.2f %% of one core "
      "(%.2f s)\n",
      what, m.wall, m.exitCode, 100 * m.cpu / m.wall, m.cpu);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QStringList arguments = application.arguments().mid(1);
  const bool storeShare = arguments.removeAll(QStringLiteral("--store-share")) > 0;
  const int gateways = arguments.size() > 0 ? arguments[0].toInt() : 8;
  const int records = arguments.size() > 1 ? arguments[1].toInt() : 200;
  const QString program = arguments.size() > 2 ? arguments[2] : QStringLiteral(ORBIK_COLLECT);
  QTemporaryDir work;
  for (int g = 0; g < gateways; ++g) QDir(work.path()).mkpath(QStringLiteral("alone%1").arg(g));
  for (const char* folder : {"all", "without"}) QDir(work.path()).mkpath(QLatin1String(folder));
  std::vector<std::unique_ptr<SimProcess>> sims;
  QStringList names;
  for (int g = 0; g < gateways; ++g) {
    const QString scenario = work.filePath(QStringLiteral("gateway%1.txt").arg(g));
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly) || file.write(Scenario(g, records).toUtf8()) < 0) return 1;
    file.close();
    auto sim = std::make_unique<SimProcess>();
    if (!sim->Start({"--tcp", "0", "--family", "orbik30x", "--scenario", scenario, "--baud",
                     QString::number(kBaud), "--reaction", QString::number(kReactionMs)})) {
      std::fprintf(stderr, "simulator: %s\n", qPrintable(sim->Error()));
      return 1;
    }
    Profile profile;
    profile.cbTCP = true;
    profile.edADDR = QStringLiteral("127.0.0.1");
    profile.sePort = sim->TcpPort();
    profile.edAddress = QStringLiteral("1 2");
    profile.cbArcHour = true;
    names << QStringLiteral("Шлюз %1").arg(g + 1);
    for (const char* folder : {"all", "without"}) {
      IniFile ini(work.filePath(QLatin1String(folder) + QStringLiteral("/OrbikData.ini")));
      SaveProfile(ini, names.last(), profile);
    }
    IniFile alone(work.filePath(QStringLiteral("alone%1/OrbikData.ini").arg(g)));
    SaveProfile(alone, names.last(), profile);
    sims.push_back(std::move(sim));
  }

  const Measure all = Collect(program, work.filePath(QStringLiteral("all")), {});
  if (storeShare) {
    // Port 1 on the loopback refuses at once.
    const Measure without = Collect(program, work.filePath(QStringLiteral("without")),
                                    {"--store", "postgresql://bench@127.0.0.1:1/none"});
    std::printf("%d gateways x 2 meters x %d hourly records at %d bit/s\n", gateways, records,
                kBaud);
    PrintShare("into the store", all);
    PrintShare("the store unreachable", without);
    std::printf("the store's share: %.2f %% of one core\n",
                100 * all.cpu / all.wall - 100 * without.cpu / without.wall);
    return 0;
  }
  double slowest = 0;
  for (int g = 0; g < gateways; ++g) {
    const Measure alone = Collect(program, work.filePath(QStringLiteral("alone%1").arg(g)), {});
    slowest = std::max(slowest, alone.wall);
    std::printf("gateway %d alone: %.1f s (exit code %d)\n", g + 1, alone.wall, alone.exitCode);
  }
  std::printf("%d gateways x 2 meters x %d hourly records at %d bit/s\n", gateways, records, kBaud);
  std::printf("all at once: %.1f s (exit code %d); the slowest alone: %.1f s; ratio %.3f\n",
              all.wall, all.exitCode, slowest, all.wall / slowest);
  std::printf("processor share of orbik-collect: %.2f %% of one core (%.2f s of %.1f s)\n",
              100 * all.cpu / all.wall, all.cpu, all.wall);
  std::printf("peak resident memory of orbik-collect: %ld KiB\n", all.peakKiB);
  return all.exitCode == 0 ? 0 : 1;
}
