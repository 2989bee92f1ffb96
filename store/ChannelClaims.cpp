/*
 * Lets several collectors share one round of collection through a PostgreSQL database, so that a
 * channel is read by one of them at a time. Advisory locks held by the database session show which
 * collectors are alive and who has a channel, while table rows keep the lasting history of rounds
 * and outcomes. Open registers the collector and joins or begins a round. A channel then goes
 * through Take, Start, Record and Release, in that order, because Take relies on the outcome being
 * noted before the lock is let go. After a lost connection, Reconnect restores the collector's own
 * lock and Retake each channel's.
 */
#include "store/ChannelClaims.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store/RecordStore.h"

namespace orbik {
namespace {

// Taken while a collector looks for the open round and joins it.
constexpr qint64 kRoundLock = 727004;

// The collectors of the round that hold their life lock: alive.
QString LiveCollectors() {
  // pg_locks shows a two-key advisory lock with the first key in classid, the second in objid and
  // objsubid 2. Advisory locks belong to one database, while the view covers the whole server,
  // hence the comparison with the current one. The caller must bind :round.
  return QStringLiteral(
             "SELECT c.id FROM collectors c JOIN pg_locks l ON l.locktype = 'advisory' AND "
             "l.granted AND l.classid = %1 AND l.objsubid = 2 AND l.objid::bigint = c.id AND "
             "l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
             "WHERE c.round_id = :round")
      .arg(ChannelClaims::kCollectorLock);
}

QString Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Notes the round's unfinished collections, of one channel when `channel` is given, as abandoned:
// the collector that held them is gone or has lost its claim.
bool AbandonUnfinished(QSqlQuery& query, qint64 round, std::optional<qint64> channel) {
  // The values below are bound by position, so their order must follow the question marks, with
  // the optional channel last. Rows that already have an end are left as they are.
  query.prepare(QStringLiteral("UPDATE channel_collections SET ended = ?, outcome = 'abandoned', "
                               "reason = 'захват потерян' WHERE round_id = ? AND ended IS NULL") +
                (channel ? QStringLiteral(" AND channel_id = ?") : QString()));
  query.addBindValue(Now());
  query.addBindValue(round);
  if (channel) query.addBindValue(*channel);
  return query.exec();
}

}  // namespace

ChannelClaims::ChannelClaims(StoreAddress address, QString collector)
    : connection_(std::move(address)), collector_(std::move(collector)) {}

QString ChannelClaims::OutcomeCode(Outcome outcome) {
  switch (outcome) {
    case Outcome::Collected:
      return QStringLiteral("collected");
    case Outcome::Failed:
      return QStringLiteral("failed");
    case Outcome::Unreachable:
      return QStringLiteral("unreachable");
    case Outcome::Abandoned:
      break;
  }
  return QStringLiteral("abandoned");
}

// Returns false so that a bool method can report and leave in one statement. Methods with another
// result type call it for the message and then return their own failure value.
bool ChannelClaims::Fail(const QString& what, const QString& reason) {
  problem_ = QStringLiteral("%1 (%2): %3").arg(what, connection_.Address().Text(), reason);
  return false;
}

bool ChannelClaims::Open() {
  {
    // This store lives only inside the braces and is gone before the connection that will hold the
    // locks is opened. Its message is copied out first.
    RecordStore schema(connection_.Address());
    if (!schema.Open()) {
      problem_ = schema.Problem();
      return false;
    }
  }
  if (!Reconnect()) return false;
  return JoinRound();
}

bool ChannelClaims::Reconnect() {
  if (!connection_.Open()) {
    problem_ = connection_.Problem();
    return false;
  }
  QSqlQuery query(connection_.Db());
  // A name keeps one row and one id across runs: the insert does nothing when the name exists, and
  // the select below finds the row either way.
  query.prepare(QStringLiteral(
      "INSERT INTO collectors (name, started) VALUES (?, ?) ON CONFLICT DO NOTHING"));
  query.addBindValue(collector_);
  query.addBindValue(Now());
  if (!query.exec()) return Fail(QStringLiteral("сборщик не записан"), query.lastError().text());
  query.prepare(QStringLiteral("SELECT id FROM collectors WHERE name = ?"));
  query.addBindValue(collector_);
  if (!query.exec() || !query.next())
    return Fail(QStringLiteral("сборщик не записан"), query.lastError().text());
  collectorId_ = query.value(0).toLongLong();
  // The lock belongs to the session, so the server drops it when the connection ends, even after a
  // crash; no row has to be cleaned up. The try form returns at once instead of waiting for
  // another holder.
  query.prepare(QStringLiteral("SELECT pg_try_advisory_lock(?, ?::integer)"));
  query.addBindValue(kCollectorLock);
  query.addBindValue(collectorId_);
  if (!query.exec() || !query.next())
    return Fail(QStringLiteral("сборщик не записан"), query.lastError().text());
  // Tells a name already in use from a database error, since both make this method return false.
  nameTaken_ = !query.value(0).toBool();
  if (nameTaken_) {
    problem_ = QStringLiteral("сборщик \"%1\" уже работает с хранилищем %2 (--name)")
                   .arg(collector_, connection_.Address().Text());
    return false;
  }
  // During Open no round has been joined yet, and JoinRound writes the round itself. On a later
  // reconnection the row is pointed back at the round in progress. Channel locks lost with the old
  // session are not taken again here.
  if (round_ == 0) return true;
  query.prepare(QStringLiteral("UPDATE collectors SET round_id = ? WHERE id = ?"));
  query.addBindValue(round_);
  query.addBindValue(collectorId_);
  if (!query.exec()) return Fail(QStringLiteral("сборщик не записан"), query.lastError().text());
  return true;
}

bool ChannelClaims::JoinRound() {
  QSqlQuery query(connection_.Db());
  // The error text must be read before ROLLBACK, because running another statement on the same
  // query replaces it.
  const auto failed = [&] {
    const QString reason = query.lastError().text();
    query.exec(QStringLiteral("ROLLBACK"));
    return Fail(QStringLiteral("круг сбора не начат"), reason);
  };
  if (!query.exec(QStringLiteral("BEGIN"))) return failed();
  // Waits for its turn and is released by the COMMIT or ROLLBACK. Without it two collectors
  // starting together could both find no open round and each begin one.
  query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
  query.addBindValue(kRoundLock);
  if (!query.exec() ||
      !query.exec(QStringLiteral(
          "SELECT id FROM collection_rounds WHERE ended IS NULL ORDER BY id DESC LIMIT 1")))
    return failed();
  // 0 stands for "no open round" from here to the insert below.
  qint64 round = query.next() ? query.value(0).toLongLong() : 0;
  if (round != 0) {
    // A round whose collectors are all gone is over; a new one begins.
    query.prepare(LiveCollectors());
    // This collector already holds its life lock, and its row still names the round it last
    // joined. If that is the open round, a collector restarted under the same name counts as alive
    // and carries the round on.
    query.bindValue(QStringLiteral(":round"), round);
    if (!query.exec()) return failed();
    if (!query.next()) {
      query.prepare(QStringLiteral("UPDATE collection_rounds SET ended = ? WHERE id = ?"));
      query.addBindValue(Now());
      query.addBindValue(round);
      if (!query.exec()) return failed();
      // What its dead collectors were reading was left unfinished.
      if (!AbandonUnfinished(query, round, std::nullopt)) return failed();
      // Falls through to beginning a new round in the same transaction, so others see the old
      // round closed and the new one opened together.
      round = 0;
    }
  }
  if (round == 0) {
    query.prepare(
        QStringLiteral("INSERT INTO collection_rounds (started) VALUES (?) RETURNING id"));
    query.addBindValue(Now());
    if (!query.exec() || !query.next()) return failed();
    round = query.value(0).toLongLong();
  }
  // Membership is committed together with the round. A collector waiting for the round lock then
  // finds a live member and joins, instead of taking the new round for a dead one.
  query.prepare(QStringLiteral("UPDATE collectors SET round_id = ?, started = ? WHERE id = ?"));
  query.addBindValue(round);
  query.addBindValue(Now());
  query.addBindValue(collectorId_);
  if (!query.exec() || !query.exec(QStringLiteral("COMMIT"))) return failed();
  // Set only after the commit, so a failed attempt does not leave the object in a round that was
  // rolled back.
  round_ = round;
  return true;
}

// Gives the same identity the same id for every collector, adding the row on first sight. The
// insert tolerates another collector adding it at the same moment.
std::optional<qint64> ChannelClaims::ChannelId(const QString& identity) {
  QSqlQuery query(connection_.Db());
  query.prepare(
      QStringLiteral("INSERT INTO channels (identity) VALUES (?) ON CONFLICT DO NOTHING"));
  query.addBindValue(identity);
  if (query.exec()) {
    query.prepare(QStringLiteral("SELECT id FROM channels WHERE identity = ?"));
    query.addBindValue(identity);
    if (query.exec() && query.next()) return query.value(0).toLongLong();
  }
  Fail(QStringLiteral("канал \"%1\" не записан").arg(identity), query.lastError().text());
  return std::nullopt;
}

// The result says only whether the query worked; whether the lock was free is in `taken`.
// PostgreSQL counts repeated locks by one session, so a channel locked twice needs two releases.
bool ChannelClaims::Lock(qint64 channel, bool& taken) {
  // Channel ids are the lock's second key, a 32-bit number: two channels never share a lock.
  QSqlQuery query(connection_.Db());
  query.prepare(QStringLiteral("SELECT pg_try_advisory_lock(?, ?::integer)"));
  query.addBindValue(kChannelLock);
  query.addBindValue(channel);
  if (!query.exec() || !query.next())
    return Fail(QStringLiteral("канал не захвачен"), query.lastError().text());
  taken = query.value(0).toBool();
  return true;
}

// The lock comes first and the look at the outcomes second. The other way round, a collector could
// finish the channel between the two steps and it would be read twice in one round. With Taken the
// lock stays held and the caller must release it; with Busy or Done it is not kept.
ChannelClaims::Claim ChannelClaims::Take(qint64 channel) {
  bool taken = false;
  if (!Lock(channel, taken)) return Claim::Failed;
  if (!taken) return Claim::Busy;
  // Whoever collected it before released the claim after noting it: this look is final.
  QSqlQuery query(connection_.Db());
  // Only these two outcomes settle a channel for the round. After 'unreachable' or 'abandoned' it
  // can be taken again, perhaps by a collector that does reach it.
  query.prepare(
      QStringLiteral("SELECT 1 FROM channel_collections WHERE round_id = ? AND channel_id = ? "
                     "AND outcome IN ('collected', 'failed')"));
  query.addBindValue(round_);
  query.addBindValue(channel);
  if (!query.exec()) {
    Fail(QStringLiteral("канал не захвачен"), query.lastError().text());
    return Claim::Failed;
  }
  if (!query.next()) return Claim::Taken;
  query.finish();
  return Release(channel) ? Claim::Done : Claim::Failed;
}

// Expects the channel's lock to be held. That is what allows an unfinished row of this channel to
// be closed as abandoned: whoever began it no longer has the claim.
bool ChannelClaims::Start(qint64 channel) {
  QSqlQuery query(connection_.Db());
  if (!AbandonUnfinished(query, round_, channel))
    return Fail(QStringLiteral("сбор канала не записан"), query.lastError().text());
  query.prepare(
      QStringLiteral("INSERT INTO channel_collections (round_id, channel_id, collector_id, "
                     "started) VALUES (?, ?, ?, ?) RETURNING id"));
  query.addBindValue(round_);
  query.addBindValue(channel);
  query.addBindValue(collectorId_);
  query.addBindValue(Now());
  if (!query.exec() || !query.next())
    return Fail(QStringLiteral("сбор канала не записан"), query.lastError().text());
  // Record and Retake find the row to finish by this id.
  open_[channel] = query.value(0).toLongLong();
  return true;
}

// Regains a channel whose lock went with a lost session. It succeeds only if the lock is free and
// the collection is still unfinished: another collector's Start would have marked it abandoned in
// the meantime.
ChannelClaims::Claim ChannelClaims::Retake(qint64 channel) {
  const auto open = open_.find(channel);
  if (open == open_.end()) return Claim::Busy;
  const qint64 collection = open->second;
  // Forgotten first and put back only on success, so each other way out leaves no open collection.
  // The id is copied above because erasing invalidates the iterator.
  open_.erase(open);
  bool taken = false;
  if (!Lock(channel, taken)) return Claim::Failed;
  if (!taken) return Claim::Busy;
  QSqlQuery query(connection_.Db());
  query.prepare(QStringLiteral("SELECT 1 FROM channel_collections WHERE id = ? AND ended IS NULL"));
  query.addBindValue(collection);
  if (!query.exec()) {
    Fail(QStringLiteral("канал не захвачен"), query.lastError().text());
    return Claim::Failed;
  }
  if (query.next()) {
    open_[channel] = collection;
    return Claim::Taken;
  }
  // Another collector took it and has finished it since.
  query.finish();
  return Release(channel) ? Claim::Busy : Claim::Failed;
}

// Finishes the row begun by Start, or, for a channel that was never started, writes a complete row
// at once whose start and end are the same moment.
bool ChannelClaims::Record(qint64 channel, Outcome outcome, const QString& reason) {
  QSqlQuery query(connection_.Db());
  const auto open = open_.find(channel);
  if (open != open_.end()) {
    // The condition on `ended` protects a row that another collector has already abandoned: the
    // update then changes nothing, and the method still returns true.
    query.prepare(
        QStringLiteral("UPDATE channel_collections SET ended = ?, outcome = ?, reason = ? "
                       "WHERE id = ? AND ended IS NULL"));
    query.addBindValue(Now());
    query.addBindValue(OutcomeCode(outcome));
    // Qt binds a null QString as SQL NULL, so it is replaced by an empty text.
    query.addBindValue(reason.isNull() ? QStringLiteral("") : reason);
    query.addBindValue(open->second);
  } else {
    query.prepare(
        QStringLiteral("INSERT INTO channel_collections (round_id, channel_id, collector_id, "
                       "started, ended, outcome, reason) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    const QString now = Now();
    query.addBindValue(round_);
    query.addBindValue(channel);
    query.addBindValue(collectorId_);
    query.addBindValue(now);
    query.addBindValue(now);
    query.addBindValue(OutcomeCode(outcome));
    query.addBindValue(reason.isNull() ? QStringLiteral("") : reason);
  }
  if (!query.exec())
    return Fail(QStringLiteral("итог канала не записан"), query.lastError().text());
  // Kept until the statement has succeeded, so a failed call can be repeated and still updates the
  // same row.
  if (open != open_.end()) open_.erase(open);
  return true;
}

// Call it after Record: once the lock is free, another collector's Take decides by the noted
// outcomes.
bool ChannelClaims::Release(qint64 channel) {
  QSqlQuery query(connection_.Db());
  query.prepare(QStringLiteral("SELECT pg_advisory_unlock(?, ?::integer)"));
  query.addBindValue(kChannelLock);
  query.addBindValue(channel);
  if (!query.exec()) return Fail(QStringLiteral("канал не отпущен"), query.lastError().text());
  return true;
}

// Counts the live collectors of the round that have not noted this channel as unreachable. With
// three alive and two such notes the count is 1 and the answer false; if the third one dies it
// becomes 0 and the answer true. None means that the query failed, not that somebody reaches the
// channel.
std::optional<bool> ChannelClaims::NobodyReaches(qint64 channel) {
  QSqlQuery query(connection_.Db());
  query.prepare(
      QStringLiteral("SELECT count(*) FROM (%1) live WHERE NOT EXISTS (SELECT 1 FROM "
                     "channel_collections cc WHERE cc.round_id = :round AND cc.channel_id = "
                     ":channel AND cc.collector_id = live.id AND cc.outcome = 'unreachable')")
          .arg(LiveCollectors()));
  // The placeholder occurs twice, in the inner and the outer query, and this one call binds both.
  query.bindValue(QStringLiteral(":round"), round_);
  query.bindValue(QStringLiteral(":channel"), channel);
  if (!query.exec() || !query.next()) {
    Fail(QStringLiteral("сборщики не прочитаны"), query.lastError().text());
    return std::nullopt;
  }
  return query.value(0).toLongLong() == 0;
}

// Uses the same outcomes as Take but holds no lock, so the set may be out of date by the time it
// is used; Take still has the final word. An empty set means nothing is done yet, none means a
// failed query.
std::optional<std::set<qint64>> ChannelClaims::Done() {
  QSqlQuery query(connection_.Db());
  query.prepare(
      QStringLiteral("SELECT DISTINCT channel_id FROM channel_collections WHERE round_id = ? "
                     "AND outcome IN ('collected', 'failed')"));
  query.addBindValue(round_);
  if (!query.exec()) {
    Fail(QStringLiteral("круг сбора не прочитан"), query.lastError().text());
    return std::nullopt;
  }
  std::set<qint64> done;
  while (query.next()) done.insert(query.value(0).toLongLong());
  return done;
}

// Several collectors may close the same round: the first sets the end, later calls match no row
// and still succeed. The next JoinRound then no longer finds it open.
bool ChannelClaims::EndRound() {
  QSqlQuery query(connection_.Db());
  query.prepare(
      QStringLiteral("UPDATE collection_rounds SET ended = ? WHERE id = ? AND ended IS NULL"));
  query.addBindValue(Now());
  query.addBindValue(round_);
  if (!query.exec()) return Fail(QStringLiteral("круг сбора не закрыт"), query.lastError().text());
  return true;
}

std::optional<std::vector<ChannelClaims::Collection>> ChannelClaims::RoundCollections() {
  QSqlQuery query(connection_.Db());
  // A channel appears once for each attempt, and ordering by row id within a channel keeps the
  // attempts in the order they were noted. In a collection still running, the end and outcome are
  // NULL and come out as empty strings.
  query.prepare(
      QStringLiteral("SELECT ch.identity, c.name, cc.started, cc.ended, cc.outcome, cc.reason "
                     "FROM channel_collections cc JOIN channels ch ON ch.id = cc.channel_id "
                     "JOIN collectors c ON c.id = cc.collector_id WHERE cc.round_id = ? "
                     "ORDER BY ch.identity, cc.id"));
  query.addBindValue(round_);
  if (!query.exec()) {
    Fail(QStringLiteral("круг сбора не прочитан"), query.lastError().text());
    return std::nullopt;
  }
  std::vector<Collection> collections;
  while (query.next())
    collections.push_back({query.value(0).toString(), query.value(1).toString(),
                           query.value(2).toString(), query.value(3).toString(),
                           query.value(4).toString(), query.value(5).toString()});
  return collections;
}

}  // namespace orbik
