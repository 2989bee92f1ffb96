// Modbus transactions against the simulator over loopback TCP and over a pseudo-terminal: the
// time per transaction against the time the protocol itself takes, the processor time the
// program spends per transaction, and its processor share while requests go unanswered.
//
//   bench_transactions [transactions per series, default 40]
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

constexpr int kBaud = 9600;
constexpr int kReactionMs = 5;
constexpr int kAnswerPauseMs = 50;
// Unlike kAnswerPauseMs, this is not handed to the bus in Configure(). It has to equal the pause
// the bus itself makes before sending, or the overhead column is off by the difference.
constexpr int kPauseBeforeSendMs = 100;
constexpr int kRegisters = 10;
constexpr int kSilentGlobalMs = 1500;
constexpr int kSilentRequests = 4;

// Sums the processor time of all threads of this process. The simulator runs as a separate process
// and is not in it.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The starting point of the steady clock is arbitrary, so only differences of two calls mean
// anything.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Measure {
  double wallMs = 0;  // per transaction
  double cpuMs = 0;   // per transaction
  // Counted over the whole series, unlike the two times above.
  int failures = 0;
};

// `count` reads of kRegisters registers, each timed from call to return.
Measure Series(TModBusdrv& bus, int count) {
  Measure m;
  const double wall0 = WallSeconds();
  const double cpu0 = CpuSeconds();
  for (int i = 0; i < count; ++i) {
    // Set anew for each read, so that nothing a call leaves in `n` or `data` reaches the next one.
    std::uint16_t n = kRegisters;
    QByteArray data;
    if (bus.ReadHoldingRegisters(1, static_cast<std::uint16_t>(100 + i), n, data) != ERR_OK)
      ++m.failures;
  }
  m.wallMs = (WallSeconds() - wall0) * 1000 / count;
  m.cpuMs = (CpuSeconds() - cpu0) * 1000 / count;
  return m;
}

// How much later than asked the two fixed pauses of a transaction end on this machine now: the
// part of the overhead that is the scheduler's, not the program's.
double SleepOvershootMs() {
  // The average of five rounds: 751 ms in all makes 150.2 ms a round, 0.2 ms more than the 150 ms
  // asked for. The pauses are slept separately because each can end late by itself.
  constexpr int kRounds = 5;
  const double wall0 = WallSeconds();
  for (int i = 0; i < kRounds; ++i) {
    QThread::msleep(kPauseBeforeSendMs);
    QThread::msleep(kAnswerPauseMs);
  }
  return (WallSeconds() - wall0) * 1000 / kRounds - (kPauseBeforeSendMs + kAnswerPauseMs);
}

// An unpaced simulator gets neither `--baud` nor `--reaction`, which is why main() reckons with a
// shorter protocol time for it. `extra` goes last and carries the rule of the silent register.
bool StartSim(SimProcess& sim, const QString& line, bool paced, QStringList extra) {
  QStringList arguments{"--generic"};
  if (paced)
    arguments << "--baud" << QString::number(kBaud) << "--reaction" << QString::number(kReactionMs);
  arguments << (line == QLatin1String("tcp") ? QStringList{"--tcp", "0"} : QStringList{"--pty"});
  arguments << extra;
  if (sim.Start(arguments)) return true;
  std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.Error()));
  return false;
}

void Configure(TModBusdrv& bus, const SimProcess& sim, bool showLog) {
  // Comes first, so the settings below win over whatever it puts in.
  sim.ApplyTo(bus.Settings);
  bus.Settings.BaudRate = kBaud;
  bus.Settings.GlobalTimeOut = 1500;
  bus.Settings.LocalTimeOut = sim.IsTcp() ? 3000 : 150;
  bus.Settings.AnswerPause = kAnswerPauseMs;
  bus.Settings.Retries = 1;
  bus.Settings.ShowLog = showLog ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Text that is no number gives 0 and becomes 1, which keeps the divisions in Series() valid.
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
  QTemporaryDir folder;
  // Declared outside the loops because each bus below is built on it.
  ChannelLog log(folder.path() + QDir::separator());

  // The request takes 8 bytes; the answer takes 5 around its data and 2 for each register, 33
  // bytes in all. At 10 bits a byte and 9600 bit/s that is 34.4 ms, and with the pauses and the
  // reaction 189.4 ms.
  const int wireBytes = 8 + 5 + 2 * kRegisters;
  const double wireMs = wireBytes * 10.0 * 1000.0 / kBaud;
  const double pacedMs = kPauseBeforeSendMs + wireMs + kReactionMs + kAnswerPauseMs;
  // Wire and reaction are left out, so only the two pauses remain: 150 ms.
  const double unpacedMs = kPauseBeforeSendMs + kAnswerPauseMs;
  std::printf("Reading %d registers, %d transactions per series.\n", kRegisters, count);
  std::printf(
      "paced: the simulator at %d bit/s; protocol time = %d ms pause + %.1f ms on the "
      "wire (%d bytes) + %d ms reaction + %d ms AnswerPause = %.1f ms\n",
      kBaud, kPauseBeforeSendMs, wireMs, wireBytes, kReactionMs, kAnswerPauseMs, pacedMs);
  std::printf(
      "unpaced: the simulator answers at once; protocol time = %d ms pause + %d ms "
      "AnswerPause = %.1f ms\n\n",
      kPauseBeforeSendMs, kAnswerPauseMs, unpacedMs);
  std::printf("%-5s %-8s %-7s %12s %12s %12s %12s %9s\n", "line", "sim", "log", "ms/transact",
              "overhead ms", "of it pauses", "CPU ms/tr", "failures");

  for (const QString& line : {QStringLiteral("tcp"), QStringLiteral("pty")}) {
    for (const bool paced : {true, false}) {
      for (const bool showLog : {false, true}) {
        // A new simulator and a new bus for each of the eight combinations, so no series inherits
        // a connection from another.
        SimProcess sim;
        if (!StartSim(sim, line, paced, {})) return 1;
        TModBusdrv bus(log);
        Configure(bus, sim, showLog);
        Series(bus, 2);  // connect, open, warm up
        // Taken before and after the series and averaged, to follow a machine whose load changes
        // meanwhile. Both stand outside the measured reads.
        const double overshootBefore = SleepOvershootMs();
        const Measure m = Series(bus, count);
        const double overshoot = (overshootBefore + SleepOvershootMs()) / 2;
        // The overhead is the measured time less the protocol's: 190.0 ms in a paced series leaves
        // about 0.6 ms. The pauses' lateness is a part of that figure, not an addition to it.
        std::printf("%-5s %-8s %-7s %12.2f %12.2f %12.2f %12.3f %9d\n", qPrintable(line),
                    paced ? "paced" : "unpaced", showLog ? "frames" : "none", m.wallMs,
                    m.wallMs - (paced ? pacedMs : unpacedMs), overshoot, m.cpuMs, m.failures);
        bus.CloseChannel();
      }
    }
  }

  std::printf("\nUnanswered requests (GlobalTimeOut %d ms, %d requests):\n", kSilentGlobalMs,
              kSilentRequests);
  std::printf("%-5s %12s %12s %10s\n", "line", "wall s", "CPU ms", "CPU share");
  for (const QString& line : {QStringLiteral("tcp"), QStringLiteral("pty")}) {
    SimProcess sim;
    // The rule silences register 500 alone. The single read of Series() below covers registers 100
    // to 109 and is answered, so connecting stays out of the measurement.
    if (!StartSim(sim, line, true, {"--rule", "silence,reg=500"})) return 1;
    TModBusdrv bus(log);
    Configure(bus, sim, false);
    bus.Settings.GlobalTimeOut = kSilentGlobalMs;
    Series(bus, 1);
    const double wall0 = WallSeconds();
    const double cpu0 = CpuSeconds();
    for (int i = 0; i < kSilentRequests; ++i) {
      std::uint16_t n = 1;
      QByteArray data;
      // The result is dropped because no answer is expected; only the time spent waiting counts.
      bus.ReadHoldingRegisters(1, 500, n, data);
    }
    const double wall = WallSeconds() - wall0;
    const double cpu = CpuSeconds() - cpu0;
    // The share tells waiting from spinning: 6 ms of processor time in 6 s is 0.1 %, while a busy
    // loop would come near 100 %.
    std::printf("%-5s %12.2f %12.2f %9.3f%%\n", qPrintable(line), wall, cpu * 1000,
                100.0 * cpu / wall);
    bus.CloseChannel();
  }
  return 0;
}
