// The channel: serial ports (pseudo-terminals of the simulator) and TCP connections to the
// simulator as a gateway; opening, closing, reconnecting, a line that hangs up; the CRC, and the
// plain text exchange.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <array>
#include <cerrno>

#include "modbus/ModBus_Drv.h"
#include "modbus/ModbusRequest.h"
#include "modbus/RunErrors.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

// Drives TModBusdrv over real lines and judges it by three things: the result code, the kind of
// channel it reports, and the lines it wrote to the log. Most tests build a Channel, start its
// simulator on one kind of line and then open or read; a read opens a closed channel by itself.
// Tests of failing lines either give the simulator a rule that breaks the line or point the
// settings at something that cannot be opened. The CRC and trimming tests need no line at all.
constexpr int kPatientMs = 3000;
// The shorter limit serves tests that lose an answer on purpose; the longer one above is for reads
// that should succeed, even on a busy machine.
constexpr int kFailingGlobalMs = 600;

QByteArray Hex(const char* text) {
  return QByteArray::fromHex(text);
}

// Builds the expected log line of an opening: for port pts/3 and outcome "успешно" it is "открытие
// порта pts/3 --> успешно".
QString Opened(const QString& port, const char* outcome) {
  return QStringLiteral("открытие порта ") + port + " --> " + QString::fromUtf8(outcome);
}

// A bus together with the log it writes to and a simulator it can talk to. A test may also leave
// the simulator unstarted and fill in the port or host itself.
class Channel {
 public:
  Channel() : bus(capture.Log()) {
    bus.Settings.BaudRate = 9600;
    bus.Settings.GlobalTimeOut = kPatientMs;
    bus.Settings.LocalTimeOut = 300;
    bus.Settings.AnswerPause = 0;
    // A single attempt lets a failure show at once; tests of repeated attempts raise this.
    bus.Settings.Retries = 1;
    bus.Settings.ShowLog = 1;
  }

  // Starts the simulator on a TCP port of the system's choice for "tcp" and on a pseudo-terminal
  // for any other kind, then points the bus at it. The channel itself stays closed, so that a test
  // can change the settings before the first opening. On failure the reason is in sim.Error().
  bool Start(const QString& kind, QStringList rules = {}) {
    rules << QStringLiteral("--generic");
    rules << (kind == QLatin1String("tcp") ? QStringList{"--tcp", "0"} : QStringList{"--pty"});
    if (!sim.Start(rules)) return false;
    sim.ApplyTo(bus.Settings);
    return true;
  }

  // Reads one register of meter 1 and returns only the result code; the data are dropped. The
  // default, 1800, is 0x0708, the register of the sample request in crc16_data().
  ResultCode ReadOne(std::uint16_t reg = 1800) {
    std::uint16_t count = 1;
    QByteArray data;
    return bus.ReadHoldingRegisters(1, reg, count, data);
  }

  // Must stand before the bus: members are built in order of declaration, and the bus is given
  // this log in the constructor.
  LogCapture capture;
  TModBusdrv bus;
  SimProcess sim;
};

// Lets the system pick a port and gives it back: the server closes when the function returns, so
// nothing listens on the returned number and a connection to it is refused.
int FreeTcpPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

}  // namespace

// Each test that needs a line builds its own Channel, so no open port, setting or log line passes
// from one test to another.
class TestModbusChannel : public QObject {
  Q_OBJECT

 private slots:
  void crc16_data();
  void crc16();
  void trimLineBreaks_data();
  void trimLineBreaks();

  void portThatCannotBeOpened_data();
  void portThatCannotBeOpened();
  void settingsTheLineRefuses();
  void openTwiceLogsOnce();
  void portIsHeldExclusively();
  void closeWithNoPortOpenStillLogs();
  void closeWithAnUnwritableLogStillClosesThePort();
  void closeFollowsTheHostSetting();
  void lineThatHangsUp_data();
  void lineThatHangsUp();

  void hostMustBeDottedIPv4_data();
  void hostMustBeDottedIPv4();
  void refusedConnection();
  void unreachableGatewayIsGivenUp();
  void gatewayDropsTheConnection_data();
  void gatewayDropsTheConnection();
  void closeAndReconnect();

  void textExchange_data();
  void textExchange();
};

void TestModbusChannel::crc16_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("crc");
  QTest::newRow("check value") << QByteArray("123456789") << 0x4B37;
  // The value 0xBC04 travels low byte first: the full frame ends in 04 BC, as in the request of
  // textExchange_data().
  QTest::newRow("read request") << Hex("010307080001") << 0xBC04;
  // With no bytes the result is the register's starting value.
  QTest::newRow("nothing") << QByteArray() << 0xFFFF;
}

void TestModbusChannel::crc16() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, crc);
  QCOMPARE(int(Crc16(reinterpret_cast<const std::uint8_t*>(bytes.constData()), int(bytes.size()))),
           crc);
}

// Only CR and LF at the two ends are removed, in any mixture and number. Breaks inside the text
// and blanks anywhere stay.
void TestModbusChannel::trimLineBreaks_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("trimmed");
  QTest::newRow("answer") << QByteArray("\r\nOK\r\n") << QByteArray("OK");
  QTest::newRow("breaks only") << QByteArray("\r\n\n\r") << QByteArray();
  QTest::newRow("empty") << QByteArray() << QByteArray();
  QTest::newRow("inner breaks stay")
      << QByteArray("\nCONNECT\r\n9600\r") << QByteArray("CONNECT\r\n9600");
  QTest::newRow("blanks stay") << QByteArray(" OK ") << QByteArray(" OK ");
}

void TestModbusChannel::trimLineBreaks() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, trimmed);
  QCOMPARE(TModBusdrv::TrimLineBreaks(text), trimmed);
}

void TestModbusChannel::portThatCannotBeOpened_data() {
  QTest::addColumn<QString>("port");
  QTest::newRow("missing device path") << QStringLiteral("/dev/orbik-no-such-port");
  QTest::newRow("missing listed name") << QStringLiteral("ttyORBIKNONE");
  // This device exists and can be opened, but it takes no line settings; it still has to be
  // reported as a failed opening, not as failed settings.
  QTest::newRow("not a terminal") << QStringLiteral("/dev/null");
}

void TestModbusChannel::portThatCannotBeOpened() {
  QFETCH(QString, port);
  Channel c;
  c.bus.Settings.PortName = port;
  // The line one failed opening writes. The list is doubled below, which also shows that the
  // failed read added no ">>" line.
  const QStringList once{Opened(port, "ошибка открытия")};
  QCOMPARE(c.bus.OpenChannel(), ERR_PORT_NOT_OPEN);
  QCOMPARE(c.capture.Lines(), once);
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  // Tried again, and logged again, by the next request; nothing is sent.
  QCOMPARE(c.ReadOne(), ERR_PORT_NOT_OPEN);
  QCOMPARE(c.capture.Lines(), once + once);
}

void TestModbusChannel::settingsTheLineRefuses() {
  Channel c;
  QVERIFY2(c.Start(QStringLiteral("pty")), qPrintable(c.sim.Error()));
  const QString port = c.bus.Settings.PortName;
  // A speed that the port does not offer: the device opens, and setting it up fails. The result
  // code is the same as for a missing device, and only the log line tells the two apart.
  c.bus.Settings.BaudRate = 12345;
  QCOMPARE(c.bus.OpenChannel(), ERR_PORT_NOT_OPEN);
  QCOMPARE(c.capture.Lines(), QStringList{Opened(port, "ошибка настройки")});
  // The port was closed again: it opens at once with a speed it has.
  c.bus.Settings.BaudRate = 19200;
  // Ports are held exclusively, so a handle left over from the failed attempt would make this
  // opening fail.
  QCOMPARE(c.bus.OpenChannel(), ERR_OK);
  QCOMPARE(c.capture.Lines().last(), Opened(port, "успешно"));
}

void TestModbusChannel::openTwiceLogsOnce() {
  Channel c;
  // Cuts the folder off the path: /dev/pts/3 becomes pts/3.
  QVERIFY2(c.Start(QStringLiteral("pty")), qPrintable(c.sim.Error()));
  // A name without a path is looked for under /dev, as the system lists ports.
  const QString listed = c.sim.PtyPath().mid(int(qstrlen("/dev/")));
  c.bus.Settings.PortName = listed;
  QCOMPARE(c.bus.OpenChannel(), ERR_OK);
  // An open channel is left as it is: the call succeeds and writes no second line.
  QCOMPARE(c.bus.OpenChannel(), ERR_OK);
  QCOMPARE(c.capture.Lines(), QStringList{Opened(listed, "успешно")});
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Serial);
  QCOMPARE(c.ReadOne(), ERR_OK);
}

void TestModbusChannel::portIsHeldExclusively() {
  Channel first;
  QVERIFY2(first.Start(QStringLiteral("pty")), qPrintable(first.sim.Error()));
  QCOMPARE(first.bus.OpenChannel(), ERR_OK);
  Channel second;
  // The second channel starts no simulator of its own and borrows the first one's port. Both live
  // in one process, so the hold has to work between two handles of the same program too.
  second.bus.Settings.PortName = first.bus.Settings.PortName;
  QCOMPARE(second.bus.OpenChannel(), ERR_PORT_NOT_OPEN);
  first.bus.CloseChannel();
  QCOMPARE(second.bus.OpenChannel(), ERR_OK);
  // Closing the first channel does not end the simulator, so the port still answers its new
  // holder.
  QCOMPARE(second.ReadOne(), ERR_OK);
}

// On the serial side each close writes its line, whether or not a port was open. Closing a TCP
// channel writes none, see closeAndReconnect().
void TestModbusChannel::closeWithNoPortOpenStillLogs() {
  Channel c;
  c.bus.CloseChannel();
  c.bus.CloseChannel();
  QCOMPARE(c.capture.Lines(), QStringList({"закрытие порта", "закрытие порта"}));
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Closed);
}

void TestModbusChannel::closeWithAnUnwritableLogStillClosesThePort() {
  Channel c;
  QVERIFY2(c.Start(QStringLiteral("pty")), qPrintable(c.sim.Error()));
  // The opening writes a log line, so the day's file exists and can be removed below.
  QCOMPARE(c.bus.OpenChannel(), ERR_OK);
  // A folder where the day's log file must go: no line can be written, even by root.
  const QString logFile = c.capture.Log().FileName(QDateTime::currentDateTime());
  QVERIFY(QFile::remove(logFile) && QDir().mkpath(logFile));
  // The exception from the log reaches the caller, yet the port must be released all the same; a
  // port left open would stay blocked for later runs.
  QVERIFY_THROWS_EXCEPTION(InputOutputError, c.bus.CloseChannel());
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  // The reported kind alone would not prove that the port was released. A second channel can open
  // it only if the first has let go.
  Channel other;
  other.bus.Settings.PortName = c.bus.Settings.PortName;
  QCOMPARE(other.bus.OpenChannel(), ERR_OK);
}

void TestModbusChannel::closeFollowsTheHostSetting() {
  // After a TCP run the host is cleared for a serial one: closing then closes the serial port,
  // so that the next run opens it anew.
  Channel gateway;
  QVERIFY2(gateway.Start(QStringLiteral("tcp")), qPrintable(gateway.sim.Error()));
  // Connects by itself, so the bus has really been a TCP channel before it turns serial.
  QCOMPARE(gateway.ReadOne(), ERR_OK);
  gateway.bus.CloseChannel();
  SimProcess serial;
  QVERIFY2(serial.Start({"--generic", "--pty"}), qPrintable(serial.Error()));
  // Fills in the serial port and leaves the TCP host empty, which is what selects the serial side
  // from here on.
  serial.ApplyTo(gateway.bus.Settings);
  QVERIFY(gateway.bus.Settings.TcpHost.isEmpty());
  gateway.capture.Clear();
  QCOMPARE(gateway.ReadOne(), ERR_OK);
  gateway.bus.CloseChannel();
  // If the close before it had left the serial port open, this call would write no line and only
  // one opening would be found below.
  QCOMPARE(gateway.bus.OpenChannel(), ERR_OK);
  const QString port = serial.PtyPath();
  QCOMPARE(gateway.capture.LinesStartingWith(QStringLiteral("открытие")),
           QStringList({Opened(port, "успешно"), Opened(port, "успешно")}));
  QCOMPARE(gateway.capture.LinesStartingWith(QStringLiteral("закрытие")).size(), 1);
}

// Retries counts all attempts, the first included. The first uses the port already open, so three
// attempts make two further openings. The %1 in a text stands for the port name and is filled in
// by the test.
void TestModbusChannel::lineThatHangsUp_data() {
  QTest::addColumn<int>("retries");
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("openings");
  // The read fails while the answer is awaited; no "<<" line is written for it.
  QTest::newRow("one attempt") << 1 << ResultCode{ERR_PORT_READ}
                               << QStringLiteral("Ошибка чтения порта: %1: линия разорвана") << 0;
  // Each further attempt opens the port again first; a port that is gone stays closed, and the
  // attempt's request is not sent.
  QTest::newRow("retried") << 3 << ResultCode{ERR_PORT_NOT_OPEN}
                           << QStringLiteral("Порт не открыт: %1: ") + SystemErrorText(ENOENT) << 2;
}

void TestModbusChannel::lineThatHangsUp() {
  QFETCH(int, retries);
  QFETCH(ResultCode, expected);
  QFETCH(QString, text);
  QFETCH(int, openings);
  Channel c;
  // The rule has no times limit. On a pseudo-terminal a drop takes the device away, so the later
  // openings fail with ENOENT.
  QVERIFY2(c.Start(QStringLiteral("pty"), {"--rule", "drop"}), qPrintable(c.sim.Error()));
  const QString port = c.bus.Settings.PortName;
  c.bus.Settings.Retries = retries;
  c.bus.Settings.GlobalTimeOut = kFailingGlobalMs;
  QCOMPARE(c.bus.OpenChannel(), ERR_OK);
  // Forgets the successful opening above, so that only the openings made during the read are
  // counted.
  c.capture.Clear();
  QCOMPARE(c.ReadOne(), expected);
  QCOMPARE(c.bus.FailureText(expected), text.arg(port));
  // One request even with three attempts: the later ones fail at opening and send nothing.
  QCOMPARE(c.capture.LinesStartingWith(QStringLiteral(">>")).size(), 1);
  QVERIFY(c.capture.LinesStartingWith(QStringLiteral("<<")).isEmpty());
  QCOMPARE(c.capture.LinesStartingWith(QStringLiteral("открытие порта")),
           QStringList(openings, Opened(port, "ошибка открытия")));
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Closed);
}

void TestModbusChannel::hostMustBeDottedIPv4_data() {
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("port");
  QTest::newRow("a name") << QStringLiteral("localhost") << 0;
  QTest::newRow("three numbers") << QStringLiteral("127.0.1") << 0;
  QTest::newRow("five numbers") << QStringLiteral("127.0.0.1.1") << 0;
  QTest::newRow("number above 255") << QStringLiteral("127.0.0.256") << 0;
  QTest::newRow("hexadecimal") << QStringLiteral("0x7f.0.0.1") << 0;
  QTest::newRow("blank around") << QStringLiteral(" 127.0.0.1") << 0;
  QTest::newRow("empty part") << QStringLiteral("127..0.1") << 0;
  QTest::newRow("point at the end") << QStringLiteral("127.0.0.1.") << 0;
  QTest::newRow("four digits") << QStringLiteral("127.0.0.0001") << 0;
  QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << -1;
  // This is 65537; cut to 16 bits it would turn into port 1 instead of being refused.
  QTest::newRow("port above 65535") << QStringLiteral("127.0.0.1") << 65536 + 1;
}

void TestModbusChannel::hostMustBeDottedIPv4() {
  QFETCH(QString, host);
  QFETCH(int, port);
  Channel c;
  // The simulator really listens, so a host read too leniently would connect and the test would
  // notice.
  QVERIFY2(c.Start(QStringLiteral("tcp")), qPrintable(c.sim.Error()));
  // 0 stands for the simulator's own port, -1 for port 0, others for themselves.
  c.bus.Settings.TcpHost = host;
  if (port == -1) c.bus.Settings.TcpPort = 0;
  if (port > 0) c.bus.Settings.TcpPort = port;
  QCOMPARE(c.bus.OpenChannel(), ERR_TCP_SOCKET);
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  // The read tries to open the channel again and fails with the same code.
  QCOMPARE(c.ReadOne(), ERR_TCP_SOCKET);
  QVERIFY(c.capture.Lines().isEmpty());
}

void TestModbusChannel::refusedConnection() {
  Channel c;
  c.bus.Settings.TcpHost = QStringLiteral("127.0.0.1");
  // No simulator is started; the port was free a moment ago, so the system refuses the connection
  // at once.
  c.bus.Settings.TcpPort = FreeTcpPort();
  QCOMPARE(c.bus.OpenChannel(), ERR_TCP_SOCKET);
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Closed);
}

void TestModbusChannel::unreachableGatewayIsGivenUp() {
  // A listening gateway whose queue of waiting connections is full drops every further
  // connection request unanswered, as an unreachable one does.
  QTcpServer gateway;
  // With no backlog to speak of, the three sockets below are enough to fill the queue.
  gateway.setListenBacklogSize(0);
  QVERIFY(gateway.listen(QHostAddress::LocalHost, 0));
  // Qt would otherwise accept the waiting connections while the event loop runs and so empty the
  // queue.
  gateway.pauseAccepting();
  std::array<QTcpSocket, 3> queued;
  for (QTcpSocket& socket : queued)
    socket.connectToHost(QHostAddress::LocalHost, gateway.serverPort());
  // connectToHost() only begins a connection; the wait gives the three time to take their places
  // before the channel tries.
  QTest::qWait(200);
  Channel c;
  c.bus.Settings.TcpHost = QStringLiteral("127.0.0.1");
  c.bus.Settings.TcpPort = gateway.serverPort();
  QElapsedTimer waited;
  waited.start();
  QCOMPARE(c.bus.OpenChannel(), ERR_TCP_SOCKET);
  // Ten seconds, not the system's own connect time-out of about two minutes.
  QVERIFY2(waited.elapsed() >= 9900 && waited.elapsed() < 15000,
           qPrintable(QString::number(waited.elapsed())));
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Closed);
}

// firstAttempts is the number of ">>" lines the first read writes: one where the answer came
// before the drop, two where the drop took its place. Each rule works once, so the second read
// meets a normal gateway.
void TestModbusChannel::gatewayDropsTheConnection_data() {
  QTest::addColumn<QString>("rule");
  QTest::addColumn<int>("firstAttempts");
  // Between two transactions: the second connects again before it sends.
  QTest::newRow("after an answer") << QStringLiteral("dropafter,times=1") << 1;
  // During a transaction: the next attempt connects again and is answered.
  QTest::newRow("instead of an answer") << QStringLiteral("drop,times=1") << 2;
}

void TestModbusChannel::gatewayDropsTheConnection() {
  QFETCH(QString, rule);
  QFETCH(int, firstAttempts);
  Channel c;
  QVERIFY2(c.Start(QStringLiteral("tcp"), {"--rule", rule}), qPrintable(c.sim.Error()));
  // The row that loses its answer needs the second attempt; the other one has to manage without
  // it, which the count of requests shows.
  c.bus.Settings.Retries = 2;
  c.bus.Settings.GlobalTimeOut = kFailingGlobalMs;
  QCOMPARE(c.ReadOne(), ERR_OK);
  QCOMPARE(c.capture.LinesStartingWith(QStringLiteral(">>")).size(), firstAttempts);
  // Gives the gateway's close time to arrive, so that the next read finds the connection gone
  // before it sends and needs only one request.
  QTest::qWait(100);
  c.capture.Clear();
  c.bus.Settings.GlobalTimeOut = kPatientMs;
  QCOMPARE(c.ReadOne(), ERR_OK);
  QCOMPARE(c.capture.LinesStartingWith(QStringLiteral(">>")).size(), 1);
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Tcp);
}

void TestModbusChannel::closeAndReconnect() {
  Channel c;
  QVERIFY2(c.Start(QStringLiteral("tcp")), qPrintable(c.sim.Error()));
  QCOMPARE(c.bus.OpenChannel(), ERR_OK);
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Tcp);
  c.bus.CloseChannel();
  QCOMPARE(c.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  // A second close with nothing open does no harm, and the read after it connects anew.
  c.bus.CloseChannel();
  QCOMPARE(c.ReadOne(), ERR_OK);
  // The TCP side writes no lines of its own.
  QCOMPARE(c.capture.Lines().size(), 2);
}

void TestModbusChannel::textExchange_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<ResultCode>("expected");
  QTest::addColumn<QByteArray>("answer");
  // A complete request with its CRC for register 0x0708 of meter 1, so the simulator answers
  // although the bus sends it as plain text.
  const QByteArray request = Hex("01030708000104BC");
  for (const QString& line : {QStringLiteral("tcp"), QStringLiteral("pty")}) {
    auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(line + "/" + name));
    };
    // Unframed: whatever comes back is the text, FF bytes and all.
    row("answered") << line << QStringList{"--rule", "ff=1"} << request << ResultCode{ERR_OK}
                    << Hex("FF0103020708BBB2");
    // The simulator does not answer text that is no request, and the answer stays empty.
    row("silence") << line << QStringList() << QByteArray("AT\r\n") << ResultCode{ERR_NO_ANSWER}
                   << QByteArray();
    // At most 255 characters are kept, and more than 300 bytes overflow.
    row("overflow") << line << QStringList{"--rule", "garbage=400"} << request
                    << ResultCode{ERR_RX_OVERFLOW} << QByteArray(255, '\x55');
    // 280 bytes lie between the two limits: the exchange succeeds, but only the first 255 are
    // kept. With 400 the same 255 are kept and the code reports the overflow.
    row("long text kept to 255") << line << QStringList{"--rule", "garbage=280"} << request
                                 << ResultCode{ERR_OK} << QByteArray(255, '\x55');
  }
}

void TestModbusChannel::textExchange() {
  QFETCH(QString, line);
  QFETCH(QStringList, rules);
  QFETCH(QByteArray, text);
  QFETCH(ResultCode, expected);
  QFETCH(QByteArray, answer);
  Channel c;
  QVERIFY2(c.Start(line, rules), qPrintable(c.sim.Error()));
  QCOMPARE(c.bus.ExchangeText(text), expected);
  // Checked after failures too: an overflow still leaves the kept part readable, and silence
  // leaves nothing.
  QCOMPARE(c.bus.AnswerText(), answer);
  // The text exchange writes no frame lines; the caller logs what it sends and gets.
  QVERIFY(c.capture.LinesStartingWith(QStringLiteral(">>")).isEmpty());
  QVERIFY(c.capture.LinesStartingWith(QStringLiteral("<<")).isEmpty());
}

QTEST_GUILESS_MAIN(TestModbusChannel)
#include "tst_modbus_channel.moc"
