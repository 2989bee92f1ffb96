// The profiles of one channel, read one after the other on a thread of their own; different
// channels at once.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "collect/CollectResults.h"
#include "tools/Profiles.h"

namespace orbik {

class CollectReport;
struct CollectShared;

struct NamedProfile {
  QString name;
  Profile profile;
};

struct ChannelChain {
  QString channel;  // ChannelKey of its profiles
  std::vector<NamedProfile> profiles;
  std::vector<ProfileResult> results;  // when its thread has ended
  // The channel did not open for the first profile, whose result is the only one, and the others
  // were left (with `leaveUnopened`): the channel is not this collector's to reach.
  bool notOpened = false;
  // Asks this chain's profiles alone to stop, as "Прервать" (a shared collection's lost claim).
  std::atomic<bool> stop{false};
  std::unique_ptr<QThread> thread;
};

// The profiles in chains by channel, in the order of their first profiles.
std::vector<std::unique_ptr<ChannelChain>> ChainsByChannel(std::vector<NamedProfile> profiles);

// Starts the chain's thread; `ended` is called on the thread of `report` once it has ended.
// `stop` asks every profile to stop, as "Прервать".
void StartChain(ChannelChain& chain, const CollectShared& shared, const std::atomic<bool>& stop,
                CollectReport& report, bool leaveUnopened, std::function<void()> ended);

}  // namespace orbik
