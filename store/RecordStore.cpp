/*
 * Keeps meters, their configurations, records and journal entries in SQLite or PostgreSQL through
 * one named Qt connection. Open() connects and makes or upgrades the schema, and the reading and
 * writing methods need it to have succeeded. Begin() and Commit() let a caller bind many writes
 * into one transaction; inside it PutRows inserts in batches, and KeepChanged puts aside content
 * that differs from what is held under the same position. Times are stored as text of fixed width,
 * so comparing texts compares times, and the range queries rest on that. Exec() and Fail() leave
 * the reason of a failure in problem_.
 */
#include "store/RecordStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <array>
#include <atomic>

#include "app/KindTexts.h"
#include "store/SlotValues.h"

namespace orbik {
namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";
constexpr char kDayFormat[] = "yyyy-MM-dd";

// Written and read digit by digit: the times of every record go through these, and QDateTime's
// own texts consult the calendar and the locale each time.
QString TimeText(const QDateTime& time) {
  const QDate day = time.date();
  const QTime clock = time.time();
  // The fixed layout has room for four digits of year only. Other dates go through QDateTime's own
  // formatting, and an invalid time gives an empty text there.
  if (!day.isValid() || day.year() < 1 || day.year() > 9999)
    return time.toString(QLatin1String(kTimeFormat));
  char16_t text[19];
  const auto put = [&text](int at, int value, int digits) {
    // Fills the field from its last digit to its first, so that short numbers get leading zeros:
    // month 7 in 2 digits puts '7' at place 6 and '0' at place 5. Without the zeros the texts
    // would not sort as times.
    for (int i = digits - 1; i >= 0; --i, value /= 10)
      text[at + i] = static_cast<char16_t>(u'0' + value % 10);
  };
  put(0, day.year(), 4);
  text[4] = u'-';
  put(5, day.month(), 2);
  text[7] = u'-';
  put(8, day.day(), 2);
  text[10] = u' ';
  put(11, clock.hour(), 2);
  text[13] = u':';
  put(14, clock.minute(), 2);
  text[16] = u':';
  put(17, clock.second(), 2);
  return QString(reinterpret_cast<const QChar*>(text), 19);
}

// The inverse of TimeText: takes the numbers from their fixed places, so 2024-03-01 05:06:07 gives
// year 2024 from places 0 to 3 and hour 5 from places 11 and 12. The stored text names no zone;
// the result is marked UTC, and its digits are those that were written.
QDateTime TimeFrom(const QString& text) {
  const auto number = [&text](qsizetype at, qsizetype digits) {
    int value = 0;
    for (qsizetype i = at; i < at + digits; ++i) {
      const char16_t c = text.at(i).unicode();
      if (c < u'0' || c > u'9') return -1;
      value = value * 10 + (c - u'0');
    }
    return value;
  };
  // Comes before the first call of number(), whose places up to 18 exist only in a text of this
  // length.
  if (text.size() != 19) return {};
  return QDateTime(QDate(number(0, 4), number(5, 2), number(8, 2)),
                   QTime(number(11, 2), number(14, 2), number(17, 2)), Qt::UTC);
}

// Makes the bounds of the day ranges. The callers ask for times >= DayStart(from) and <
// DayStart(to + 1 day), so both days count whole: for 2024-03-01 alone the bounds are 2024-03-01
// 00:00:00 and 2024-03-02 00:00:00, and 23:59:59 is still inside.
QString DayStart(const QDate& day) {
  return day.toString(QLatin1String(kDayFormat)) + QStringLiteral(" 00:00:00");
}

// The tables in the order they are made; %ID% is an id made by the engine, %WR% what makes a
// table keyed by its primary key alone.
const std::array<const char*, 11> kSchema = {
    "CREATE TABLE store_info (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE meters (id %ID%, model TEXT NOT NULL, factory_number TEXT NOT NULL, "
    "family INTEGER NOT NULL, UNIQUE (model, factory_number))",
    "CREATE TABLE configurations (meter_id BIGINT NOT NULL REFERENCES meters (id), "
    "read_on TEXT NOT NULL, slot INTEGER NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL, "
    "PRIMARY KEY (meter_id, read_on, slot))%WR%",
    "CREATE TABLE records (meter_id BIGINT NOT NULL REFERENCES meters (id), kind TEXT NOT NULL, "
    "record_time TEXT NOT NULL, key_count INTEGER NOT NULL, flags BIGINT, "
    "slot_values TEXT NOT NULL, stored_at TEXT NOT NULL, "
    "PRIMARY KEY (meter_id, kind, record_time, key_count))%WR%",
    "CREATE TABLE journal_entries (meter_id BIGINT NOT NULL REFERENCES meters (id), "
    "kind TEXT NOT NULL, entry_time TEXT NOT NULL, key_count INTEGER NOT NULL, "
    "entry_text TEXT NOT NULL, stored_at TEXT NOT NULL, "
    "PRIMARY KEY (meter_id, kind, entry_time, key_count))%WR%",
    "CREATE TABLE changed_records (id %ID%, meter_id BIGINT NOT NULL REFERENCES meters (id), "
    "kind TEXT NOT NULL, record_time TEXT NOT NULL, key_count INTEGER NOT NULL, "
    "content TEXT NOT NULL, stored_at TEXT NOT NULL, "
    "UNIQUE (meter_id, kind, record_time, key_count, content))",
    // version 2
    "CREATE TABLE meter_readers (meter_id BIGINT NOT NULL REFERENCES meters (id), "
    "profile TEXT NOT NULL, address INTEGER NOT NULL, last_read TEXT NOT NULL, "
    "PRIMARY KEY (meter_id, profile, address))%WR%",
    // version 3: the channels that collectors sharing the store take turns at, by rounds
    "CREATE TABLE collection_rounds (id %ID%, started TEXT NOT NULL, ended TEXT)",
    "CREATE TABLE collectors (id %ID%, name TEXT NOT NULL UNIQUE, "
    "round_id BIGINT REFERENCES collection_rounds (id), started TEXT NOT NULL)",
    "CREATE TABLE channels (id %ID%, identity TEXT NOT NULL UNIQUE)",
    "CREATE TABLE channel_collections (id %ID%, "
    "round_id BIGINT NOT NULL REFERENCES collection_rounds (id), "
    "channel_id BIGINT NOT NULL REFERENCES channels (id), "
    "collector_id BIGINT NOT NULL REFERENCES collectors (id), started TEXT NOT NULL, ended TEXT, "
    "outcome TEXT, reason TEXT NOT NULL DEFAULT '')",
};
// The statements of kSchema each version added: version v made the first kTablesOf[v - 1].
constexpr std::array<std::size_t, 3> kTablesOf = {6, 7, 11};

// Records go in with statements of 1, 2, 4, ... kRowsPerStatement rows.
constexpr int kRowsShifts = 9;
// The shifts run from 0 to 8, so the largest statement has 1 << 8 = 256 rows. Changing one of the
// two constants without the other stops the build here.
static_assert(1 << (kRowsShifts - 1) == RecordStore::kRowsPerStatement);

// The other statements used for many records, prepared once per connection.
enum Statement { kSelectRecords, kSelectEntries, kInsertChanged, kStatementCount };

// Qt's registry of connections is shared by the whole process, and adding a name it already has
// replaces the connection that held it. The counter gives each store its own name, also when
// stores are made on several threads.
std::atomic<int> connectionCounter{0};

}  // namespace

// Relies on the kinds being numbered from 0 to kArchiveKindCount - 1 without gaps. Their numeric
// order is also the order in which Summary() lists them.
std::vector<ArchiveKind> AllKinds() {
  std::vector<ArchiveKind> kinds;
  for (int i = 0; i < kArchiveKindCount; ++i) kinds.push_back(static_cast<ArchiveKind>(i));
  return kinds;
}

// The part of the kind's suffix before its first dot; a suffix without a dot is taken whole, since
// left(-1) returns all of it. This code is what the kind columns hold, so changing that part of a
// suffix cuts the kind off from its rows already stored.
QString KindCode(ArchiveKind kind) {
  const QString suffix = TextsOf(kind).suffix;
  return suffix.left(suffix.indexOf(u'.'));
}

// Compares without regard to case and takes the first kind that matches; a code that fits no kind
// gives nullopt.
std::optional<ArchiveKind> KindFromCode(const QString& code) {
  for (const ArchiveKind kind : AllKinds())
    if (KindCode(kind).compare(code, Qt::CaseInsensitive) == 0) return kind;
  return std::nullopt;
}

// Statements prepared on this store's connection, each empty until its first use. Being array
// elements they do not move, so references handed out by Prepared() and InsertRows() hold until
// the store is destroyed.
struct RecordStore::Statements {
  std::array<std::optional<QSqlQuery>, kStatementCount> queries;
  std::array<std::optional<QSqlQuery>, 2 * kRowsShifts> inserts;  // records, then entries
};

// Only picks the connection's name; nothing is registered with Qt or opened before Open().
RecordStore::RecordStore(StoreAddress address)
    : address_(std::move(address)),
      connection_(QStringLiteral("orbik-store-%1").arg(++connectionCounter)),
      statements_(std::make_unique<Statements>()) {}

RecordStore::~RecordStore() {
  // The prepared queries hold on to the connection, so they go first: removeDatabase() below
  // expects that no query or handle still uses it. The inner scope ends the handle db for the same
  // reason.
  statements_.reset();
  if (QSqlDatabase::contains(connection_)) {
    {
      QSqlDatabase db = QSqlDatabase::database(connection_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
  }
}

// Returns false in every case, so that a caller can set the problem and leave in one statement.
// With an empty reason the text is what alone, without the colon.
bool RecordStore::Fail(const QString& what, const QString& reason) {
  problem_ = reason.isEmpty() ? what : what + QStringLiteral(": ") + reason;
  return false;
}

// Does nothing once it has succeeded. After a failure open_ stays false, and a later call
// registers the connection again under the same name, which replaces the failed one.
bool RecordStore::Open() {
  if (open_) return true;
  const bool sqlite = address_.engine == StoreAddress::Engine::Sqlite;
  QSqlDatabase db = QSqlDatabase::addDatabase(
      sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), connection_);
  if (!db.isValid())
    return Fail(QStringLiteral("драйвер хранилища недоступен"), db.lastError().text());
  if (sqlite) {
    // SQLite creates a missing file but not the folders above it. The result of mkpath() is not
    // looked at, because a folder that could not be made shows itself when db.open() fails.
    QDir().mkpath(QFileInfo(address_.path).path());
    db.setDatabaseName(address_.path);
    // In milliseconds: a statement waits up to 10 seconds for another program's lock before it
    // fails as busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  } else {
    db.setHostName(address_.host);
    db.setPort(address_.port);
    db.setUserName(address_.user);
    db.setDatabaseName(address_.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeoutS_));
  }
  if (!db.open())
    return Fail(QStringLiteral("хранилище \"%1\" недоступно").arg(address_.Text()),
                db.lastError().text());
  if (sqlite) {
    QSqlQuery pragma(db);
    // A damaged file shows itself at the first statement that reads it.
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !pragma.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
      return Fail(QStringLiteral("файл хранилища \"%1\" повреждён (%2); восстановите его: "
                                 "sqlite3 \"%1\" .recover | sqlite3 новый.sqlite, и замените им "
                                 "повреждённый, или отложите повреждённый в сторону: будет "
                                 "заведён новый")
                      .arg(address_.Text(), pragma.lastError().text()),
                  {});
    }
    // With the write-ahead log this level syncs at checkpoints rather than at each commit. A power
    // cut may lose the last commits but leaves the file consistent.
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  }
  // open_ is set only after the schema is ready, so a store with an unknown or unfinished schema
  // does not count as open.
  if (!PrepareSchema()) return false;
  open_ = true;
  return true;
}

// Brings the store to kSchemaVersion or refuses it. A store without store_info gets the whole
// schema, an older one the tables it lacks, and a newer one is turned down, since this program
// does not know its layout.
bool RecordStore::PrepareSchema() {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery query(db);
  // This look is taken without a lock, so another program may make the tables right after it;
  // CreateSchema looks again once it holds the lock.
  if (!db.tables().contains(QStringLiteral("store_info")) && !CreateSchema()) return false;
  if (!query.exec(QStringLiteral("SELECT value FROM store_info WHERE name = 'schema_version'")) ||
      !query.next())
    return Fail(QStringLiteral("хранилище \"%1\" без версии схемы").arg(address_.Text()),
                query.lastError().text());
  const int version = query.value(0).toInt();
  if (version > kSchemaVersion)
    return Fail(QStringLiteral("хранилище \"%1\" новой версии схемы %2, эта программа знает "
                               "версии до %3: обновите программу")
                    .arg(address_.Text())
                    .arg(version)
                    .arg(kSchemaVersion),
                {});
  return version == kSchemaVersion || UpgradeSchema(version);
}

// Adds the tables of the versions after the stored one and sets the new version number, all in one
// transaction. The argument from serves only the message: the version that decides is read again
// under the lock.
bool RecordStore::UpgradeSchema(int from) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  const bool sqlite = address_.engine == StoreAddress::Engine::Sqlite;
  QSqlQuery query(db);
  // lastError() hands over a copy, so the ROLLBACK run through the same query does not replace the
  // error that is reported. The rollback also frees the advisory lock, which PostgreSQL ties to
  // the transaction.
  const auto failed = [&](const QSqlError& error) {
    query.exec(QStringLiteral("ROLLBACK"));
    return Fail(QStringLiteral("схема хранилища \"%1\" не обновлена с версии %2")
                    .arg(address_.Text())
                    .arg(from),
                error.text());
  };
  // One program at a time, as CreateSchema: the others find the schema upgraded.
  if (!query.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")) ||
      (!sqlite && !query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(727001)"))) ||
      !query.exec(QStringLiteral("SELECT value FROM store_info WHERE name = 'schema_version'")) ||
      !query.next())
    return failed(query.lastError());
  // Another program may have upgraded the store between the check in PrepareSchema and the taking
  // of the lock. Then the number is no longer below kSchemaVersion, and the transaction ends
  // without changes.
  const int version = query.value(0).toInt();
  query.finish();
  if (version < kSchemaVersion) {
    // The tables to add are those from the count of the stored version up to the count of the
    // current one. Going from version 1 to 3 takes i from 6 to 10: meter_readers first, then the
    // four tables of the rounds. New tables therefore belong at the end of kSchema, with a new
    // count in kTablesOf.
    for (std::size_t i = kTablesOf[version - 1]; i < kTablesOf[kSchemaVersion - 1]; ++i) {
      QString sql = QString::fromLatin1(kSchema[i]);
      sql.replace(QLatin1String("%ID%"), sqlite ? QStringLiteral("INTEGER PRIMARY KEY")
                                                : QStringLiteral("BIGSERIAL PRIMARY KEY"));
      sql.replace(QLatin1String("%WR%"), sqlite ? QStringLiteral(" WITHOUT ROWID") : QString());
      if (!query.exec(sql)) return failed(query.lastError());
    }
    // Part of the same transaction as the tables, and both engines roll back CREATE TABLE too, so
    // the stored number and the tables present change together.
    query.prepare(QStringLiteral("UPDATE store_info SET value = ? WHERE name = 'schema_version'"));
    query.addBindValue(QString::number(kSchemaVersion));
    if (!query.exec()) return failed(query.lastError());
  }
  if (!query.exec(QStringLiteral("COMMIT"))) return failed(query.lastError());
  return true;
}

// Makes all tables of kSchema and writes the version in one transaction. The order of kSchema
// matters, because a table must exist before another one refers to it. On PostgreSQL the lock
// number is the one UpgradeSchema takes, so creating and upgrading exclude each other.
bool RecordStore::CreateSchema() {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  const bool sqlite = address_.engine == StoreAddress::Engine::Sqlite;
  QSqlQuery query(db);
  const auto failed = [&](const QSqlError& error) {
    query.exec(QStringLiteral("ROLLBACK"));
    return Fail(QStringLiteral("схема хранилища \"%1\" не создана").arg(address_.Text()),
                error.text());
  };
  // Programs that start at once make the tables one after the other: the first makes them, the
  // others find them made.
  if (!query.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")) ||
      (!sqlite && !query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(727001)"))))
    return failed(query.lastError());
  // Looked up again now that the lock is held: a program that waited for it finds the table here
  // and goes straight to COMMIT.
  if (!db.tables().contains(QStringLiteral("store_info"))) {
    for (const char* statement : kSchema) {
      QString sql = QString::fromLatin1(statement);
      sql.replace(QLatin1String("%ID%"), sqlite ? QStringLiteral("INTEGER PRIMARY KEY")
                                                : QStringLiteral("BIGSERIAL PRIMARY KEY"));
      sql.replace(QLatin1String("%WR%"), sqlite ? QStringLiteral(" WITHOUT ROWID") : QString());
      if (!query.exec(sql)) return failed(query.lastError());
    }
    query.prepare(
        QStringLiteral("INSERT INTO store_info (name, value) VALUES ('schema_version', ?)"));
    query.addBindValue(QString::number(kSchemaVersion));
    if (!query.exec()) return failed(query.lastError());
  }
  if (!query.exec(QStringLiteral("COMMIT"))) return failed(query.lastError());
  return true;
}

bool RecordStore::Exec(QSqlQuery& query) {
  if (query.exec()) return true;
  return Fail(QStringLiteral("запись в хранилище \"%1\" не удалась").arg(address_.Text()),
              query.lastError().text());
}

// The text of sql counts only at the first call for a given which; later calls return the query
// prepared then. Each Statement value must therefore stand for one text, as the journal and record
// selects do in KeepChanged.
QSqlQuery& RecordStore::Prepared(int which, const char* sql) {
  std::optional<QSqlQuery>& query = statements_->queries[which];
  if (!query) {
    query.emplace(QSqlDatabase::database(connection_, false));
    query->prepare(QString::fromLatin1(sql));
  }
  return *query;
}

bool RecordStore::Begin() {
  // Makes the next PutRows read the clock anew. All rows it writes until the next Begin() then
  // carry the same stored_at.
  storedAt_.clear();
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  // SQLite: the write lock is taken at once, so that a transaction that reads first never finds
  // another program's write in its way halfway (which SQLite refuses without waiting).
  if (query.exec(address_.engine == StoreAddress::Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                                 : QStringLiteral("BEGIN")))
    return true;
  return Fail(QStringLiteral("хранилище \"%1\" не начинает запись").arg(address_.Text()),
              query.lastError().text());
}

bool RecordStore::Commit() {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  if (query.exec(QStringLiteral("COMMIT"))) return true;
  // The reason is noted before Rollback(), which sets no problem of its own, so the caller reads
  // why the commit failed. After a false the transaction is over, and its rows must be written
  // again.
  Fail(QStringLiteral("запись в хранилище \"%1\" не сохранена").arg(address_.Text()),
       query.lastError().text());
  Rollback();
  return false;
}

void RecordStore::Rollback() {
  QSqlQuery(QSqlDatabase::database(connection_, false)).exec(QStringLiteral("ROLLBACK"));
}

// Finds the meter by model and factory number, adding it when it is new. For a meter already there
// the stored family stays as it is, whatever the argument says. A failed statement gives nullopt.
std::optional<qint64> RecordStore::MeterId(const QString& model, const QString& factoryNumber,
                                           DeviceFamily family) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.prepare(QStringLiteral("SELECT id FROM meters WHERE model = ? AND factory_number = ?"));
  query.addBindValue(model);
  query.addBindValue(factoryNumber);
  if (!Exec(query)) return std::nullopt;
  if (query.next()) return query.value(0).toLongLong();
  // Another program may add the same meter after the SELECT above. ON CONFLICT DO NOTHING turns
  // that into an insert of no row instead of an error, and the SELECT that follows finds the id
  // whoever made the row.
  query.prepare(
      QStringLiteral("INSERT INTO meters (model, factory_number, family) "
                     "VALUES (?, ?, ?) ON CONFLICT DO NOTHING"));
  query.addBindValue(model);
  query.addBindValue(factoryNumber);
  query.addBindValue(static_cast<int>(family));
  if (!Exec(query)) return std::nullopt;
  query.prepare(QStringLiteral("SELECT id FROM meters WHERE model = ? AND factory_number = ?"));
  query.addBindValue(model);
  query.addBindValue(factoryNumber);
  if (!Exec(query) || !query.next()) return std::nullopt;
  return query.value(0).toLongLong();
}

// A failed query gives an empty list, the same as a store without meters; the failure shows only
// in problem_.
std::vector<RecordStore::Meter> RecordStore::Meters() {
  std::vector<Meter> meters;
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.prepare(
      QStringLiteral("SELECT id, model, factory_number, family FROM meters "
                     "ORDER BY model, factory_number"));
  if (!Exec(query)) return meters;
  while (query.next())
    meters.push_back({query.value(0).toLongLong(), query.value(1).toString(),
                      query.value(2).toString(),
                      static_cast<DeviceFamily>(query.value(3).toInt())});
  return meters;
}

// Keeps one row for each meter, profile and address. A repeated call overwrites last_read with the
// given day, even when that day is earlier than the stored one.
bool RecordStore::PutReader(qint64 meter, const QString& profile, int address, const QDate& day) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.prepare(
      QStringLiteral("INSERT INTO meter_readers (meter_id, profile, address, last_read) "
                     "VALUES (?, ?, ?, ?) ON CONFLICT (meter_id, profile, address) DO UPDATE "
                     "SET last_read = excluded.last_read"));
  query.addBindValue(meter);
  query.addBindValue(profile.isNull() ? QStringLiteral("") : profile);  // a null text is NULL
  query.addBindValue(address);
  query.addBindValue(day.toString(QLatin1String(kDayFormat)));
  return Exec(query);
}

// Newest first; the days are stored as yyyy-MM-dd, so ordering their text orders the dates. A
// failure gives nullopt, a meter without readers an empty list.
std::optional<std::vector<RecordStore::Reader>> RecordStore::Readers(qint64 meter) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.prepare(
      QStringLiteral("SELECT profile, address, last_read FROM meter_readers WHERE meter_id = ? "
                     "ORDER BY last_read DESC, profile, address"));
  query.addBindValue(meter);
  if (!Exec(query)) return std::nullopt;
  std::vector<Reader> readers;
  while (query.next())
    readers.push_back({query.value(0).toString(), query.value(1).toInt(),
                       QDate::fromString(query.value(2).toString(), QLatin1String(kDayFormat))});
  return readers;
}

// False means either a failed query or a meter without configurations. Take sets read on
// 2024-01-10, 2024-03-05 and 2024-06-01. For 2024-04-01 the first two rank 0, and the descending
// key picks 2024-03-05. For 2023-12-01 all rank 1 with a NULL second key, so the plain read_on
// picks 2024-01-10.
bool RecordStore::ConfigurationOn(qint64 meter, const QDate& day, RunTables& tables) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  // The last read on or before the day; else the first read after it.
  query.prepare(
      QStringLiteral("SELECT read_on FROM configurations WHERE meter_id = ? "
                     "ORDER BY CASE WHEN read_on <= ? THEN 0 ELSE 1 END, "
                     "CASE WHEN read_on <= ? THEN read_on END DESC, read_on LIMIT 1"));
  const QString dayText = day.toString(QLatin1String(kDayFormat));
  query.addBindValue(meter);
  query.addBindValue(dayText);
  query.addBindValue(dayText);
  if (!Exec(query) || !query.next()) return false;
  const QString readOn = query.value(0).toString();
  query.prepare(QStringLiteral(
      "SELECT slot, kind, name FROM configurations WHERE meter_id = ? AND read_on = ?"));
  query.addBindValue(meter);
  query.addBindValue(readOn);
  if (!Exec(query)) return false;
  // Cleared only after both queries have succeeded, so a false leaves the caller's tables as they
  // were. Slots without a row keep kNoKind and an empty name.
  tables.ParamKinds.fill(kNoKind);
  tables.ParamNames.fill(QString());
  while (query.next()) {
    const int slot = query.value(0).toInt();
    const QString kind = query.value(1).toString();
    // A slot outside the arrays or a kind that is not exactly one character is passed over, which
    // keeps the indexing below within bounds.
    if (slot < 0 || slot >= kSlotCount || kind.size() != 1) continue;
    tables.ParamKinds[slot] = kind.at(0).unicode();
    tables.ParamNames[slot] = query.value(2).toString();
  }
  return true;
}

// Stores a set only when it differs from the one ConfigurationOn finds for that day, so repeated
// readings of an unchanged meter add no rows. A day before the first stored set is compared with
// that later set, and if they agree nothing is written, since the lookup would return it anyway.
bool RecordStore::PutConfiguration(qint64 meter, const QDate& day, const RunTables& tables) {
  RunTables kept;
  if (ConfigurationOn(meter, day, kept) && kept.ParamKinds == tables.ParamKinds) {
    // Names are compared only in slots that have a kind. The others are not stored, so their names
    // come back empty and would make equal sets look different.
    bool same = true;
    for (int i = 0; i < kSlotCount; ++i)
      if (tables.ParamKinds[i] != kNoKind && kept.ParamNames[i] != tables.ParamNames[i])
        same = false;
    if (same) return true;
  }
  const QString dayText = day.toString(QLatin1String(kDayFormat));
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  // Clears a set already stored for this day; otherwise its rows would collide with the new ones
  // on the primary key, and slots the new set lacks would linger. No transaction is begun here, so
  // it is the caller's Begin() that makes the DELETE and the INSERTs one step.
  query.prepare(QStringLiteral("DELETE FROM configurations WHERE meter_id = ? AND read_on = ?"));
  query.addBindValue(meter);
  query.addBindValue(dayText);
  if (!Exec(query)) return false;
  query.prepare(QStringLiteral(
      "INSERT INTO configurations (meter_id, read_on, slot, kind, name) VALUES (?, ?, ?, ?, ?)"));
  for (int i = 0; i < kSlotCount; ++i) {
    if (tables.ParamKinds[i] == kNoKind) continue;
    query.addBindValue(meter);
    query.addBindValue(dayText);
    query.addBindValue(i);
    query.addBindValue(QString(QChar(tables.ParamKinds[i])));
    query.addBindValue(tables.ParamNames[i]);
    if (!Exec(query)) return false;
  }
  return true;
}

// Gives both sorts of archive one shape for PutRows: a journal entry carries its text and no
// flags, a record its encoded slot values and its flag words.
RecordStore::Row RecordStore::RowOf(ArchiveKind kind, const RecordPosition& position,
                                    const RunTables& tables) {
  if (IsJournal(kind)) return {position, tables.EntryText, std::nullopt};
  return {position, EncodeSlotValues(tables), FlagWords(tables)};
}

// Returns the cached insert of 1 << rowsShift rows, building it at first use. The caller must bind
// the values row by row in the order of the columns named here: a shift of 3 means 8 rows, thus 56
// values for records and 48 for journal entries.
QSqlQuery& RecordStore::InsertRows(bool journal, int rowsShift) {
  // The first nine places belong to records and the next nine to journal entries, so a journal
  // insert of 4 rows (shift 2) sits at 9 + 2 = 11.
  std::optional<QSqlQuery>& query = statements_->inserts[(journal ? kRowsShifts : 0) + rowsShift];
  if (!query) {
    QString sql = journal ? QStringLiteral(
                                "INSERT INTO journal_entries (meter_id, kind, "
                                "entry_time, key_count, entry_text, stored_at) VALUES ")
                          : QStringLiteral(
                                "INSERT INTO records (meter_id, kind, record_time, "
                                "key_count, flags, slot_values, stored_at) VALUES ");
    const QString row =
        journal ? QStringLiteral("(?, ?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < 1 << rowsShift; ++i) {
      if (i > 0) sql += QStringLiteral(", ");
      sql += row;
    }
    // Rows whose position is already held are skipped without failing the statement, and they are
    // missing from numRowsAffected(), which is how PutRows notices them.
    sql += QStringLiteral(" ON CONFLICT DO NOTHING");
    query.emplace(QSqlDatabase::database(connection_, false));
    query->prepare(sql);
  }
  return *query;
}

// Inserts the rows and tells how many were new and how many differing contents were put aside. An
// empty list runs no insert. After a nullopt, earlier batches may already be in the open
// transaction, so the caller has to roll back to drop them.
std::optional<RecordStore::Written> RecordStore::PutRows(qint64 meter, ArchiveKind kind,
                                                         const std::vector<Row>& rows) {
  const bool journal = IsJournal(kind);
  // The computer's time once per transaction: reading it costs a look at the time zone.
  if (storedAt_.isEmpty()) storedAt_ = TimeText(QDateTime::currentDateTime());
  const QVariant meterValue(meter);
  const QVariant code(KindCode(kind));
  const QVariant now(storedAt_);
  // A null that still has the type of the flags column, for records without flags.
  const QVariant noFlags(QMetaType::fromType<qint64>());
  Written written;
  for (std::size_t at = 0; at < rows.size();) {
    // The largest statement the rows left fill.
    int shift = kRowsShifts - 1;
    while ((std::size_t{1} << shift) > rows.size() - at) --shift;
    // Splitting by powers of two covers any number of rows with at most nine prepared statements
    // per table. With 300 rows the batches are 256, 32, 8 and 4: after the first, 44 are left, and
    // 32 is the largest power that fits.
    const int count = 1 << shift;
    QSqlQuery& insert = InsertRows(journal, shift);
    for (int i = 0; i < count; ++i) {
      const Row& row = rows[at + i];
      insert.addBindValue(meterValue);
      insert.addBindValue(code);
      insert.addBindValue(TimeText(row.position.key));
      insert.addBindValue(row.position.count);
      // journal_entries has no flags column; a value bound here for it would shift all values
      // after it by one.
      if (!journal)
        insert.addBindValue(row.flags ? QVariant(static_cast<qint64>(*row.flags)) : noFlags);
      insert.addBindValue(row.content);
      insert.addBindValue(now);
    }
    if (!Exec(insert)) return std::nullopt;
    // Fewer than count means that some position was in the store already or occurs twice in the
    // batch. Only then is the batch compared with the store, so a batch of new rows costs a single
    // statement.
    const int added = insert.numRowsAffected();
    written.added += added;
    if (added < count && !KeepChanged(meter, kind, &rows[at], count, written)) return std::nullopt;
    at += count;
  }
  return written;
}

// Finds the rows of a batch whose content differs from the one stored under the same time and
// count, and keeps them in changed_records. The content stored first stays in its own table. Only
// the content is compared, not the flags.
bool RecordStore::KeepChanged(qint64 meter, ArchiveKind kind, const Row* rows, int count,
                              Written& written) {
  const bool journal = IsJournal(kind);
  // The rows may come in any order, so the earliest and latest keys are searched for. One SELECT
  // over that span, both ends included, replaces a query per row; other rows it brings along are
  // simply not looked up.
  QDateTime first = rows[0].position.key;
  QDateTime last = first;
  for (int i = 1; i < count; ++i) {
    first = std::min(first, rows[i].position.key);
    last = std::max(last, rows[i].position.key);
  }
  QSqlQuery& select =
      journal ? Prepared(kSelectEntries,
                         "SELECT entry_time, key_count, entry_text FROM journal_entries WHERE "
                         "meter_id = ? AND kind = ? AND entry_time >= ? AND entry_time <= ?")
              : Prepared(kSelectRecords,
                         "SELECT record_time, key_count, slot_values FROM records WHERE "
                         "meter_id = ? AND kind = ? AND record_time >= ? AND record_time <= ?");
  const QString code = KindCode(kind);
  select.addBindValue(meter);
  select.addBindValue(code);
  select.addBindValue(TimeText(first));
  select.addBindValue(TimeText(last));
  if (!Exec(select)) return false;
  // What the store holds now, those just added included: the same text, or another one.
  QHash<QString, QString> stored;
  // The hash key joins time and count, as in 2024-03-01 00:00:00#1. The comparison below must
  // build it in exactly the same form, or equal rows would pass for changed ones.
  while (select.next())
    stored.insert(select.value(0).toString() + u'#' + select.value(1).toString(),
                  select.value(2).toString());
  // The query stays cached, so its result is closed here rather than left open while the inserts
  // run.
  select.finish();
  QSqlQuery& changed =
      Prepared(kInsertChanged,
               "INSERT INTO changed_records (meter_id, kind, record_time, key_count, content, "
               "stored_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
  for (int i = 0; i < count; ++i) {
    const QString time = TimeText(rows[i].position.key);
    // Rows this batch has just added match themselves and are skipped. If the store holds text A
    // and B comes for the same position, B goes on to the insert; so does the second of two
    // differing rows within one batch.
    if (stored.value(time + u'#' + QString::number(rows[i].position.count)) == rows[i].content)
      continue;
    changed.addBindValue(meter);
    changed.addBindValue(code);
    changed.addBindValue(time);
    changed.addBindValue(rows[i].position.count);
    changed.addBindValue(rows[i].content);
    changed.addBindValue(storedAt_);
    if (!Exec(changed)) return false;
    // The table is unique by content as well, so a differing text that was kept before affects 0
    // rows and is not counted again. Journal entries go into the same table, with their time in
    // record_time.
    written.changed += changed.numRowsAffected();
  }
  return true;
}

// PutRows with a single row, its counts turned into one answer. Same covers equal content and also
// a differing content that changed_records already holds. After Failed the transaction is the
// caller's to roll back.
RecordStore::Put RecordStore::PutRecord(qint64 meter, ArchiveKind kind,
                                        const RecordPosition& position, const RunTables& tables) {
  const std::optional<Written> written = PutRows(meter, kind, {RowOf(kind, position, tables)});
  if (!written) return Put::Failed;
  return written->added > 0 ? Put::Added : written->changed > 0 ? Put::Changed : Put::Same;
}

// Both days are included. The rows come in order of time and then count; an empty list means that
// nothing is stored in the range, nullopt that the query failed.
std::optional<std::vector<RecordStore::Stored>> RecordStore::Records(qint64 meter, ArchiveKind kind,
                                                                     const QDate& from,
                                                                     const QDate& to) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  // Lets the driver drop rows already read instead of keeping them for stepping back; the loop
  // below only moves forward. It has to be set before the query runs.
  query.setForwardOnly(true);
  query.prepare(
      IsJournal(kind)
          ? QStringLiteral("SELECT entry_time, key_count, entry_text FROM journal_entries "
                           "WHERE meter_id = ? AND kind = ? AND entry_time >= ? AND "
                           "entry_time < ? ORDER BY entry_time, key_count")
          : QStringLiteral("SELECT record_time, key_count, slot_values FROM records "
                           "WHERE meter_id = ? AND kind = ? AND record_time >= ? AND "
                           "record_time < ? ORDER BY record_time, key_count"));
  query.addBindValue(meter);
  query.addBindValue(KindCode(kind));
  query.addBindValue(DayStart(from));
  query.addBindValue(DayStart(to.addDays(1)));
  if (!Exec(query)) return std::nullopt;
  std::vector<Stored> records;
  while (query.next())
    records.push_back(
        {TimeFrom(query.value(0).toString()), query.value(1).toInt(), query.value(2).toString()});
  return records;
}

// The first 10 characters of a stored time are its day, so grouping by them counts rows per day
// without date functions that differ between the engines. Days without rows are absent from the
// result, and rows with the same time but different counts are each counted.
std::optional<std::vector<std::pair<QDate, int>>> RecordStore::DayCounts(qint64 meter,
                                                                         ArchiveKind kind,
                                                                         const QDate& from,
                                                                         const QDate& to) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.setForwardOnly(true);
  query.prepare(IsJournal(kind)
                    ? QStringLiteral("SELECT substr(entry_time, 1, 10), COUNT(*) FROM "
                                     "journal_entries WHERE meter_id = ? AND kind = ? AND "
                                     "entry_time >= ? AND entry_time < ? "
                                     "GROUP BY substr(entry_time, 1, 10) ORDER BY 1")
                    : QStringLiteral("SELECT substr(record_time, 1, 10), COUNT(*) FROM records "
                                     "WHERE meter_id = ? AND kind = ? AND record_time >= ? AND "
                                     "record_time < ? "
                                     "GROUP BY substr(record_time, 1, 10) ORDER BY 1"));
  query.addBindValue(meter);
  query.addBindValue(KindCode(kind));
  query.addBindValue(DayStart(from));
  query.addBindValue(DayStart(to.addDays(1)));
  if (!Exec(query)) return std::nullopt;
  std::vector<std::pair<QDate, int>> counts;
  while (query.next())
    counts.emplace_back(QDate::fromString(query.value(0).toString(), Qt::ISODate),
                        query.value(1).toInt());
  return counts;
}

// Tells three cases apart: nullopt when the query fails, a default RecordPosition when nothing of
// this kind is stored, else the latest time with its highest count. The sort follows the end of
// the primary key, so the engine can take the row from the key's last entry.
std::optional<RecordPosition> RecordStore::LastPosition(qint64 meter, ArchiveKind kind) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.prepare(IsJournal(kind)
                    ? QStringLiteral("SELECT entry_time, key_count FROM journal_entries WHERE "
                                     "meter_id = ? AND kind = ? "
                                     "ORDER BY entry_time DESC, key_count DESC LIMIT 1")
                    : QStringLiteral("SELECT record_time, key_count FROM records WHERE "
                                     "meter_id = ? AND kind = ? "
                                     "ORDER BY record_time DESC, key_count DESC LIMIT 1"));
  query.addBindValue(meter);
  query.addBindValue(KindCode(kind));
  if (!Exec(query)) return std::nullopt;
  if (!query.next()) return RecordPosition{};
  return RecordPosition{TimeFrom(query.value(0).toString()), query.value(1).toInt()};
}

// Runs two queries per kind, one for the times and one for the count of differing contents. If any
// of them fails the result is nullopt, and the kinds gathered so far are dropped.
std::optional<std::vector<RecordStore::KindSummary>> RecordStore::Summary(qint64 meter,
                                                                          const QDate& from,
                                                                          const QDate& to) {
  std::vector<KindSummary> summaries;
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  query.setForwardOnly(true);
  for (const ArchiveKind kind : AllKinds()) {
    const bool journal = IsJournal(kind);
    const QString table = journal ? QStringLiteral("journal_entries") : QStringLiteral("records");
    const QString time = journal ? QStringLiteral("entry_time") : QStringLiteral("record_time");
    // Placeholders can stand only for values, so the table and column names are put into the text;
    // both come from the literals above. DISTINCT makes rows that share a time but differ in count
    // give one key, unlike in DayCounts, which counts rows.
    query.prepare(QStringLiteral("SELECT DISTINCT %2 FROM %1 WHERE meter_id = ? AND kind = ? "
                                 "AND %2 >= ? AND %2 < ? ORDER BY %2")
                      .arg(table, time));
    query.addBindValue(meter);
    query.addBindValue(KindCode(kind));
    query.addBindValue(DayStart(from));
    query.addBindValue(DayStart(to.addDays(1)));
    if (!Exec(query)) return std::nullopt;
    KindSummary summary{kind, {}, {}, 0, {}};
    while (query.next()) summary.keys.push_back(TimeFrom(query.value(0).toString()));
    query.prepare(
        QStringLiteral("SELECT count(*) FROM changed_records WHERE meter_id = ? AND "
                       "kind = ? AND record_time >= ? AND record_time < ?"));
    query.addBindValue(meter);
    query.addBindValue(KindCode(kind));
    query.addBindValue(DayStart(from));
    query.addBindValue(DayStart(to.addDays(1)));
    if (!Exec(query)) return std::nullopt;
    if (query.next()) summary.changed = query.value(0).toLongLong();
    // A kind with nothing in the range is left out. One that has only differing contents in it is
    // listed, with first and last left as initialized.
    if (summary.keys.empty() && summary.changed == 0) continue;
    if (!summary.keys.empty()) {
      // The query sorts by time, so the ends of the list are the earliest and the latest key.
      summary.first = summary.keys.front();
      summary.last = summary.keys.back();
    }
    summaries.push_back(std::move(summary));
  }
  return summaries;
}

}  // namespace orbik
