// orbik-collect --shared end to end: three collector processes over one PostgreSQL store share 24
// simulated gateways, each channel collected once and never by two at once (the gateways' traces
// of their TCP connections), and a collector killed in the middle of a channel leaves it to the
// others in the same round, and a channel that opens for none fails the round; orbik-store
// collectors tells who did what.
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QtTest>
#include <array>
#include <memory>

#include "tests/support/CollectFolder.h"
#include "tests/support/TestStores.h"

using namespace orbik;

namespace {

constexpr int kGateways = 24;
constexpr int kCollectors = 3;
// Each answer comes this late, so that a channel takes a while and the collectors overlap.
const QString kReactionMs = QStringLiteral("15");

// The rows of a query on the store, each as its columns' texts.
QList<QStringList> Rows(const StoreAddress& address, const QString& sql) {
  QList<QStringList> rows;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("look"));
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setDatabaseName(address.database);
    if (db.open()) {
      QSqlQuery query(db);
      // Nothing while the first collector has not made the tables yet.
      query.exec(sql);
      while (query.next()) {
        QStringList row;
        for (int c = 0; c < query.record().count(); ++c) row << query.value(c).toString();
        rows << row;
      }
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("look"));
  return rows;
}

// 24 gateways with a meter each, traced, and the program folders of three collectors whose
// profiles name them all alike.
class SharedSetUp {
 public:
  bool Start(QString* error) {
    for (int g = 0; g < kGateways; ++g) {
      SimProcess& sim = gateways_[g];
      sim.SetErrorFile(folders_[0].dir.filePath(QStringLiteral("trace-%1.txt").arg(g)));
      if (!folders_[0].StartGateway(sim, Meter(5, Factory(g), Hours(17, 23)),
                                    {"--verbose", "--reaction", kReactionMs})) {
        *error = sim.Error();
        return false;
      }
      for (Folder& folder : folders_)
        folder.AddProfile(QStringLiteral("Узел %1").arg(g, 2, 10, QLatin1Char('0')), sim.TcpPort(),
                          QStringLiteral("5"));
    }
    return true;
  }

  static QString Factory(int gateway) {
    return QStringLiteral("%1").arg(gateway + 1, 8, 10, QLatin1Char('0'));
  }

  // Starts collector `c` (named "cN").
  void StartCollector(int c, const QString& url) {
    QProcess& process = processes_[c];
    process.start(QStringLiteral(ORBIK_COLLECT),
                  {"--folder", folders_[c].Path(), "--store", url, "--from", "05.03.2024",
                   "--shared", "--name", QStringLiteral("c%1").arg(c + 1)});
  }
  QProcess& Process(int c) { return processes_[c]; }

  // The gateway's connections in order: "opened" and "closed".
  QStringList Connections(int gateway) const {
    QFile trace(folders_[0].dir.filePath(QStringLiteral("trace-%1.txt").arg(gateway)));
    if (!trace.open(QIODevice::ReadOnly)) return {QStringLiteral("<no trace>")};
    QStringList events;
    for (const QByteArray& line : trace.readAll().split('\n'))
      if (line.endsWith(" opened") || line.endsWith(" closed"))
        events << QString::fromLatin1(line.mid(line.lastIndexOf(' ') + 1));
    return events;
  }
  void StopGateways() {
    for (SimProcess& sim : gateways_) sim.Stop();
  }

 private:
  std::array<Folder, kCollectors> folders_;
  std::array<SimProcess, kGateways> gateways_;
  std::array<QProcess, kCollectors> processes_;
};

}  // namespace

class TestSharedCollect : public QObject {
  Q_OBJECT

  TestStores stores_;

  StoreAddress Fresh() {
    const std::optional<StoreAddress> address = stores_.Fresh(QStringLiteral("postgresql"));
    if (!address) qFatal("%s", qPrintable(QStringLiteral("no store: ") + stores_.Error()));
    return *address;
  }

  // Every channel collected exactly once, every record once, no gateway opened twice at once.
  void CheckRound(SharedSetUp& setUp, const StoreAddress& address) {
    QCOMPARE(Rows(address, "SELECT count(*) FROM collection_rounds WHERE ended IS NOT NULL"),
             QList<QStringList>{{"1"}});
    QCOMPARE(Rows(address,
                  "SELECT count(*), count(DISTINCT channel_id) FROM channel_collections "
                  "WHERE outcome = 'collected'"),
             (QList<QStringList>{{QString::number(kGateways), QString::number(kGateways)}}));
    QCOMPARE(Rows(address,
                  "SELECT count(*) FROM channel_collections WHERE outcome IS NULL OR "
                  "outcome IN ('failed', 'unreachable')"),
             QList<QStringList>{{"0"}});
    QCOMPARE(Rows(address, "SELECT count(*), count(DISTINCT meter_id) FROM records"),
             (QList<QStringList>{{QString::number(kGateways * 7), QString::number(kGateways)}}));
    setUp.StopGateways();
    for (int g = 0; g < kGateways; ++g) {
      const QStringList events = setUp.Connections(g);
      QVERIFY2(!events.isEmpty(), qPrintable(QStringLiteral("gateway %1 never opened").arg(g)));
      for (qsizetype e = 0; e < events.size(); ++e)
        QVERIFY2(events[e] == (e % 2 == 0 ? "opened" : "closed"),
                 qPrintable(QStringLiteral("gateway %1: %2").arg(g).arg(events.join(u' '))));
    }
  }

 private slots:
  void threeCollectorsShareTheChannels() {
    SharedSetUp setUp;
    QString error;
    QVERIFY2(setUp.Start(&error), qPrintable(error));
    const StoreAddress address = Fresh();
    for (int c = 0; c < kCollectors; ++c) setUp.StartCollector(c, TestStores::Url(address));
    QStringList outputs;
    for (int c = 0; c < kCollectors; ++c) {
      QProcess& process = setUp.Process(c);
      QVERIFY2(process.waitForFinished(40000), qPrintable(process.readAllStandardError()));
      outputs << QString::fromUtf8(process.readAllStandardOutput());
      QVERIFY2(process.exitCode() == 0,
               qPrintable(outputs.last() + QString::fromUtf8(process.readAllStandardError())));
    }
    CheckRound(setUp, address);
    // Once each: one gateway connection per channel.
    for (int g = 0; g < kGateways; ++g) QCOMPARE(setUp.Connections(g).size(), 2);
    // The work was shared, and each summary names who read which channel.
    QVERIFY(Rows(address, "SELECT count(DISTINCT collector_id) FROM channel_collections")
                .front()
                .front()
                .toInt() > 1);
    for (const QString& output : outputs)
      QVERIFY2(output.contains(QRegularExpression(
                   QStringLiteral("tcp 127\\.0\\.0\\.1:\\d+ +c[123] +[-0-9: ]+ собран\\n"))),
               qPrintable(output));

    QProcess store;
    store.start(QStringLiteral(ORBIK_STORE), {"--store", TestStores::Url(address), "collectors"});
    QVERIFY(store.waitForFinished(15000));
    const QString view = QString::fromUtf8(store.readAllStandardOutput());
    QVERIFY2(store.exitCode() == 0, qPrintable(view + store.readAllStandardError()));
    QVERIFY2(view.contains(QStringLiteral("Ошибки последнего круга (failures of the last "
                                          "round):\nнет (none)")),
             qPrintable(view));
    QCOMPARE(
        view.count(QRegularExpression(QStringLiteral("\\ntcp 127\\.0\\.0\\.1:\\d+ +c[123] +1 "))),
        kGateways);
  }

  void killedCollectorsChannelsTakenOver() {
    SharedSetUp setUp;
    QString error;
    QVERIFY2(setUp.Start(&error), qPrintable(error));
    const StoreAddress address = Fresh();
    for (int c = 0; c < kCollectors; ++c) setUp.StartCollector(c, TestStores::Url(address));
    // The first collector dies in the middle of a channel: its collection is open, and the
    // others have joined its round (a round whose every collector is gone is over).
    QDeadlineTimer deadline(20000);
    while (Rows(address,
                "SELECT count(*) FROM channel_collections cc JOIN collectors c ON c.id = "
                "cc.collector_id WHERE c.name = 'c1' AND cc.ended IS NULL AND (SELECT "
                "count(*) FROM collectors o WHERE o.round_id = cc.round_id) = 3")
               .value(0)
               .value(0)
               .toInt() == 0) {
      QVERIFY(!deadline.hasExpired());
      QTest::qWait(20);
    }
    setUp.Process(0).kill();
    QVERIFY(setUp.Process(0).waitForFinished(5000));
    for (int c = 1; c < kCollectors; ++c) {
      QProcess& process = setUp.Process(c);
      QVERIFY2(process.waitForFinished(40000), qPrintable(process.readAllStandardError()));
      QVERIFY2(process.exitCode() == 0, qPrintable(process.readAllStandardError()));
    }
    CheckRound(setUp, address);
    // What the first one held was taken over by the others in the same round.
    const QList<QStringList> left =
        Rows(address,
             "SELECT cc.channel_id, cc.outcome, (SELECT c2.name FROM channel_collections x JOIN "
             "collectors c2 ON c2.id = x.collector_id WHERE x.channel_id = cc.channel_id AND "
             "x.outcome = 'collected') FROM channel_collections cc JOIN collectors c ON c.id = "
             "cc.collector_id WHERE c.name = 'c1' AND cc.outcome IS DISTINCT FROM 'collected'");
    QVERIFY(!left.isEmpty());
    for (const QStringList& row : left) {
      QCOMPARE(row[1], QStringLiteral("abandoned"));
      QVERIFY2(row[2] == "c2" || row[2] == "c3", qPrintable(row.join(u' ')));
    }
  }

  // A channel that opens for no collector is left by each for the others, then fails the round
  // with the reason; the rest is collected.
  void channelNobodyReachesFailsTheRound() {
    std::array<Folder, 2> folders;
    SimProcess sim;
    QVERIFY2(folders[0].StartGateway(sim, Meter(5, "00000001", Hours(17, 23))),
             qPrintable(sim.Error()));
    QTcpServer closed;  // a port that was free a moment ago refuses the connection
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const int refusing = closed.serverPort();
    closed.close();
    for (Folder& folder : folders) {
      folder.AddProfile(QStringLiteral("Узел"), sim.TcpPort(), QStringLiteral("5"));
      folder.AddProfile(QStringLiteral("Чужая сеть"), refusing, QStringLiteral("5"));
    }
    const StoreAddress address = Fresh();
    std::array<QProcess, 2> processes;
    for (std::size_t c = 0; c < processes.size(); ++c)
      processes[c].start(QStringLiteral(ORBIK_COLLECT),
                         {"--folder", folders[c].Path(), "--store", TestStores::Url(address),
                          "--from", "05.03.2024", "--shared", "--only-reachable", "--name",
                          QStringLiteral("c%1").arg(c + 1)});
    for (QProcess& process : processes) {
      QVERIFY2(process.waitForFinished(40000), qPrintable(process.readAllStandardError()));
      const QString output = QString::fromUtf8(process.readAllStandardOutput());
      QVERIFY2(process.exitCode() == 1, qPrintable(output));
      QVERIFY2(output.contains(QStringLiteral("ошибка: канал не открылся ни у одного сборщика: "
                                              "нет соединения с 127.0.0.1:%1")
                                   .arg(refusing)),
               qPrintable(output));
    }
    const QString dead = QStringLiteral("tcp 127.0.0.1:%1").arg(refusing);
    QCOMPARE(Rows(address, QStringLiteral("SELECT c.name, cc.outcome FROM channel_collections cc "
                                          "JOIN channels ch ON ch.id = cc.channel_id JOIN "
                                          "collectors c ON c.id = cc.collector_id WHERE "
                                          "ch.identity = '%1' AND cc.outcome = 'unreachable' "
                                          "ORDER BY c.name")
                               .arg(dead)),
             (QList<QStringList>{{"c1", "unreachable"}, {"c2", "unreachable"}}));
    QCOMPARE(Rows(address,
                  "SELECT outcome, count(*) FROM channel_collections WHERE outcome IN "
                  "('collected', 'failed') GROUP BY outcome ORDER BY outcome"),
             (QList<QStringList>{{"collected", "1"}, {"failed", "1"}}));
    QCOMPARE(Rows(address, "SELECT count(*) FROM collection_rounds WHERE ended IS NULL"),
             QList<QStringList>{{"0"}});
  }

  // The server restarted in the middle: the collectors connect again, take back their claims
  // (or say that another took one) and go on; each channel is collected once all the same.
  void claimsSurviveAServerRestart() {
    std::array<Folder, 2> folders;
    constexpr int kSlowGateways = 6;
    std::array<SimProcess, kSlowGateways> sims;
    for (int g = 0; g < kSlowGateways; ++g) {
      QVERIFY2(folders[0].StartGateway(sims[g], Meter(5, SharedSetUp::Factory(g), Hours(17, 23)),
                                       {"--reaction", "60"}),
               qPrintable(sims[g].Error()));
      for (Folder& folder : folders)
        folder.AddProfile(QStringLiteral("Узел %1").arg(g), sims[g].TcpPort(), QStringLiteral("5"));
    }
    const StoreAddress address = Fresh();
    std::array<QProcess, 2> processes;
    for (std::size_t c = 0; c < processes.size(); ++c)
      processes[c].start(
          QStringLiteral(ORBIK_COLLECT),
          {"--folder", folders[c].Path(), "--store", TestStores::Url(address), "--from",
           "05.03.2024", "--shared", "--jobs", "2", "--name", QStringLiteral("c%1").arg(c + 1)});
    // Both at work.
    QDeadlineTimer deadline(20000);
    while (Rows(address,
                "SELECT count(DISTINCT collector_id) FROM channel_collections WHERE "
                "ended IS NULL")
               .value(0)
               .value(0)
               .toInt() < 2) {
      QVERIFY(!deadline.hasExpired());
      QTest::qWait(20);
    }
    stores_.Server().Stop();
    QTest::qWait(1500);
    QVERIFY2(stores_.Server().Restart(), qPrintable(stores_.Server().Error()));
    for (QProcess& process : processes) {
      const bool ended = process.waitForFinished(45000);
      const QString errors = QString::fromUtf8(process.readAllStandardError());
      QVERIFY2(ended && process.exitStatus() == QProcess::NormalExit, qPrintable(errors));
      QVERIFY2(errors.contains(QStringLiteral("связь с хранилищем восстановлена")),
               qPrintable(errors));
    }
    QCOMPARE(
        Rows(address,
             "SELECT count(*), count(DISTINCT channel_id) FROM channel_collections "
             "WHERE outcome = 'collected'"),
        (QList<QStringList>{{QString::number(kSlowGateways), QString::number(kSlowGateways)}}));
    QCOMPARE(Rows(address, "SELECT count(*) FROM collection_rounds WHERE ended IS NULL"),
             QList<QStringList>{{"0"}});
  }
};

QTEST_GUILESS_MAIN(TestSharedCollect)
#include "tst_shared_collect.moc"
