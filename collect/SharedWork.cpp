/*
 * Drives each channel through a small state machine: Waiting, Running while its chain works,
 * Unrecorded once the chain has ended but its outcome is not stored, then Done, or LeftUnopened
 * when it did not open here. Prepare comes before Run, because it fetches the store ids that the
 * claims use. Run turns an event loop in which a tick asks the store what is done and starts
 * chains, and Ended takes each finished chain back. A store call that fails during the run sets
 * lost_ and leaves the next step to the reconnect timer; running chains read on meanwhile, and
 * their outcomes wait as Unrecorded.
 */
#include "collect/SharedWork.h"

#include "collect/CollectReport.h"
#include "collect/ProfileJob.h"

namespace orbik {
namespace {

// How often a collector looks whether a channel is free for it; nothing else wakes it while it
// waits for the channels of the others.
constexpr int kTickMs = 500;
// The pauses between attempts to connect again to the store: doubled up to the longest.
constexpr int kFirstPauseMs = 1000;
constexpr int kLongestPauseMs = 30000;
// After a reconnect new channels wait this long, so that the collectors at work on theirs take
// back their claims first.
constexpr int kRetakeGraceMs = 10000;
// A channel that opens for no live collector fails only after this long in the round, so that
// the collectors started at about the same time have all joined and tried it.
constexpr int kJoinGraceMs = 10000;

// Searches depth first, so a kind's failure in the first meter is returned before the second
// meter's own failure.
QString FirstFailure(const std::vector<ProfileResult>& results) {
  for (const ProfileResult& profile : results) {
    if (!profile.failure.isEmpty()) return profile.failure;
    for (const MeterResult& meter : profile.meters) {
      if (!meter.failure.isEmpty()) return meter.failure;
      for (const KindResult& kind : meter.kinds)
        if (!kind.failure.isEmpty()) return kind.failure;
    }
  }
  return QStringLiteral("не прочитано");
}

}  // namespace

SharedWork::SharedWork(ChannelClaims& claims, std::vector<std::unique_ptr<ChannelChain>>& chains,
                       const CollectShared& shared, const std::atomic<bool>& stop,
                       CollectReport& report, int jobs, bool leaveUnopened)
    : claims_(claims),
      shared_(shared),
      stop_(stop),
      report_(report),
      jobs_(jobs),
      leaveUnopened_(leaveUnopened) {
  // Only raw pointers are kept, so the chains must outlive this object. channels_ must not grow
  // after this, because the callback given to StartChain holds a reference to its element.
  for (const std::unique_ptr<ChannelChain>& chain : chains)
    channels_.emplace_back().chain = chain.get();
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, &SharedWork::Tick);
  reconnect_.setSingleShot(true);
  connect(&reconnect_, &QTimer::timeout, this, &SharedWork::Reconnect);
}

bool SharedWork::Prepare() {
  for (Channel& channel : channels_) {
    const std::optional<qint64> id = claims_.ChannelId(channel.chain->channel);
    if (!id) {
      problem_ = claims_.Problem();
      return false;
    }
    channel.id = *id;
  }
  return true;
}

void SharedWork::Run() {
  sinceStart_.start();
  tick_.start();
  Tick();
  // The first Tick may already have finished the round, and a quit() before exec() has no effect,
  // so the loop would then never end.
  if (!finished_) loop_.exec();
}

void SharedWork::Finish() {
  tick_.stop();
  reconnect_.stop();
  finished_ = true;
  loop_.quit();
}

// Also called directly by Ended, so that a freed place is filled at once and not at the next
// timeout. The stop is handled before lost_, which lets a run end even while the store is away.
void SharedWork::Tick() {
  if (finished_) return;
  if (stop_) {
    for (Channel& channel : channels_) channel.chain->stop = true;
    if (running_ == 0) Finish();
    return;
  }
  if (lost_) return;
  const std::optional<std::set<qint64>> done = claims_.Done();
  if (!done) return ConnectionLost();
  bool all = true;
  for (Channel& channel : channels_) {
    // A Running or Unrecorded channel is not marked done from the store's list: its chain has to
    // end and pass through Settle first.
    if ((channel.state == State::Waiting || channel.state == State::LeftUnopened) &&
        done->count(channel.id) > 0)
      channel.state = State::Done;
    all = all && channel.state == State::Done;
  }
  if (all) {
    if (!claims_.EndRound()) return ConnectionLost();
    return Finish();
  }
  // The timer is invalid until the first reconnect, so a fresh start claims without delay.
  if (sinceReconnect_.isValid() && sinceReconnect_.elapsed() < kRetakeGraceMs) return;
  Claim();
}

void SharedWork::Claim() {
  for (Channel& channel : channels_) {
    // Checked for each channel, since the one before it may have lost the connection.
    if (lost_ || stop_) return;
    if (channel.state == State::LeftUnopened) {
      LookAtUnopened(channel, false);
      continue;
    }
    // Took stands last because it really claims the channel: with jobs_ 2 and two chains running,
    // nothing is claimed that could not be started.
    if (channel.state != State::Waiting || running_ >= jobs_ || !Took(channel)) continue;
    if (!claims_.Start(channel.id)) return ConnectionLost();
    channel.state = State::Running;
    // Both flags may be left over from an earlier run of this channel that was stopped when its
    // claim was lost.
    channel.claimLost = false;
    channel.chain->stop = false;
    ++running_;
    StartChain(*channel.chain, shared_, channel.chain->stop, report_, leaveUnopened_,
               [this, &channel] { Ended(channel); });
  }
}

bool SharedWork::Took(Channel& channel) {
  switch (claims_.Take(channel.id)) {
    case ChannelClaims::Claim::Taken:
      return true;
    case ChannelClaims::Claim::Busy:
      return false;
    case ChannelClaims::Claim::Done:
      channel.state = State::Done;
      return false;
    case ChannelClaims::Claim::Failed:
      ConnectionLost();
      return false;
  }
  return false;
}

void SharedWork::Ended(Channel& channel) {
  // The thread must have ended before its results are read.
  channel.chain->thread->wait();
  --running_;
  const std::vector<ProfileResult>& results = channel.chain->results;
  const bool clean = std::all_of(results.begin(), results.end(),
                                 [](const ProfileResult& result) { return result.Clean(); });
  channel.reason.clear();
  // The order matters: a channel that did not open counts as unreachable even during a stop, and a
  // stopped chain is never noted as collected, however clean its partial results look.
  if (channel.chain->notOpened) {
    channel.outcome = ChannelClaims::Outcome::Unreachable;
    channel.reason = results.front().failure;
  } else if (stop_) {
    channel.outcome = ChannelClaims::Outcome::Abandoned;
    channel.reason = QStringLiteral("прервано");
  } else if (clean) {
    channel.outcome = ChannelClaims::Outcome::Collected;
  } else {
    channel.outcome = ChannelClaims::Outcome::Failed;
    channel.reason = FirstFailure(results);
  }
  channel.state = State::Unrecorded;
  if (!lost_) Settle(channel);
  Tick();
}

bool SharedWork::Settle(Channel& channel) {
  if (channel.claimLost) {
    // The other collector's outcome stands, and this one's files keep what it read; the channel
    // is looked at again as any other, done once the other has noted it.
    channel.state = State::Waiting;
    channel.claimLost = false;
    Say(channel, QStringLiteral("итог не записан: канал взял другой сборщик"));
    return true;
  }
  // Recorded before the release, or another collector could claim the channel while it still has
  // no outcome. On failure the state stays Unrecorded, and Reconnect settles it again.
  if (!claims_.Record(channel.id, channel.outcome, channel.reason)) {
    ConnectionLost();
    return false;
  }
  channel.state = State::Done;
  if (channel.outcome == ChannelClaims::Outcome::Failed) channelFailed_ = true;
  if (channel.outcome == ChannelClaims::Outcome::Unreachable) {
    Say(channel, QStringLiteral("канал не открылся, оставлен другим сборщикам: ") + channel.reason);
    // The claim is still held here, and LookAtUnopened releases it; as it returns nothing, lost_
    // tells whether the store failed.
    channel.state = State::LeftUnopened;
    LookAtUnopened(channel, true);
    return !lost_;
  }
  if (!claims_.Release(channel.id)) {
    ConnectionLost();
    return false;
  }
  return true;
}

void SharedWork::LookAtUnopened(Channel& channel, bool held) {
  if (!held && !Took(channel)) return;
  const std::optional<bool> nobody = claims_.NobodyReaches(channel.id);
  if (!nobody) return ConnectionLost();
  // Before the grace is over the channel is just released and stays LeftUnopened: a look after 4 s
  // changes nothing, one after 10 s may fail it.
  if (*nobody && sinceStart_.elapsed() >= kJoinGraceMs) {
    if (!claims_.Record(
            channel.id, ChannelClaims::Outcome::Failed,
            QStringLiteral("канал не открылся ни у одного сборщика: ") + channel.reason))
      return ConnectionLost();
    channel.state = State::Done;
    channelFailed_ = true;
  }
  if (!claims_.Release(channel.id)) return ConnectionLost();
}

void SharedWork::ConnectionLost() {
  if (lost_) return;
  lost_ = true;
  reconnectPauseMs_ = kFirstPauseMs;
  report_.PrintError(
      QStringLiteral("orbik-collect: связь с хранилищем для захвата каналов потеряна (%1); "
                     "новая попытка через %2 с")
          .arg(claims_.Problem())
          .arg(reconnectPauseMs_ / 1000));
  reconnect_.start(reconnectPauseMs_);
}

void SharedWork::Reconnect() {
  if (!claims_.Reconnect()) {
    // The pauses run 1, 2, 4, 8, 16 and then 30 s, as 32 is over the limit.
    reconnectPauseMs_ = std::min(reconnectPauseMs_ * 2, kLongestPauseMs);
    report_.PrintError(QStringLiteral("orbik-collect: связь с хранилищем не восстановлена (%1); "
                                      "новая попытка через %2 с")
                           .arg(claims_.Problem())
                           .arg(reconnectPauseMs_ / 1000));
    reconnect_.start(reconnectPauseMs_);
    return;
  }
  // Cleared before the store is used again, because ConnectionLost ignores calls while lost_ is
  // set and would schedule no new attempt.
  lost_ = false;
  report_.PrintError(QStringLiteral("orbik-collect: связь с хранилищем восстановлена"));
  // The channels at work first, then what ended meanwhile is noted.
  for (Channel& channel : channels_) {
    if (channel.state != State::Running && channel.state != State::Unrecorded) continue;
    // A claim given up at an earlier reconnect is not taken back; its chain is already told to
    // stop.
    if (channel.claimLost) continue;
    switch (claims_.Retake(channel.id)) {
      case ChannelClaims::Claim::Taken:
      case ChannelClaims::Claim::Done:
        break;
      case ChannelClaims::Claim::Busy:
        // Never two readers on one channel: the other collector reads it now.
        channel.claimLost = true;
        channel.chain->stop = true;
        Say(channel, QStringLiteral("захват канала потерян: его взял другой сборщик"));
        break;
      case ChannelClaims::Claim::Failed:
        return ConnectionLost();
    }
  }
  // If one cannot be settled, the rest stay Unrecorded for the next reconnect.
  for (Channel& channel : channels_)
    if (channel.state == State::Unrecorded && !Settle(channel)) return;
  sinceReconnect_.start();
}

void SharedWork::Say(const Channel& channel, const QString& text) {
  report_.PrintError(QStringLiteral("orbik-collect: %1: %2").arg(channel.chain->channel, text));
}

// Also takes the failures noted by other collectors into channelFailed_, so ChannelFailed() covers
// them only after this call.
QString SharedWork::Summary() {
  const std::optional<std::vector<ChannelClaims::Collection>> collections =
      claims_.RoundCollections();
  if (!collections)
    return QStringLiteral("Круг сбора %1: итог недоступен: %2\n")
        .arg(claims_.Round())
        .arg(claims_.Problem());
  for (const ChannelClaims::Collection& collection : *collections)
    if (collection.outcome == ChannelClaims::OutcomeCode(ChannelClaims::Outcome::Failed))
      channelFailed_ = true;
  return QStringLiteral("Круг сбора %1:\n").arg(claims_.Round()) +
         CollectReport::Channels(*collections);
}

}  // namespace orbik
