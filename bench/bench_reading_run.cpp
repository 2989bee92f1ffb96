// A long reading run over loopback TCP against the simulator: one ОРБИК-307 meter with many hourly
// records. Prints the time per transaction against the protocol's own time (the 100 ms pause
// before each request, the bytes on the wire at the simulated line speed, the meter's reaction and
// the pause after the answer), the processor share of the run, and the resident memory at the
// start and at the end of the run.
//
//   bench_reading_run [hourly records, default 300] [--baud N]
//     the run alone, as orbik-collect does it: all seven kinds ticked, 115200 bit/s unless told,
//     no frames logged, no window
//   bench_reading_run --window [hourly records, default 300] [--baud N] [--frames]
//     the main window's own run on the offscreen platform: "Читать" pressed, the hourly archive
//     ticked, 19200 bit/s unless told, the log pane shown and filling (with --frames, every frame
//     logged)
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/Messages.h"
#include "app/ReadingRun.h"
#include "app/ui/LogMemo.h"
#include "app/ui/OrbikData_main.h"
#include "meters/MeterDriver.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

constexpr int kAloneBaud = 115200;
constexpr int kWindowBaud = 19200;
constexpr int kReactionMs = 5;
constexpr int kPauseBeforeSendMs = 100;
constexpr int kAnswerPauseMs = 50;
constexpr int kRecordAnswerBytes = 5 + 240;  // a record read asks for 120 registers
constexpr int kRequestBytes = 8;
// The meter's set-up: identification, clock, factory number, configuration, counter names and
// the seven channel names of the configuration.
constexpr int kSetUpTransactions = 5 + 7;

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

// A meter whose hourly archive holds `hours` records of ten slots from 1 January 2024 on; every
// other kind holds ten.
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

// The protocol's own time of a record's transaction at `baud`.
double ProtocolMs(int baud) {
  const double wireMs = (kRequestBytes + kRecordAnswerBytes) * 10.0 * 1000 / baud;
  return kPauseBeforeSendMs + wireMs + kReactionMs + kAnswerPauseMs;
}

// The log pane as the run sees it (`pane` may be null: no pane), noting the moment and the
// processor time of the first kind's progress lines ("<time> --> <n>"): each follows one read of a
// record.
class TimedPane : public LogPane {
 public:
  explicit TimedPane(LogPane* pane) : pane_(pane) {}
  void AddLine(const QString& line) override {
    if (pane_) pane_->AddLine(line);
  }
  void ReplaceLastLine(const QString& line) override {
    if (pane_) pane_->ReplaceLastLine(line);
    if (kindOver_ || !line.contains(QStringLiteral(" --> "))) return;
    const double wall = WallSeconds(), cpu = CpuSeconds();
    if (progressLines++ == 0) firstWall = wall, firstCpu = cpu;
    lastWall = wall, lastCpu = cpu;
  }
  void DeleteLastLine() override {
    if (pane_) pane_->DeleteLastLine();
    kindOver_ = progressLines > 0;
  }
  void AppendToLastLine(const QString& text) override {
    if (pane_) pane_->AppendToLastLine(text);
  }

  // Between the first progress line and the last, every transaction reads a whole record.
  void PrintRecordFigures(int baud) const {
    if (progressLines < 2) return;
    const int reads = progressLines - 1;
    const double perReadMs = (lastWall - firstWall) * 1000 / reads;
    std::printf(
        "hourly records 2 to %d: %.2f ms per transaction, overhead %.2f ms; processor share "
        "%.2f %% of one core (%.2f ms per transaction)\n",
        progressLines, perReadMs, perReadMs - ProtocolMs(baud),
        100 * (lastCpu - firstCpu) / (lastWall - firstWall), (lastCpu - firstCpu) * 1000 / reads);
  }

  int progressLines = 0;
  double firstWall = 0, firstCpu = 0, lastWall = 0, lastCpu = 0;

 private:
  LogPane* pane_;
  bool kindOver_ = false;
};

// The simulator of the scenario's meter over loopback TCP, pacing its answers at `baud`.
bool StartMeter(SimProcess& sim, const QTemporaryDir& folder, int hours, int baud) {
  const QString scenario = folder.filePath(QStringLiteral("scenario.txt"));
  QFile file(scenario);
  if (!file.open(QIODevice::WriteOnly) || file.write(Scenario(hours).toUtf8()) < 0) return false;
  file.close();
  if (sim.Start({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--family"),
                 QStringLiteral("orbik30x"), QStringLiteral("--scenario"), scenario,
                 QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--reaction"),
                 QString::number(kReactionMs)}))
    return true;
  std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.Error()));
  return false;
}

// Times `run` and prints the figures of `records` records and entries read in `transactions`
// transactions at `baud`.
template <typename Run>
void Measure(int records, int transactions, int baud, Run run) {
  const auto [rssStart, peakStart] = ResidentKiB();
  const double wall0 = WallSeconds();
  const double cpu0 = CpuSeconds();
  run();
  const double wall = WallSeconds() - wall0;
  const double cpu = CpuSeconds() - cpu0;
  const auto [rssEnd, peakEnd] = ResidentKiB();

  const double protocolMs = ProtocolMs(baud);
  const double perTransactionMs = wall * 1000 / transactions;
  std::printf("records and entries: %d in %d transactions at %d bit/s\n", records, transactions,
              baud);
  std::printf(
      "time per transaction: %.2f ms; protocol's own time for a record: %.2f ms; "
      "overhead at most %.2f ms\n",
      perTransactionMs, protocolMs, perTransactionMs - protocolMs);
  std::printf("processor share of the run: %.2f %% of one core (%.2f ms per transaction)\n",
              100 * cpu / wall, cpu * 1000 / transactions);
  std::printf(
      "resident memory: %ld KiB at the start, %ld KiB at the end (peak %ld KiB, %ld KiB "
      "before the run)\n",
      rssStart, rssEnd, peakEnd, peakStart);
}

// The run alone, every kind ticked.
int RunAlone(int argc, char* argv[], int hours, int baud) {
  QCoreApplication application(argc, argv);
  QTemporaryDir folder;
  SimProcess sim;
  if (!StartMeter(sim, folder, hours, baud)) return 1;

  ChannelLog log(folder.path() + u'/');
  TModBusdrv bus(log);
  QuietMessages messages;
  ReadingRun run(bus, log, messages, folder.path() + u'/');
  TimedPane pane(nullptr);
  log.SetPane(&pane);
  const BenchHost host(sim.TcpPort());
  const int records = hours + 6 * 10;
  const int transactions = records + kSetUpTransactions + 2 * kArchiveKindCount;
  Measure(records, transactions, baud, [&] { run.DoDevice(host); });
  pane.PrintRecordFigures(baud);
  std::printf("errors shown: %d\n", messages.errors);
  return messages.errors == 0 ? 0 : 1;
}

// The main window's run: the hourly archive alone, the window shown and its log pane filling.
int RunInWindow(int argc, char* argv[], int hours, int baud, bool frames) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir folder;
  SimProcess sim;
  if (!StartMeter(sim, folder, hours, baud)) return 1;

  const QString programFolder = folder.path() + u'/';
  ChannelLog log(programFolder);
  log.NameFolderInEachDay();
  TModBusdrv bus(log);
  TForm1 form(programFolder, log, bus);
  QuietMessages messages;
  form.UseMessages(messages);
  form.show();
  form.cbTCP->setChecked(true);
  form.cbTCPClick();
  form.edADDR->setText(QStringLiteral("127.0.0.1"));
  form.sePort->setValue(sim.TcpPort());
  form.edAddress->setText(QStringLiteral("1"));
  form.dtBegin->setDate(QDate(2023, 12, 31));  // the archive's first record follows the start
  form.cbArcHour->setChecked(true);
  form.cbShowLog->setChecked(frames);
  QApplication::processEvents();

  TimedPane pane(form.memLog);
  log.SetPane(&pane);
  const int transactions = hours + kSetUpTransactions + 2;
  Measure(hours, transactions, baud, [&] { form.btnDoDevice->click(); });
  pane.PrintRecordFigures(baud);
  std::printf("lines in the log pane: %d; errors shown: %d\n", form.memLog->LineCount(),
              messages.errors);
  return messages.errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool window = argc > 1 && std::strcmp(argv[1], "--window") == 0;
  int hours = 300;
  int baud = window ? kWindowBaud : kAloneBaud;
  bool frames = false;
  for (int i = window ? 2 : 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0)
      frames = true;
    else if (std::strcmp(argv[i], "--baud") == 0 && i + 1 < argc)
      baud = std::atoi(argv[++i]);
    else
      hours = std::atoi(argv[i]);
  }
  return window ? RunInWindow(argc, argv, hours, baud, frames) : RunAlone(argc, argv, hours, baud);
}
