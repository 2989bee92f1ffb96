// The store: meters, their configurations, the records of every archive kind and the journals'
// entries, in one schema for SQLite and PostgreSQL.
//
// A record's natural key is its meter, kind, time (as its rows show it) and its count among the
// records of that time, as a walk gives them; storing it again changes nothing. A record stored
// again with other values (an archive reset, a clock set back) keeps the values first stored and
// adds the other values to `changed_records`, each different reading once, with when it came.
//
// One object is one connection, used on one thread. Every failure is kept in Problem() for the
// operator; nothing throws.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "app/ArchiveWalk.h"
#include "meters/MeterDriver.h"
#include "store/StoreAddress.h"

namespace orbik {

// The kind as the files name it: CFG is no kind of record; H0, A0, O0, I0, EA0, LOG, LOGZ.
QString KindCode(ArchiveKind kind);
std::optional<ArchiveKind> KindFromCode(const QString& code);
// The seven kinds in their order.
std::vector<ArchiveKind> AllKinds();

class RecordStore {
 public:
  static constexpr int kSchemaVersion = 3;

  explicit RecordStore(StoreAddress address);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Connects, and creates or upgrades the schema; false with Problem() set: unreachable, a
  // damaged SQLite file, a schema newer than this program's.
  bool Open();
  bool IsOpen() const { return open_; }
  // How long Open() waits for a PostgreSQL server that does not answer (5 s unless set).
  void SetConnectTimeout(int seconds) { connectTimeoutS_ = seconds; }
  const QString& Problem() const { return problem_; }
  const StoreAddress& Address() const { return address_; }

  bool Begin();
  bool Commit();
  void Rollback();

  struct Meter {
    qint64 id = 0;
    QString model;
    QString factoryNumber;
    DeviceFamily family = DeviceFamily::Orbik30x;
  };
  // The meter's id, added when new.
  std::optional<qint64> MeterId(const QString& model, const QString& factoryNumber,
                                DeviceFamily family);
  std::vector<Meter> Meters();

  // Who read a meter: the profile (empty for the window's own settings) and the Modbus address,
  // with the last day it did.
  struct Reader {
    QString profile;
    int address = 0;
    QDate lastRead;
  };
  // Notes that `profile` read the meter at `address` on `day`.
  bool PutReader(qint64 meter, const QString& profile, int address, const QDate& day);
  // The meter's readers, the latest first; nothing, with Problem() set, when the store fails.
  std::optional<std::vector<Reader>> Readers(qint64 meter);

  // Keeps the slots of `tables` (kinds and names) as read on `day`, unless they are those kept
  // last before.
  bool PutConfiguration(qint64 meter, const QDate& day, const RunTables& tables);
  // The slots as read last on or before `day` (the earliest when none was read before it); false
  // when the meter has none.
  bool ConfigurationOn(qint64 meter, const QDate& day, RunTables& tables);

  // A record as kept: its key and count, the text of its values (SlotValues) or the journal
  // entry's text, and its flag words.
  struct Row {
    RecordPosition position;
    QString content;
    std::optional<std::uint32_t> flags;
  };
  // The record (values, or the entry text of a journal) in `tables`, at `position`.
  static Row RowOf(ArchiveKind kind, const RecordPosition& position, const RunTables& tables);

  struct Written {
    qint64 added = 0;
    qint64 changed = 0;  // stored before with other values, kept beside them
  };
  // Records of one meter and kind, many to a statement (one round trip for up to
  // kRowsPerStatement of them); nothing when the store failed.
  static constexpr int kRowsPerStatement = 256;
  std::optional<Written> PutRows(qint64 meter, ArchiveKind kind, const std::vector<Row>& rows);

  enum class Put { Added, Same, Changed, Failed };
  // One record: the key is position.key, the count position.count.
  Put PutRecord(qint64 meter, ArchiveKind kind, const RecordPosition& position,
                const RunTables& tables);

  struct Stored {
    QDateTime key;
    int count = 0;
    QString content;  // the slot values, or the entry text
  };
  // The records of a kind from `from` to `to` (days, inclusive), in order.
  std::optional<std::vector<Stored>> Records(qint64 meter, ArchiveKind kind, const QDate& from,
                                             const QDate& to);
  // How many records (entries) of a kind each day from `from` to `to` has: the days with any, in
  // order. Counted by the store, without reading the records.
  std::optional<std::vector<std::pair<QDate, int>>> DayCounts(qint64 meter, ArchiveKind kind,
                                                              const QDate& from, const QDate& to);
  // The last record of a kind, as a walk would continue from it; unset when none.
  std::optional<RecordPosition> LastPosition(qint64 meter, ArchiveKind kind);

  struct KindSummary {
    ArchiveKind kind;
    QDateTime first;
    QDateTime last;
    qint64 changed = 0;           // records stored again with other values
    std::vector<QDateTime> keys;  // distinct record times in the period, in order
  };
  std::optional<std::vector<KindSummary>> Summary(qint64 meter, const QDate& from, const QDate& to);

 private:
  bool Exec(QSqlQuery& query);
  bool Fail(const QString& what, const QString& reason);
  bool PrepareSchema();
  bool CreateSchema();
  bool UpgradeSchema(int from);
  QSqlQuery& Prepared(int which, const char* sql);
  QSqlQuery& InsertRows(bool journal, int rowsShift);
  // Of `rows`, just offered to the store, those stored before with other values, kept beside.
  bool KeepChanged(qint64 meter, ArchiveKind kind, const Row* rows, int count, Written& written);

  StoreAddress address_;
  QString connection_;
  bool open_ = false;
  int connectTimeoutS_ = 5;
  QString problem_;
  QString storedAt_;  // when this transaction's records came
  struct Statements;
  std::unique_ptr<Statements> statements_;
};

}  // namespace orbik
