// The channels that collectors sharing one PostgreSQL store take turns at. A collector claims a
// channel with a session advisory lock keyed by the channel's id in `channels`, on a connection of
// its own, so that the claim ends when the collector dies or loses the connection; what it came
// to goes into `channel_collections` with the round, the collector and the times. A collector
// holds a lock of its own name as long as it works, which tells the others it is alive.
//
// A round is open while a collector that joined it is alive: a collector joins the open round, or
// opens one when there is none (or when every collector of the open one is gone: that round
// ends). A channel is done in a round once someone collected it or failed it there.
//
// Used on one thread; every failure is kept in Problem(); nothing throws.
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "store/PgConnection.h"
#include "store/StoreAddress.h"

namespace orbik {

class ChannelClaims {
 public:
  // The classes of the two-key advisory locks, whose second key is an id: a channel's claim and
  // a collector's life. The one-key locks of the schema's changes never meet them.
  static constexpr int kChannelLock = 727002;
  static constexpr int kCollectorLock = 727003;

  ChannelClaims(StoreAddress address, QString collector);

  // Makes or upgrades the store's schema, connects, takes the collector's name and joins the open
  // round or opens one. False with Problem(); NameTaken() when a live collector has the name.
  bool Open();
  bool NameTaken() const { return nameTaken_; }
  // After a failure: connects again and joins the same round once more. The claims held before
  // are gone with the old connection (Retake takes them back).
  bool Reconnect();
  const QString& Problem() const { return problem_; }
  const QString& Collector() const { return collector_; }
  qint64 Round() const { return round_; }

  // The channel's id by its identity, added when new.
  std::optional<qint64> ChannelId(const QString& identity);

  enum class Claim { Taken, Busy, Done, Failed };
  // Claims the channel unless another collector holds it or it is done in the round.
  Claim Take(qint64 channel);
  // Starts this collector's collection of a claimed channel; collections left open by a
  // collector that lost the claim are closed as abandoned.
  bool Start(qint64 channel);
  // Takes the claim again of a channel this collector was collecting when its connection was
  // lost: Busy when another collector took the channel meanwhile.
  Claim Retake(qint64 channel);

  enum class Outcome { Collected, Failed, Unreachable, Abandoned };
  static QString OutcomeCode(Outcome outcome);
  // Ends this collector's open collection of the channel with the outcome, or notes a closed
  // one when none is open. The claim is kept.
  bool Record(qint64 channel, Outcome outcome, const QString& reason);
  bool Release(qint64 channel);
  // Whether every live collector of the round has found the channel unreachable.
  std::optional<bool> NobodyReaches(qint64 channel);
  // The channels done in the round.
  std::optional<std::set<qint64>> Done();
  bool EndRound();

  struct Collection {
    QString channel;
    QString collector;
    QString started;
    QString ended;
    QString outcome;  // OutcomeCode, empty while open
    QString reason;
  };
  // The round's collections, by channel and in the order they started.
  std::optional<std::vector<Collection>> RoundCollections();

 private:
  bool Fail(const QString& what, const QString& reason);
  bool JoinRound();
  bool Lock(qint64 channel, bool& taken);

  PgConnection connection_;
  QString collector_;
  qint64 collectorId_ = 0;
  qint64 round_ = 0;
  bool nameTaken_ = false;
  std::map<qint64, qint64> open_;  // channel: this collector's open collection
  QString problem_;
};

}  // namespace orbik
