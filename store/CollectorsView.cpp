/*
 * Builds a text report on the collectors from SQL queries, each shown as a titled table. What goes
 * on now is judged by the advisory locks PostgreSQL reports as held, since a lock vanishes with
 * its session while a table row stays behind. The queries are put together first, then run in turn
 * over one connection opened for the call; the first that fails ends it with no text.
 */
#include "store/CollectorsView.h"

#include <QSqlError>
#include <QSqlQuery>

#include "store/ChannelClaims.h"
#include "store/PgConnection.h"
#include "tools/TextTable.h"

namespace orbik {
namespace {

// The advisory locks held now, of a class (ChannelClaims) and with the id that is their key.
QString HeldLocks(int lockClass) {
  // pg_locks shows a two-key advisory lock with its first key in classid, its second in objid and
  // objsubid 2: channel 15 claimed under 727002 gives 727002, 15, 2. The view spans the whole
  // server, so without the database test the ids of another database's locks would mix in.
  return QStringLiteral(
             "SELECT objid::bigint AS id FROM pg_locks WHERE locktype = 'advisory' AND granted "
             "AND classid = %1 AND objsubid = 2 AND database = (SELECT oid FROM pg_database "
             "WHERE datname = current_database())")
      .arg(lockClass);
}

// A query's rows under a title.
struct Section {
  QString title;
  // Its size is also the number of columns read from each row, so it must match the SELECT list in
  // number and order.
  QStringList header;
  QString sql;
};

}  // namespace

std::optional<QString> CollectorsView(const StoreAddress& address, QString* problem) {
  PgConnection connection(address);
  if (!connection.Open()) {
    *problem = connection.Problem();
    return std::nullopt;
  }
  // NULL while there are no rounds; comparing with it matches no row, so the failures section
  // comes out empty.
  const QString lastRound = QStringLiteral("(SELECT max(id) FROM collection_rounds)");
  // An open collection counts as going on only while its channel and its collector are both
  // locked, because a collector that died leaves its row open. For the last collection, DISTINCT
  // ON with id DESC keeps the newest row of each channel, and the left joins keep channels never
  // collected.
  const Section sections[] = {
      {QStringLiteral("Сборщики за работой (collectors at work):"),
       {QStringLiteral("Сборщик"), QStringLiteral("Круг"), QStringLiteral("Начал")},
       QStringLiteral("SELECT c.name, c.round_id, c.started FROM collectors c WHERE c.id IN (%1) "
                      "ORDER BY c.name")
           .arg(HeldLocks(ChannelClaims::kCollectorLock))},
      {QStringLiteral("Собирают сейчас (collecting now):"),
       {QStringLiteral("Канал"), QStringLiteral("Сборщик"), QStringLiteral("Круг"),
        QStringLiteral("Начат")},
       QStringLiteral(
           "SELECT ch.identity, c.name, cc.round_id, cc.started FROM channel_collections cc "
           "JOIN channels ch ON ch.id = cc.channel_id JOIN collectors c ON c.id = "
           "cc.collector_id WHERE cc.ended IS NULL AND cc.channel_id IN (%1) AND c.id IN (%2) "
           "ORDER BY ch.identity")
           .arg(HeldLocks(ChannelClaims::kChannelLock), HeldLocks(ChannelClaims::kCollectorLock))},
      {QStringLiteral("Последний сбор каналов (last collected):"),
       {QStringLiteral("Канал"), QStringLiteral("Сборщик"), QStringLiteral("Круг"),
        QStringLiteral("Окончен")},
       QStringLiteral(
           "SELECT ch.identity, coalesce(c.name, '-'), coalesce(last.round_id::text, '-'), "
           "coalesce(last.ended, 'не собирался') FROM channels ch LEFT JOIN (SELECT DISTINCT ON "
           "(channel_id) channel_id, collector_id, round_id, ended FROM channel_collections "
           "WHERE outcome = 'collected' ORDER BY channel_id, id DESC) last ON last.channel_id = "
           "ch.id LEFT JOIN collectors c ON c.id = last.collector_id ORDER BY ch.identity")},
      {QStringLiteral("Ошибки последнего круга (failures of the last round):"),
       {QStringLiteral("Канал"), QStringLiteral("Сборщик"), QStringLiteral("Итог"),
        QStringLiteral("Окончен"), QStringLiteral("Причина")},
       QStringLiteral(
           "SELECT ch.identity, c.name, cc.outcome, cc.ended, cc.reason FROM "
           "channel_collections cc JOIN channels ch ON ch.id = cc.channel_id JOIN collectors c "
           "ON c.id = cc.collector_id WHERE cc.round_id = %1 AND cc.outcome IN ('failed', "
           "'unreachable', 'abandoned') ORDER BY ch.identity, cc.id")
           .arg(lastRound)},
  };
  QString text;
  QSqlQuery query(connection.Db());
  for (const Section& section : sections) {
    if (!query.exec(section.sql)) {
      *problem = QStringLiteral("сборщики в хранилище \"%1\" не прочитаны: %2")
                     .arg(address.Text(), query.lastError().text());
      return std::nullopt;
    }
    QList<QStringList> rows = {section.header};
    while (query.next()) {
      QStringList row;
      for (int c = 0; c < section.header.size(); ++c) row << query.value(c).toString();
      rows << row;
    }
    // The header is always in the list, so a size of 1 means that the query found nothing.
    text += section.title + u'\n' +
            (rows.size() > 1 ? TextTable(rows) : QStringLiteral("нет (none)\n")) + u'\n';
  }
  return text;
}

}  // namespace orbik
