// The collection shared with the other collectors of a PostgreSQL store: the channels claimed one
// by one (at most `jobs` at once) through ChannelClaims, each run as a chain of its profiles, its
// outcome noted, until every channel is done in the round. A channel this collector cannot open
// is left for the others (with `leaveUnopened`), and failed once every live collector has found
// it so (and this one has been in the round a little while, so that those started with it have
// joined). A lost connection to the store is taken up again with a growing pause; the running
// channels are claimed again before any new one.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

#include "collect/ChannelChain.h"
#include "store/ChannelClaims.h"

namespace orbik {

class CollectReport;
struct CollectShared;

class SharedWork : public QObject {
 public:
  SharedWork(ChannelClaims& claims, std::vector<std::unique_ptr<ChannelChain>>& chains,
             const CollectShared& shared, const std::atomic<bool>& stop, CollectReport& report,
             int jobs, bool leaveUnopened);

  // Notes the channels in the store; false with Problem() when it fails.
  bool Prepare();
  // Collects until every channel is done in the round, or until a stop has ended the running ones.
  void Run();
  const QString& Problem() const { return problem_; }

  // Whether a channel failed in the round, by this collector or another.
  bool ChannelFailed() const { return channelFailed_; }
  // The round's channels: who collected which, and how it went.
  QString Summary();

 private:
  enum class State { Waiting, Running, Unrecorded, LeftUnopened, Done };
  struct Channel {
    ChannelChain* chain = nullptr;
    qint64 id = 0;
    State state = State::Waiting;
    bool claimLost = false;  // another collector took it while the store was away
    ChannelClaims::Outcome outcome = ChannelClaims::Outcome::Collected;
    QString reason;
  };

  void Tick();
  void Claim();
  // Claims the channel; false when another holds it, it is done in the round (noted), or the
  // store failed (the connection then taken as lost).
  bool Took(Channel& channel);
  void Ended(Channel& channel);
  // Notes what the channel came to and lets it go; false when the store failed.
  bool Settle(Channel& channel);
  // Fails a channel left unopened once no live collector can open it; `held` when claimed.
  void LookAtUnopened(Channel& channel, bool held);
  void Finish();
  void ConnectionLost();
  void Reconnect();
  void Say(const Channel& channel, const QString& text);

  ChannelClaims& claims_;
  std::vector<Channel> channels_;
  const CollectShared& shared_;
  const std::atomic<bool>& stop_;
  CollectReport& report_;
  int jobs_;
  bool leaveUnopened_;
  int running_ = 0;
  bool lost_ = false;
  bool finished_ = false;
  int reconnectPauseMs_ = 0;
  QElapsedTimer sinceStart_;
  QElapsedTimer sinceReconnect_;  // new claims wait a little after a reconnect
  bool channelFailed_ = false;
  QString problem_;
  QTimer tick_;
  QTimer reconnect_;
  QEventLoop loop_;
};

}  // namespace orbik
