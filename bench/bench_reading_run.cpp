// A long reading run over loopback TCP against the simulator: one ОРБИК-307 meter with many hourly
// records and all seven kinds ticked. Prints the time per record against the protocol's own time
// (the 100 ms pause before each request, the bytes on the wire at the simulated line speed, the
// meter's reaction and the pause after the answer), the processor share of the run, and the
// resident memory at the start and at the end of the run.
//
//   bench_reading_run [hourly records, default 300]
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/Messages.h"
#include "app/ReadingRun.h"
#include "meters/MeterDriver.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

constexpr int kBaud = 115200;
constexpr int kReactionMs = 5;
constexpr int kPauseBeforeSendMs = 100;
constexpr int kAnswerPauseMs = 50;
constexpr int kRecordAnswerBytes = 5 + 238;  // a whole record block with its frame
constexpr int kRequestBytes = 8;

class QuietMessages : public Messages {
 public:
  int errors = 0;
  int ShowError(const QString& text) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(text));
    ++errors;
    return kResultOk;
  }
  int ShowConf(const QString&) override { return kResultYes; }
  int ShowInf(const QString&) override { return kResultOk; }
  int ShowCont(const QString&) override { return kResultYes; }
};

class BenchHost : public RunHost {
 public:
  explicit BenchHost(int port) : port_(port) {}
  bool ShowLogTicked() const override { return false; }
  QString AddressText() const override { return QStringLiteral("1"); }
  ConnectionChoice Connection() const override {
    ConnectionChoice choice;
    choice.Tcp = true;
    choice.TcpHost = QStringLiteral("127.0.0.1");
    choice.TcpPort = port_;
    return choice;
  }
  int FamilyIndex() const override { return 0; }
  bool KindTicked(ArchiveKind) const override { return true; }
  QDateTime StartDateTime() const override { return QDateTime(QDate(2024, 1, 1), QTime(0, 0)); }

 private:
  int port_;
};

// A meter whose hourly archive holds `hours` records from 1 January 2024 on; every other kind
// holds ten.
QString Scenario(int hours) {
  QString text = QStringLiteral(
      "meter 1\nmodel 307\nclock 2024-03-05 17:54:06\nfactory \"00000001\"\n"
      "config 10 11 20 30 31 40 50 B0 C0 D1 F0\n");
  const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
  const QString values = QStringLiteral("1.5 2.5 3 55.3 40.1 0.6 12.25 600 0 30");
  for (int i = 0; i < hours; ++i) {
    const QDateTime at = first.addSecs(3600LL * i);
    text += QStringLiteral("hourly %1 %2 %3\n")
                .arg(at.date().toString(QStringLiteral("yyyy-MM-dd")))
                .arg(at.time().hour())
                .arg(values);
  }
  const char* const others[] = {"daily", "monthly", "integral", "emergency"};
  for (const char* kind : others)
    for (int day = 1; day <= 10; ++day)
      text += QStringLiteral("%1 2024-01-%2 0 %3\n")
                  .arg(QLatin1String(kind))
                  .arg(day, 2, 10, QLatin1Char('0'))
                  .arg(values);
  for (int day = 1; day <= 10; ++day) {
    text += QStringLiteral("events 2024-01-%1 10 \"Событие %2\"\n")
                .arg(day, 2, 10, QLatin1Char('0'))
                .arg(day);
    text += QStringLiteral("protected 2024-01-%1 10 \"Запись %2\"\n")
                .arg(day, 2, 10, QLatin1Char('0'))
                .arg(day);
  }
  return text;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The resident memory now and at its peak, in KiB, from the process status.
std::pair<long, long> ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  long now = -1, peak = -1;
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) now = line.mid(6).trimmed().split(' ').front().toLong();
      if (line.startsWith("VmHWM:")) peak = line.mid(6).trimmed().split(' ').front().toLong();
    }
  return {now, peak};
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const int hours = argc > 1 ? std::atoi(argv[1]) : 300;
  QTemporaryDir folder;
  const QString scenario = folder.filePath(QStringLiteral("scenario.txt"));
  QFile file(scenario);
  if (!file.open(QIODevice::WriteOnly) || file.write(Scenario(hours).toUtf8()) < 0) return 1;
  file.close();

  SimProcess sim;
  if (!sim.Start({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--family"),
                  QStringLiteral("orbik30x"), QStringLiteral("--scenario"), scenario,
                  QStringLiteral("--baud"), QString::number(kBaud), QStringLiteral("--reaction"),
                  QString::number(kReactionMs)})) {
    std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.Error()));
    return 1;
  }

  ChannelLog log(folder.path() + u'/');
  TModBusdrv bus(log);
  QuietMessages messages;
  ReadingRun run(bus, log, messages, folder.path() + u'/');
  const BenchHost host(sim.TcpPort());

  const auto [rssStart, peakStart] = ResidentKiB();
  const double wall0 = WallSeconds();
  const double cpu0 = CpuSeconds();
  run.DoDevice(host);
  const double wall = WallSeconds() - wall0;
  const double cpu = CpuSeconds() - cpu0;
  const auto [rssEnd, peakEnd] = ResidentKiB();

  // Records and entries read, each one transaction; the meter's set-up (identification, clock,
  // factory number, configuration, counter names and the seven channel names of the
  // configuration) and, for each kind, its start and the read that finds no more records.
  const int records = hours + 6 * 10;
  const int transactions = records + 5 + 7 + 2 * kArchiveKindCount;
  const double wireMs = (kRequestBytes + kRecordAnswerBytes) * 10.0 * 1000 / kBaud;
  const double protocolMs = kPauseBeforeSendMs + wireMs + kReactionMs + kAnswerPauseMs;
  const double perTransactionMs = wall * 1000 / transactions;
  std::printf("records and entries: %d in %d transactions, errors shown: %d\n", records,
              transactions, messages.errors);
  std::printf(
      "time per transaction: %.1f ms; protocol's own time for a record: %.1f ms; "
      "overhead at most %.2f ms\n",
      perTransactionMs, protocolMs, perTransactionMs - protocolMs);
  std::printf("processor share of the run: %.2f %% of one core (%.1f ms per record)\n",
              100 * cpu / wall, cpu * 1000 / records);
  std::printf(
      "resident memory: %ld KiB at the start, %ld KiB at the end (peak %ld KiB, %ld KiB "
      "before the run)\n",
      rssStart, rssEnd, peakEnd, peakStart);
  return messages.errors == 0 ? 0 : 1;
}
