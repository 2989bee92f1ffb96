// Reading runs against the meter simulator with the store beside the files, on SQLite and on a
// real PostgreSQL server: the runs store every record once, the files imported equal what the
// runs stored, the store's export equals the runs' files byte for byte for every kind and family,
// a store that goes away in the middle of a run costs no file row, and a collection catches the
// store up once it is back.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "app/ReadingRun.h"
#include "modbus/Ansi.h"
#include "modbus/ModBus_Drv.h"
#include "store/FileExport.h"
#include "store/FileImport.h"
#include "store/RecordStore.h"
#include "store/RunFile.h"
#include "store/StoreSink.h"
#include "tests/support/CollectProcess.h"
#include "tests/support/FixedRunHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestStores.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

using namespace orbik;

namespace {

const QDate kFrom(2000, 1, 1);
const QDate kTo(2100, 1, 1);

QByteArray Bytes(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += ToAnsi(line) + "\r\n";
  return bytes;
}

// The run's files under `folder`, by path.
QMap<QString, QByteArray> FilesUnder(const QString& folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, {QStringLiteral("*.csv")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly)) files.insert(it.filePath(), file.readAll());
  }
  return files;
}

// The kind of a file by its name: 0305H0.csv is H0.
QString KindOfName(const QString& path) {
  return QFileInfo(path).completeBaseName().mid(4);
}

// Every record and entry of every kind of every meter.
qint64 CountAll(RecordStore& store) {
  qint64 count = 0;
  for (const RecordStore::Meter& meter : store.Meters())
    for (const ArchiveKind kind : AllKinds())
      count += store.Records(meter.id, kind, kFrom, kTo)->size();
  return count;
}

// A meter of the family at address 1 with a few records of every kind it keeps, from 5 March 2024
// 17:00 on: a flag word with a bit that has no name, a journal entry with ";" in it.
QString Scenario(const QString& family) {
  if (family == QLatin1String("til"))
    return QStringLiteral(
        "meter 1\nmodel 2\nclock 2024-03-05 17:54:06\nfactory 1 2 3 4 5 6 7 8\n"
        "name 0 \"Ош1\"\nname 1 \"V1\"\nname 2 \"Q\"\n"
        "hourly 2024-03-05 17 0=6699 1=12.5 2=0.00009\nhourly 2024-03-05 18 0=0 1=56 2=1e20\n"
        "hourly 2024-03-05 18 0=4294967295 1=57 2=3\n"
        "daily 2024-03-05 0 1=1 2=2\nmonthly 2024-03-01 0 1=3 2=4\n");
  QString text = QStringLiteral(
      "meter 1\nclock 2024-03-05 17:54:06\nfactory \"00012345\"\n"
      "config 10 30 B0 C0 F0\n");
  if (family == QLatin1String("orbik30x"))
    text += QStringLiteral(
        "model 307\nvolume 1 \"Подача\"\ntemperature 1 \"Т подачи\"\n"
        "counter \"ТС1\"\nemergency 2024-03-05 0 1 2 3 0\n"
        "events 2024-03-05 18 \"Вскрытие; корпус\"\n"
        "events 2024-03-05 18 \"Закрытие\"\n"
        "protected 2024-03-05 18 \"Пароль\"\n");
  else
    text += QStringLiteral("events 2024-03-05 18 5 8\n");
  return text + QStringLiteral(
                    "hourly 2024-03-05 17 12.5 70.25 90 0\n"
                    "hourly 2024-03-05 18 13.0 70.5 150 0x80000000\n"
                    "hourly 2024-03-05 18 14.0 -70.5 150 0x40\n"
                    "daily 2024-03-05 0 1 2 3 576\nmonthly 2024-03-01 0 4 5 6 0\n"
                    "integral 2024-03-01 0 7 8 9 0\n");
}

// A sink that hands on to the store's, makes the store go away after a few records and, when
// asked, brings it back some records later.
class VanishingStore : public RecordSink {
 public:
  VanishingStore(StoreSink& sink, std::function<void()> vanish, int comeBackAt = 0,
                 std::function<void()> comeBack = {})
      : sink_(sink), vanish_(vanish), comeBackAt_(comeBackAt), comeBack_(comeBack) {}
  void Configuration(const RunTables& meter, DeviceFamily family) override {
    sink_.Configuration(meter, family);
  }
  void Record(ArchiveKind kind, const RunTables& tables, const RecordPosition& position) override {
    if (++records_ == 5) vanish_();
    if (records_ == comeBackAt_) comeBack_();
    sink_.Record(kind, tables, position);
  }
  void KindEnded(ArchiveKind kind) override { sink_.KindEnded(kind); }
  void RunEnded() override { sink_.RunEnded(); }

 private:
  StoreSink& sink_;
  std::function<void()> vanish_;
  int records_ = 0;
  int comeBackAt_;
  std::function<void()> comeBack_;
};

// The test server commits without waiting for the disk, for speed; a server stopped at once may
// then lose the last commits. A store that must keep them across a stop is made to wait.
bool CommitsSurviveAStop(const StoreAddress& address) {
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("durable"));
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setDatabaseName(address.database);
    ok = db.open() && QSqlQuery(db).exec(QStringLiteral("ALTER DATABASE \"%1\" SET "
                                                        "synchronous_commit TO on")
                                             .arg(address.database));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("durable"));
  return ok;
}

// A program folder of orbik-collect with a profile per port of `sim`, each reading the hourly
// records of the meter at its own address (1, 2, ...), which the scenario gives every gateway.
void SetUpCollection(const QString& programFolder, const SimProcess& sim, const QString& store) {
  IniFile ini(programFolder + QStringLiteral("OrbikData.ini"));
  for (std::size_t i = 0; i < sim.TcpPorts().size(); ++i) {
    Profile profile;
    profile.cbTCP = true;
    profile.edADDR = QStringLiteral("127.0.0.1");
    profile.sePort = sim.TcpPorts()[i];
    profile.edAddress = QString::number(i + 1);
    profile.cbArcHour = true;
    SaveProfile(ini, QStringLiteral("Узел %1").arg(i + 1), profile);
  }
  ini.WriteString(QStringLiteral("General"), QStringLiteral("Store"), store);
}

}  // namespace

class TestStoreRuns : public QObject {
  Q_OBJECT

  TestStores stores_;

  // One run of every kind of the family's demo meter at address 1 into `folder`, with `sink`.
  void Run(const QString& family, const QString& folder, RecordSink& sink, LogCapture& log) {
    QFile scenario(folder + QStringLiteral("scenario-%1.txt").arg(family));
    QVERIFY(scenario.open(QIODevice::WriteOnly) && scenario.write(Scenario(family).toUtf8()) > 0);
    scenario.close();
    SimProcess sim;
    QVERIFY2(sim.Start({"--tcp", "0", "--family", family, "--scenario", scenario.fileName()}),
             qPrintable(sim.Error()));
    TModBusdrv bus(log.Log());
    RecordedMessages messages;
    ReadingRun run(bus, log.Log(), messages, folder);
    run.SetRecordSink(sink);
    FixedRunHost host;
    host.addresses = QStringLiteral("1");
    host.connection.Tcp = true;
    host.connection.TcpHost = QStringLiteral("127.0.0.1");
    host.connection.TcpPort = sim.TcpPort();
    host.family = family == "orbik30x" ? 0 : family == "til" ? 1 : 2;
    for (const ArchiveKind kind : AllKinds()) host.kinds.insert(kind);
    host.start = QDateTime(QDate(2024, 3, 5), kStartTimeOfDay);
    run.DoDevice(host);
    QVERIFY2(messages.errors.isEmpty(), qPrintable(messages.errors.join(u'\n')));
  }

  // Every file of `files` written out of `store` again, byte for byte.
  void ExportEquals(RecordStore& store, const QMap<QString, QByteArray>& files) {
    for (auto file = files.begin(); file != files.end(); ++file) {
      QString problem;
      const std::optional<RunFile> parsed = ReadRunFile(file.value(), &problem);
      QVERIFY2(parsed, qPrintable(problem));
      const std::optional<RecordStore::Meter> meter =
          FindMeter(store, parsed->model + u'/' + parsed->factoryNumber);
      QVERIFY(meter);
      const std::optional<QStringList> lines =
          ExportLines(store, *meter, KindOfName(file.key()), kFrom, kTo, &problem);
      QVERIFY2(lines, qPrintable(problem));
      QCOMPARE(Bytes(*lines), file.value());
    }
  }

 private slots:
  void initTestCase() {
    QVERIFY2(stores_.Fresh(QStringLiteral("postgresql")), qPrintable(stores_.Error()));
  }

  void runsStoreAndExportTheirFiles_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("family");
    for (const QString& engine : TestStores::Engines())
      for (const char* family : {"orbik30x", "til", "orbik213"})
        QTest::newRow(qPrintable(engine + u' ' + QLatin1String(family))) << engine << family;
  }
  void runsStoreAndExportTheirFiles() {
    QFETCH(QString, engine);
    QFETCH(QString, family);
    QTemporaryDir folder;
    const QString programFolder = folder.path() + u'/';
    const std::optional<StoreAddress> runStore = stores_.Fresh(engine);
    QVERIFY2(runStore, qPrintable(stores_.Error()));
    QStringList storeProblems;
    StoreSink sink(*runStore, [&](const QString& text) { storeProblems << text; });
    LogCapture log;
    Run(family, programFolder, sink, log);
    QVERIFY2(storeProblems.isEmpty(), qPrintable(storeProblems.join(u'\n')));
    const QMap<QString, QByteArray> files = FilesUnder(programFolder + QStringLiteral("Data"));
    const std::vector<ArchiveKind> kinds = AllKinds();
    const auto familyIndex = static_cast<DeviceFamily>(family == "orbik30x" ? 0
                                                       : family == "til"    ? 1
                                                                            : 2);
    QCOMPARE(files.size(),
             1 + static_cast<int>(std::count_if(kinds.begin(), kinds.end(), [&](ArchiveKind kind) {
               return KindSupport(familyIndex, kind);
             })));

    RecordStore stored(*runStore);
    QVERIFY2(stored.Open(), qPrintable(stored.Problem()));
    const qint64 records = CountAll(stored);
    QVERIFY(records > 0);
    ExportEquals(stored, files);

    // A second run stores nothing new; its files are the same, the first run's kept as copies.
    Run(family, programFolder, sink, log);
    QCOMPARE(CountAll(stored), records);

    // The files imported into a store of their own: the same records, the same files out.
    const std::optional<StoreAddress> importStore = stores_.Fresh(engine);
    RecordStore imported(*importStore);
    QVERIFY2(imported.Open(), qPrintable(imported.Problem()));
    ImportResult result = ImportFiles(imported, programFolder + QStringLiteral("Data"));
    QVERIFY2(result.passedOver.isEmpty(), qPrintable(result.passedOver.join(u'\n')));
    QCOMPARE(result.added, records);
    QCOMPARE(result.changed, 0);
    ExportEquals(imported, files);
    result = ImportFiles(imported, programFolder + QStringLiteral("Data"));
    QCOMPARE(result.added, 0);
    QCOMPARE(CountAll(imported), records);
  }

  void storeGoingAwayCostsNoRow_data() {
    QTest::addColumn<bool>("catchUp");
    QTest::addColumn<int>("comeBackAt");  // the record at which the store is back; 0: after the run
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<bool>("leftOut");
    const QString leftAlone = QStringLiteral("Хранилище не пополняется до конца чтения");
    QTest::newRow("left alone for the run") << false << 0 << QStringList{leftAlone} << true;
    QTest::newRow("caught up within the run")
        << true << 8
        << QStringList{QStringLiteral("Хранилище недоступно"),
                       QStringLiteral("Хранилище снова доступно")}
        << false;
    QTest::newRow("away until the run's end")
        << true << 0 << QStringList{QStringLiteral("Хранилище недоступно"), leftAlone} << true;
  }
  void storeGoingAwayCostsNoRow() {
    QFETCH(bool, catchUp);
    QFETCH(int, comeBackAt);
    QFETCH(QStringList, told);
    QFETCH(bool, leftOut);
    QTemporaryDir folder;
    const QString programFolder = folder.path() + u'/';
    const std::optional<StoreAddress> address = stores_.Fresh(QStringLiteral("postgresql"));
    QVERIFY2(address, qPrintable(stores_.Error()));
    QStringList storeProblems;
    StoreSink sink(*address, [&](const QString& text) { storeProblems << text; });
    if (catchUp) sink.CatchUpAfterOutages();
    VanishingStore vanishing(
        sink, [this] { stores_.Server().Stop(); }, comeBackAt,
        [this] { QVERIFY2(stores_.Server().Restart(), qPrintable(stores_.Server().Error())); });
    LogCapture log;
    Run(QStringLiteral("orbik30x"), programFolder, vanishing, log);
    QVERIFY2(stores_.Server().Restart(), qPrintable(stores_.Server().Error()));
    // Told once as it went away, and once as it came back or was given up.
    QCOMPARE(storeProblems.size(), told.size());
    for (int i = 0; i < told.size(); ++i)
      QVERIFY2(storeProblems[i].startsWith(told[i]), qPrintable(storeProblems[i]));
    QCOMPARE(sink.LeftRecordsOut(), leftOut);

    // The files hold every row a run without a store writes.
    QTemporaryDir plainFolder;
    RecordSink none;
    Run(QStringLiteral("orbik30x"), plainFolder.path() + u'/', none, log);
    const QMap<QString, QByteArray> files = FilesUnder(programFolder);
    const QMap<QString, QByteArray> plain = FilesUnder(plainFolder.path());
    QCOMPARE(files.size(), plain.size());
    for (auto file = files.begin(), other = plain.begin(); file != files.end(); ++file, ++other)
      QCOMPARE(file.value(), other.value());
    RecordStore store(*address);
    QVERIFY2(store.Open(), qPrintable(store.Problem()));
    if (leftOut) {
      // The store is filled from them later.
      const ImportResult result = ImportFiles(store, programFolder + QStringLiteral("Data"));
      QVERIFY(result.added > 0);
    }
    ExportEquals(store, files);
  }

  void collectNewTakesPositionsFromTheStore() {
    QTemporaryDir folder;
    const QString programFolder = folder.path() + u'/';
    const std::optional<StoreAddress> address = stores_.Fresh(QStringLiteral("postgresql"));
    QVERIFY2(address, qPrintable(stores_.Error()));
    const auto gateway = [&](SimProcess& sim, int lastHour, int port) {
      QString scenario = QStringLiteral(
          "meter 5\nmodel 307\nclock 2024-03-05 23:00:00\nfactory \"00000001\"\nconfig 10 30 F0\n");
      for (int hour = 17; hour <= lastHour; ++hour)
        scenario += QStringLiteral("hourly 2024-03-05 %1 %1 50\n").arg(hour);
      QFile file(programFolder + QStringLiteral("scenario.txt"));
      if (!file.open(QIODevice::WriteOnly) || file.write(scenario.toUtf8()) < 0) return false;
      file.close();
      return sim.Start(
          {"--tcp", QString::number(port), "--family", "orbik30x", "--scenario", file.fileName()});
    };
    SimProcess sim;
    QVERIFY2(gateway(sim, 20, 0), qPrintable(sim.Error()));
    const int port = sim.TcpPort();
    Profile profile;
    profile.cbTCP = true;
    profile.edADDR = QStringLiteral("127.0.0.1");
    profile.sePort = port;
    profile.edAddress = QStringLiteral("5");
    profile.cbArcHour = true;
    IniFile ini(programFolder + QStringLiteral("OrbikData.ini"));
    SaveProfile(ini, QStringLiteral("Узел"), profile);
    ini.WriteString(QStringLiteral("General"), QStringLiteral("Store"), TestStores::Url(*address));
    ini.WriteInteger(QStringLiteral("General"), QStringLiteral("ShowLog"), 1);

    CollectProcess collect;
    QVERIFY(collect.Run({"--folder", programFolder, "--new", "--from", "05.03.2024"}));
    QCOMPARE(collect.exitCode, 0);
    // The store alone knows what was collected now.
    QVERIFY(QFile::remove(programFolder + QStringLiteral("Data/collected.json")));
    sim.Stop();
    QVERIFY2(gateway(sim, 22, port), qPrintable(sim.Error()));
    QVERIFY(collect.Run({"--folder", programFolder, "--new"}));
    QCOMPARE(collect.exitCode, 0);
    QVERIFY2(collect.errors.isEmpty(), qPrintable(collect.errors));

    // The second collection started at the hour after 20:00, the store's last record.
    QFile log(programFolder +
              QStringLiteral("Protocols/%1.log")
                  .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(
        FromAnsi(log.readAll()).contains(QStringLiteral(">>  05 10 00 60 00 02 04 15 05 03 18")));
    RecordStore store(*address);
    QVERIFY2(store.Open(), qPrintable(store.Problem()));
    const auto records = store.Records(store.Meters().front().id, ArchiveKind::Hourly,
                                       QDate(2024, 3, 5), QDate(2024, 3, 5));
    QCOMPARE(records->size(), 6u);  // 17:00 to 22:00, each once
    for (std::size_t i = 0; i < records->size(); ++i) {
      QCOMPARE(records->at(i).key.time().hour(), 17 + static_cast<int>(i));
      QCOMPARE(records->at(i).count, 1);
    }
    const QMap<QString, QByteArray> files = FilesUnder(programFolder + QStringLiteral("Data"));
    for (auto file = files.begin(); file != files.end(); ++file)
      if (KindOfName(file.key()) == QLatin1String("H0")) {
        QString problem;
        QCOMPARE(ReadRunFile(file.value(), &problem)->rows.size(), 6u);
      }
    ExportEquals(store, files);
  }

  void collectionCatchesTheStoreUpAfterAnOutage() {
    // Three gateways of one simulator, each with its meter of 48 hourly records read one by one:
    // the collection takes some seconds, and the server is stopped for about two of them in the
    // middle.
    constexpr int kMeters = 3;
    constexpr int kHours = 48;
    QTemporaryDir folder;
    const QString programFolder = folder.path() + u'/';
    QString scenario;
    for (int meter = 1; meter <= kMeters; ++meter) {
      scenario += QStringLiteral(
                      "meter %1\nmodel 307\nclock 2024-03-20 12:00:00\n"
                      "factory \"0000000%1\"\nconfig 10 30 F0\n")
                      .arg(meter);
      const QDateTime first(QDate(2024, 3, 5), QTime(17, 0));
      for (int hour = 0; hour < kHours; ++hour) {
        const QDateTime at = first.addSecs(3600 * hour);
        scenario += QStringLiteral("hourly %1 %2 %3 50\n")
                        .arg(at.toString(QStringLiteral("yyyy-MM-dd")))
                        .arg(at.time().hour())
                        .arg(hour * meter);
      }
    }
    QFile scenarioFile(programFolder + QStringLiteral("scenario.txt"));
    QVERIFY(scenarioFile.open(QIODevice::WriteOnly) && scenarioFile.write(scenario.toUtf8()) > 0);
    scenarioFile.close();
    SimProcess sim;
    QVERIFY2(sim.Start({"--tcp", "0", "--tcp-count", QString::number(kMeters), "--family",
                        "orbik30x", "--scenario", scenarioFile.fileName(), "--reaction", "20"}),
             qPrintable(sim.Error()));
    const std::optional<StoreAddress> address = stores_.Fresh(QStringLiteral("postgresql"));
    QVERIFY2(address, qPrintable(stores_.Error()));
    QVERIFY(CommitsSurviveAStop(*address));
    SetUpCollection(programFolder, sim, TestStores::Url(*address));

    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    bool restarted = false;
    CollectProcess collect;
    QVERIFY(collect.Run({"--folder", programFolder, "--from", "05.03.2024"}, 60000, [&](QProcess&) {
      if (!stopped && clock.elapsed() > 1000) {
        stores_.Server().Stop();
        stopped = true;
      } else if (stopped && !restarted && clock.elapsed() > 2500) {
        QVERIFY2(stores_.Server().Restart(), qPrintable(stores_.Server().Error()));
        restarted = true;
      }
    }));
    QVERIFY2(stores_.Server().Restart(), qPrintable(stores_.Server().Error()));
    QVERIFY2(restarted, "the collection ended before the server was back");
    // The store caught up in the same collection: no failure, exit code 0.
    QVERIFY2(collect.exitCode == 0, qPrintable(collect.output + collect.errors));
    const auto away = collect.output.count(QStringLiteral(
        "Хранилище недоступно, записи остаются в файлах и будут внесены, когда оно вернётся"));
    QVERIFY2(away >= 1, qPrintable(collect.output));
    QCOMPARE(collect.output.count(QStringLiteral("Хранилище снова доступно")), away);

    // The files lose nothing: every hour of every meter, once.
    const QMap<QString, QByteArray> files = FilesUnder(programFolder + QStringLiteral("Data"));
    QCOMPARE(files.size(), 2 * kMeters);
    for (auto file = files.begin(); file != files.end(); ++file)
      if (KindOfName(file.key()) == QLatin1String("H0")) {
        QString problem;
        const std::optional<RunFile> parsed = ReadRunFile(file.value(), &problem);
        QVERIFY2(parsed, qPrintable(problem));
        QCOMPARE(parsed->rows.size(), std::size_t(kHours));
        for (int hour = 0; hour < kHours; ++hour)
          QCOMPARE(parsed->rows[hour].position.key,
                   QDateTime(QDate(2024, 3, 5), QTime(17, 0), Qt::UTC).addSecs(3600 * hour));
      }
    // The store holds every record once, as the files show them.
    RecordStore store(*address);
    QVERIFY2(store.Open(), qPrintable(store.Problem()));
    QCOMPARE(CountAll(store), qint64(kMeters * kHours));
    ExportEquals(store, files);
  }

  void importPassesOverOtherFiles() {
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("Data/2024-03-05/ОРБИК-307/1"));
    QVERIFY(QDir().mkpath(data));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
      QFile file(data + u'/' + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    };
    write(QStringLiteral("0305CFG.csv"),
          Bytes({"Прибор: ОРБИК-307", "Серийный номер: 1", "Конфигурация",
                 "Индекс;Тип;Наименование", "0;Объем;V1", "1;Флаги;Ошибки 1"}));
    write(QStringLiteral("0305H0.csv"),
          Bytes({"Прибор: ОРБИК-307", "Серийный номер: 1", "Почасовой архив", "Дата;V1;Ошибки 1;",
                 "05.03.2024 00:00;12,5;Ok;", "05.03.2024 01:00;13;НС V, Авария Tmax;"}) +
              "05.03.2024 02:0");  // cut short by a crash: passed over
    write(QStringLiteral("0305A0.csv"),
          Bytes({"Прибор: ОРБИК-307", "Серийный номер: 1", "Посуточный архив", "Дата;V1;Ошибки 1;",
                 "05.03.2024;x;Ok;"}));
    write(QStringLiteral("notes.csv"), "a;b;c\r\n");
    const std::optional<StoreAddress> address = stores_.Fresh(QStringLiteral("sqlite"));
    RecordStore store(*address);
    QVERIFY(store.Open());
    const ImportResult result = ImportFiles(store, folder.filePath(QStringLiteral("Data")));
    QCOMPARE(result.added, 2);
    QCOMPARE(result.passedOver.size(), 2);
    const QString passed = result.passedOver.join(u'\n');
    QVERIFY2(passed.contains(
                 QStringLiteral("0305A0.csv: в строке 05.03.2024 значение \"x\" не число")) &&
                 passed.contains(QStringLiteral("notes.csv: нет строк заголовка")),
             qPrintable(passed));
    const auto records = store.Records(store.Meters().front().id, ArchiveKind::Hourly,
                                       QDate(2024, 3, 5), QDate(2024, 3, 5));
    QCOMPARE(records->at(1).content, QStringLiteral("0=13;1=576"));
  }
};

QTEST_GUILESS_MAIN(TestStoreRuns)
#include "tst_store_runs.moc"
