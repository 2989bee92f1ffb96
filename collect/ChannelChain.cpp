/*
 * Groups profiles by channel key and reads each group in turn on one thread, so profiles of the
 * same channel do not overlap while different channels run side by side. The worker fills the
 * chain's results; the queued end of the thread tells the report's thread that they are complete.
 */
#include "collect/ChannelChain.h"

#include <map>

#include "collect/CollectReport.h"
#include "collect/ProfileJob.h"
#include "collect/ProfileRunHost.h"

namespace orbik {

std::vector<std::unique_ptr<ChannelChain>> ChainsByChannel(std::vector<NamedProfile> profiles) {
  std::vector<std::unique_ptr<ChannelChain>> chains;
  std::map<QString, ChannelChain*> byChannel;
  for (NamedProfile& named : profiles) {
    const QString key = ChannelKey(named.profile);
    // A reference to the map's slot, null for a new key, so the assignment below also records the
    // chain.
    ChannelChain*& chain = byChannel[key];
    if (!chain) {
      chain = chains.emplace_back(std::make_unique<ChannelChain>()).get();
      chain->channel = key;
    }
    chain->profiles.push_back(std::move(named));
  }
  return chains;
}

void StartChain(ChannelChain& chain, const CollectShared& shared, const std::atomic<bool>& stop,
                CollectReport& report, bool leaveUnopened, std::function<void()> ended) {
  chain.results.clear();
  chain.notOpened = false;
  // The thread holds references, so the chain, `shared`, `stop` and `report` must outlive it.
  chain.thread.reset(QThread::create([&chain, &shared, &stop, &report, leaveUnopened] {
    for (const NamedProfile& named : chain.profiles) {
      // After a stop the remaining profiles still get a result each, without being read.
      if (stop) {
        chain.results.push_back(ProfileResult{named.name, false, {}, {}, false});
        continue;
      }
      ProfileJob job(named.name, named.profile, shared);
      ProfileResult result = job.Run(stop);
      const QString name = named.name;
      QMetaObject::invokeMethod(
          &report, [&report, name] { report.ProfileEnded(name); }, Qt::QueuedConnection);
      // Tested before the result is added: empty results mean this is the first profile.
      const bool leave = leaveUnopened && result.channelNotOpened && chain.results.empty();
      chain.results.push_back(std::move(result));
      if (leave) {
        chain.notOpened = true;
        return;
      }
    }
  }));
  // Connected before the start, so even a very short run reports its end.
  QObject::connect(chain.thread.get(), &QThread::finished, &report, std::move(ended),
                   Qt::QueuedConnection);
  chain.thread->start();
}

}  // namespace orbik
