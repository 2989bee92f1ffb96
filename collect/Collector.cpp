#include "collect/Collector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <atomic>
#include <csignal>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "app/AddressList.h"
#include "collect/CollectReport.h"
#include "collect/CollectionState.h"
#include "collect/ProfileJob.h"
#include "collect/ProfileRunHost.h"
#include "modbus/EndSignals.h"
#include "store/StoreAddress.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

namespace orbik {
namespace {

constexpr int kMaxDefaultJobs = 8;

struct Named {
  QString name;
  Profile profile;
};

// The profiles of one channel, read one after the other on one thread.
struct Chain {
  std::vector<Named> profiles;
  std::vector<ProfileResult> results;  // when its thread has ended
  std::unique_ptr<QThread> thread;
};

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

QString ProfileLine(const Named& named) {
  const Profile& p = named.profile;
  const QString channel = p.cbTCP ? QStringLiteral("TCP %1:%2").arg(p.edADDR).arg(p.sePort)
                                  : QStringLiteral("порт %1, %2 бит/с").arg(p.cbCOM, p.cbSpeed);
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
  if (QFile ini(iniPath); ini.exists() && !ini.open(QIODevice::ReadOnly)) {
    report_.PrintError(QStringLiteral("orbik-collect: не удалось прочитать %1: %2")
                           .arg(iniPath, ini.errorString()));
    return kCollectUsage;
  }
  const IniFile ini(iniPath);
  const QStringList names = ProfileNames(ini);

  // The profiles named, in the order given, or every profile in the list's order.
  std::vector<Named> chosen;
  for (const QString& wanted : options_.profiles.isEmpty() ? names : options_.profiles) {
    const auto found = std::find_if(names.begin(), names.end(), [&](const QString& name) {
      return name.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    if (found == names.end()) {
      report_.PrintError(QStringLiteral("orbik-collect: нет профиля \"%1\" в %2 (profiles: %3)")
                             .arg(wanted, iniPath, names.join(QStringLiteral(", "))));
      return kCollectUsage;
    }
    chosen.push_back({*found, LoadProfile(ini, *found)});
  }
  if (chosen.empty()) {
    report_.PrintError(QStringLiteral("orbik-collect: в %1 нет сохранённых профилей").arg(iniPath));
    return kCollectUsage;
  }
  if (options_.list) {
    for (const Named& named : chosen) report_.Print(ProfileLine(named));
    return kCollectClean;
  }

  // One chain per channel, in the order of their first profiles.
  std::deque<Chain> chains;
  std::map<QString, Chain*> byChannel;
  for (Named& named : chosen) {
    Chain*& chain = byChannel[ChannelKey(named.profile)];
    if (!chain) chain = &chains.emplace_back();
    chain->profiles.push_back(std::move(named));
  }

  QElapsedTimer took;
  took.start();
  report_.SetQuiet(options_.quiet);
  CollectionState state(programFolder_ + QStringLiteral("Data/collected.json"),
                        LockFolder(programFolder_) + QStringLiteral("collected.lock"));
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
  shared.logFile = &logFile;
  shared.status = [this](const QString& p, const QString& s) { report_.PostStatus(p, s); };
  shared.event = [this](const QString& p, const QString& s) { report_.PostEvent(p, s); };
  shared.message = [this](const QString& p, const QString& s) { report_.PostMessage(p, s); };

  std::atomic<bool> stop = false;
  int signal = 0;
  EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::Received, [&](int received) {
    if (signal == 0) signal = received;
    stop = true;
  });

  const int jobs = options_.jobs > 0
                       ? options_.jobs
                       : std::min<int>(static_cast<int>(chains.size()), kMaxDefaultJobs);
  QEventLoop loop;
  std::size_t next = 0;
  std::size_t running = 0;
  std::function<void()> startNext = [&] {
    while (running < static_cast<std::size_t>(jobs) && next < chains.size()) {
      Chain& chain = chains[next++];
      ++running;
      chain.thread.reset(QThread::create([&chain, &shared, &stop, this] {
        for (const Named& named : chain.profiles) {
          if (stop) {
            chain.results.push_back(ProfileResult{named.name, false, {}, {}});
            continue;
          }
          ProfileJob job(named.name, named.profile, shared);
          chain.results.push_back(job.Run(stop));
          const QString name = named.name;
          QMetaObject::invokeMethod(
              &report_, [this, name] { report_.ProfileEnded(name); }, Qt::QueuedConnection);
        }
      }));
      QObject::connect(
          chain.thread.get(), &QThread::finished, &loop,
          [&] {
            --running;
            startNext();
            if (running == 0) loop.quit();
          },
          Qt::QueuedConnection);
      chain.thread->start();
    }
  };
  startNext();
  if (running > 0) loop.exec();
  // The last posts of the threads come before the summary.
  QCoreApplication::sendPostedEvents();

  bool clean = true;
  for (Chain& chain : chains) {
    chain.thread->wait();
    for (ProfileResult& result : chain.results) {
      clean = clean && result.Clean();
      results_.push_back(std::move(result));
    }
  }
  const QString summary =
      CollectReport::Summary(results_) +
      CollectReport::Totals(results_, programFolder_ + QStringLiteral("Data"), took.elapsed());
  if (!options_.quiet)
    report_.Print(summary);
  else if (signal != 0 || !clean)
    report_.PrintError(summary);
  if (signal != 0) return 128 + signal;
  return clean ? kCollectClean : kCollectFailures;
}

}  // namespace orbik
