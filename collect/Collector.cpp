/*
 * Runs a whole collection and turns its outcome into the exit code. It picks the profiles from the
 * INI file, groups them into chains by channel, and opens the state and the store, which the
 * chains reach through one CollectShared. The chains then run either through SharedWork, which
 * divides the channels with other collectors, or from a local event loop that keeps up to `jobs`
 * of them going. At the end the threads are waited for, their results gathered and the summary
 * printed.
 */
#include "collect/Collector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>

#include "app/AddressList.h"
#include "collect/ChannelChain.h"
#include "collect/CollectReport.h"
#include "collect/CollectionState.h"
#include "collect/ProfileJob.h"
#include "collect/ProfileRunHost.h"
#include "collect/SharedWork.h"
#include "modbus/EndSignals.h"
#include "store/StoreAddress.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

namespace orbik {
namespace {

// Caps the default alone; a larger --jobs is taken as given.
constexpr int kMaxDefaultJobs = 8;

QString FamilyName(int family) {
  switch (family) {
    case 0:
      return QStringLiteral("ОРБИК-306,7,8");
    case 1:
      return QStringLiteral("Тиль");
    case 2:
      return QStringLiteral("Орбик-213");
  }
  return QStringLiteral("не выбран (%1)").arg(family);
}

QString ProfileLine(const NamedProfile& named) {
  const Profile& p = named.profile;
  const QString channel = p.cbTCP ? QStringLiteral("TCP %1:%2").arg(p.edADDR).arg(p.sePort)
                                  : QStringLiteral("порт %1, %2 бит/с").arg(p.cbCOM, p.cbSpeed);
  // Made just to ask which kinds the profile has ticked.
  const ProfileRunHost host(p, false, {});
  static const char* const kCaptions[kArchiveKindCount] = {
      "Почасовой", "Посуточный",     "Помесячный", "Интегральный",
      "Аварийный", "Журнал событий", "Защ. журнал"};
  QStringList kinds;
  for (int k = 0; k < kArchiveKindCount; ++k)
    if (host.KindTicked(static_cast<ArchiveKind>(k))) kinds << QString::fromUtf8(kCaptions[k]);
  return QStringLiteral("%1: %2%3%4, %5, адреса \"%6\", %7")
      .arg(named.name, channel, p.cbModem ? QStringLiteral(", модем ") + p.edModem : QString(),
           p.cbEcho ? QStringLiteral(", M-Bus") : QString(), FamilyName(p.cbDevice), p.edAddress,
           kinds.isEmpty() ? QStringLiteral("виды не выбраны") : kinds.join(QStringLiteral(", ")));
}

}  // namespace

Collector::Collector(CollectOptions options, QString programFolder, CollectReport& report)
    : options_(std::move(options)), programFolder_(std::move(programFolder)), report_(report) {}

int Collector::Run() {
  const QString iniPath = programFolder_ + QStringLiteral("OrbikData.ini");
  // Catches an INI file that exists but cannot be opened, so that the user gets the reason; a
  // missing one goes on to the checks below.
  if (QFile ini(iniPath); ini.exists() && !ini.open(QIODevice::ReadOnly)) {
    report_.PrintError(QStringLiteral("orbik-collect: не удалось прочитать %1: %2")
                           .arg(iniPath, ini.errorString()));
    return kCollectUsage;
  }
  const IniFile ini(iniPath);
  const QStringList names = ProfileNames(ini);

  // The profiles named, in the order given, or every profile in the list's order.
  std::vector<NamedProfile> chosen;
  for (const QString& wanted : options_.profiles.isEmpty() ? names : options_.profiles) {
    const auto found = std::find_if(names.begin(), names.end(), [&](const QString& name) {
      return name.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    if (found == names.end()) {
      report_.PrintError(QStringLiteral("orbik-collect: нет профиля \"%1\" в %2 (profiles: %3)")
                             .arg(wanted, iniPath, names.join(QStringLiteral(", "))));
      // One unknown name ends the run before any channel is started.
      return kCollectUsage;
    }
    // The name is kept as the INI file spells it, whatever case was typed.
    chosen.push_back({*found, LoadProfile(ini, *found)});
  }
  if (chosen.empty()) {
    report_.PrintError(QStringLiteral("orbik-collect: в %1 нет сохранённых профилей").arg(iniPath));
    return kCollectUsage;
  }
  // The list needs neither the state nor the store, so it is answered before they are opened.
  if (options_.list) {
    for (const NamedProfile& named : chosen) report_.Print(ProfileLine(named));
    return kCollectClean;
  }

  std::vector<std::unique_ptr<ChannelChain>> chains = ChainsByChannel(std::move(chosen));

  QElapsedTimer took;
  took.start();
  report_.SetQuiet(options_.quiet);
  // The chains' threads use this and the other locals that `shared` points to, so they must have
  // finished before Run returns.
  CollectionState state(programFolder_ + QStringLiteral("Data/collected.json"),
                        LockFolder(programFolder_) + QStringLiteral("collected.lock"));
  // Reported but not fatal: the run goes on with what the state could load.
  if (!state.Problem().isEmpty())
    report_.PrintError(QStringLiteral("orbik-collect: ") + state.Problem());
  std::mutex logFile;
  CollectShared shared;
  shared.programFolder = programFolder_;
  shared.options = options_;
  shared.showLog = ini.ReadInteger(kGeneralSection, QStringLiteral("ShowLog"), 0) > 0;
  shared.state = &state;
  QString storeError;
  shared.store = ChooseStore(options_.store, programFolder_, &storeError);
  if (!shared.store) {
    report_.PrintError(QStringLiteral("orbik-collect: ") + storeError);
    return kCollectUsage;
  }
  if (options_.shared && shared.store->engine != StoreAddress::Engine::Postgres) {
    report_.PrintError(
        QStringLiteral("orbik-collect: --shared делит каналы через хранилище PostgreSQL, а не %1 "
                       "(--shared needs a PostgreSQL store: --store postgresql://...)")
            .arg(shared.store->Text()));
    return kCollectUsage;
  }
  shared.logFile = &logFile;
  // These are called from the profiles' threads, hence the Post functions, which queue to the main
  // thread.
  shared.status = [this](const QString& p, const QString& s) { report_.PostStatus(p, s); };
  shared.event = [this](const QString& p, const QString& s) { report_.PostEvent(p, s); };
  shared.message = [this](const QString& p, const QString& s) { report_.PostMessage(p, s); };

  std::atomic<bool> stop = false;
  int signal = 0;
  EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::Received, [&](int received) {
    // The first signal decides the exit code; a later one just sets `stop` again.
    if (signal == 0) signal = received;
    stop = true;
  });

  // Without --jobs, 12 channels give 8 at once and 3 channels give 3; --jobs 20 gives 20.
  const int jobs = options_.jobs > 0
                       ? options_.jobs
                       : std::min<int>(static_cast<int>(chains.size()), kMaxDefaultJobs);
  bool channelFailed = false;
  QString channels;
  if (options_.shared) {
    // The process id tells apart collectors on one machine, the host name those on several.
    ChannelClaims claims(*shared.store, options_.name.isEmpty()
                                            ? QStringLiteral("%1:%2")
                                                  .arg(QSysInfo::machineHostName())
                                                  .arg(QCoreApplication::applicationPid())
                                            : options_.name);
    if (!claims.Open()) {
      report_.PrintError(QStringLiteral("orbik-collect: ") + claims.Problem());
      // A taken name is cured on the command line, so it counts as a usage error; other reasons
      // count as a failed collection.
      return claims.NameTaken() ? kCollectUsage : kCollectFailures;
    }
    SharedWork work(claims, chains, shared, stop, report_, jobs, options_.onlyReachable);
    if (!work.Prepare()) {
      report_.PrintError(QStringLiteral("orbik-collect: ") + work.Problem());
      return kCollectFailures;
    }
    work.Run();
    channels = work.Summary();
    channelFailed = work.ChannelFailed();
  } else {
    QEventLoop loop;
    std::size_t next = 0;
    std::size_t running = 0;
    // A std::function, so that the callback can call it again. With 3 chains and 2 jobs, two start
    // at once and the first to end starts the third. The counters have no lock, so the callbacks
    // have to arrive on this thread.
    std::function<void()> startNext = [&] {
      while (running < static_cast<std::size_t>(jobs) && next < chains.size()) {
        ++running;
        StartChain(*chains[next++], shared, stop, report_, false, [&] {
          // The place is freed before startNext looks for one, and `running` is tested after it:
          // with one job, testing first would end the loop while chains were still waiting.
          --running;
          startNext();
          if (running == 0) loop.quit();
        });
      }
    };
    startNext();
    // A quit() that comes before exec() has no effect, so entering the loop with nothing running
    // would wait forever.
    if (running > 0) loop.exec();
  }
  // The last posts of the threads come before the summary.
  QCoreApplication::sendPostedEvents();

  bool clean = !channelFailed;
  for (const std::unique_ptr<ChannelChain>& chain : chains) {
    // Channels that others collected have no thread here, and one that did not open no results.
    if (!chain->thread) continue;
    // The results are read once the thread that fills them has finished.
    chain->thread->wait();
    // Leaves `clean` as it is; with --shared, ChannelFailed() has already been counted in it.
    if (chain->notOpened) continue;
    for (ProfileResult& result : chain->results) {
      // Judged before the move below takes the result's contents away.
      clean = clean && result.Clean();
      results_.push_back(std::move(result));
    }
  }
  // `channels` is empty without --shared, and the summary then goes straight on to the totals.
  const QString summary =
      CollectReport::Summary(results_) + channels +
      CollectReport::Totals(results_, programFolder_ + QStringLiteral("Data"), took.elapsed());
  // With --quiet the summary appears after a signal or a failure, and then on standard error.
  if (!options_.quiet)
    report_.Print(summary);
  else if (signal != 0 || !clean)
    report_.PrintError(summary);
  // A signal outranks failures and gives the code that shells use for it: SIGINT, number 2, ends
  // as 130.
  if (signal != 0) return 128 + signal;
  return clean ? kCollectClean : kCollectFailures;
}

}  // namespace orbik
