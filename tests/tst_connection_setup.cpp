// Connection set-up against the simulator over loopback TCP and a pseudo-terminal: the port line,
// the run's fixed values after the opening, a speed that is no number, an opening that fails, and
// modem dialling through the simulator's AT modem up to a Modbus read over the connection.
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>
#include <cerrno>

#include "app/ConnectionSetup.h"
#include "modbus/Ansi.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/SimProcess.h"

using namespace orbik;

namespace {

const QString kNoModem = QStringLiteral("Нет ответа от модема");
const QString kStopped = QStringLiteral("Операция прервана");
const QString kDial = QStringLiteral("ATD1");
// The modem's answers to the dial string that should come at once.
const QString kQuickStepMs = QStringLiteral("100");
// Ends a dialling that a fault would keep waiting, long after it should have ended by itself.
constexpr int kGiveUpMs = 20000;

// Settings as the INI file might have left them, none equal to a value the set-up writes.
void Preset(ChannelSettings& settings) {
  settings.TcpHost = QStringLiteral("10.0.0.1");
  settings.TcpPort = 4001;
  settings.PortName = QStringLiteral("COM7");
  settings.BaudRate = 4800;
  settings.AnswerPause = 77;
  settings.LocalTimeOut = 77;
  settings.GlobalTimeOut = 777;
  settings.Retries = 7;
  settings.EchoMode = false;
  settings.ShowLog = 0;
}

int MarkCount(const QString& line) {
  return static_cast<int>(line.count(QStringLiteral(" *")));
}

// One channel set up as a run sets it up: the log with its pane, the transport, the operator's
// box, the simulator and the window's connection settings pointing at it.
class Setup {
 public:
  Setup() : bus(capture.Log()) {
    Preset(bus.Settings);
    choice.SpeedText = QStringLiteral("19200");
    choice.DialString = kDial;
    giveUp_.setSingleShot(true);
    QObject::connect(&giveUp_, &QTimer::timeout, [this] { stop = true; });
    giveUp_.start(kGiveUpMs);
  }

  // `line` is "tcp" or "pty"; the meters answer every register with its own number.
  bool Start(const QString& line, QStringList arguments = {}) {
    arguments << QStringLiteral("--generic");
    if (line == QLatin1String("tcp"))
      arguments << QStringLiteral("--tcp") << QStringLiteral("0");
    else
      arguments << QStringLiteral("--pty");
    if (!sim.Start(arguments)) return false;
    choice.Tcp = sim.IsTcp();
    choice.TcpHost = QStringLiteral("127.0.0.1");
    choice.TcpPort = sim.TcpPort();
    choice.PortName = sim.PtyPath();
    return true;
  }

  bool StartModem(const QString& line, const QString& afterDial, QStringList more = {}) {
    more << QStringLiteral("--modem") << afterDial;
    return Start(line, more);
  }

  // The run's steps before the modem.
  bool Open(bool withModem) {
    PrepareChannel(bus, capture.Log(), choice);
    return OpenPreparedChannel(bus, capture.Log(), messages, choice, withModem);
  }

  bool Dial() { return DialModem(bus, capture.Log(), messages, choice.DialString, stop); }

  // The pane's lines without the marks of answerless passes: what the log file holds.
  QStringList LinesWithoutMarks() const {
    QStringList lines = capture.Lines();
    for (QString& line : lines) line.remove(QStringLiteral(" *"));
    return lines;
  }

  // The day's log file, each line without its time prefix.
  QStringList FileLines() {
    QFile file(capture.Log().FileName(QDateTime::currentDateTime()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = FromAnsi(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    static const QRegularExpression prefix(QStringLiteral("^\\d\\d\\D\\d\\d\\D\\d\\d\\.\\d{3}: "));
    for (QString& line : lines) line.remove(prefix);
    return lines;
  }

  LogCapture capture;
  TModBusdrv bus;
  RecordedMessages messages;
  SimProcess sim;
  ConnectionChoice choice;
  bool stop = false;

 private:
  QTimer giveUp_;
};

void AddLineColumn() {
  QTest::addColumn<QString>("line");
}

void AddLineRows() {
  AddLineColumn();
  QTest::newRow("tcp") << QStringLiteral("tcp");
  QTest::newRow("pty") << QStringLiteral("pty");
}

}  // namespace

class TestConnectionSetup : public QObject {
  Q_OBJECT

 private slots:
  void portLine_data() { AddLineRows(); }
  void portLine();
  void fixedValuesAfterOpening_data();
  void fixedValuesAfterOpening();
  void speedThatIsNoWholeNumber_data();
  void speedThatIsNoWholeNumber();
  void failedOpening_data();
  void failedOpening();
  void modemAnswerToAt_data();
  void modemAnswerToAt();
  void modemReportsAreLoggedUntilConnect_data() { AddLineRows(); }
  void modemReportsAreLoggedUntilConnect();
  void busyWaitsUntilStopRequest_data() { AddLineRows(); }
  void busyWaitsUntilStopRequest();
  void waitForConnectWithATimeOut();
  void connectedModemCarriesModbus_data() { AddLineRows(); }
  void connectedModemCarriesModbus();
  void longDialStringStillEndsTheCommand();
  void portThatFailsWhileWaitingEndsDialling();
};

void TestConnectionSetup::portLine() {
  QFETCH(QString, line);
  Setup setup;
  QVERIFY2(setup.Start(line), qPrintable(setup.sim.Error()));
  QVERIFY(setup.Open(false));
  const ChannelSettings& settings = setup.bus.Settings;
  if (line == QLatin1String("tcp")) {
    QCOMPARE(
        setup.capture.Lines(),
        QStringList{QStringLiteral("Порт %1 по IP адресу 127.0.0.1").arg(setup.sim.TcpPort())});
    QCOMPARE(settings.TcpHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.TcpPort, setup.sim.TcpPort());
    // The serial settings stay as they were, for the next run without "TCP".
    QCOMPARE(settings.PortName, QStringLiteral("COM7"));
    QCOMPARE(settings.BaudRate, 4800);
    QCOMPARE(setup.bus.Kind(), TModBusdrv::ChannelKind::Tcp);
  } else {
    const QString path = setup.sim.PtyPath();
    QCOMPARE(setup.capture.Lines(),
             (QStringList{QStringLiteral("Порт %1 скорость 19200").arg(path),
                          QStringLiteral("открытие порта %1 --> успешно").arg(path)}));
    QVERIFY(settings.TcpHost.isEmpty());
    QCOMPARE(settings.PortName, path);
    QCOMPARE(settings.BaudRate, 19200);
    QCOMPARE(settings.TcpPort, 4001);
    QCOMPARE(setup.bus.Kind(), TModBusdrv::ChannelKind::Serial);
  }
  QVERIFY(setup.messages.errors.isEmpty());
}

void TestConnectionSetup::fixedValuesAfterOpening_data() {
  AddLineColumn();
  QTest::addColumn<bool>("echo");
  QTest::addColumn<bool>("modem");
  QTest::addColumn<int>("answerPause");
  QTest::addColumn<int>("localTimeOut");
  QTest::addColumn<int>("globalTimeOut");
  QTest::addColumn<int>("retries");
  for (const bool tcp : {false, true})
    for (const bool echo : {false, true})
      for (const bool modem : {false, true})
        QTest::addRow("%s%s%s", tcp ? "TCP" : "serial", echo ? ", M-Bus" : "",
                      modem ? ", modem" : "")
            << QString::fromLatin1(tcp ? "tcp" : "pty") << echo << modem << (echo ? 250 : 50)
            << (tcp ? 3000 : 150) << (modem ? 5000 : 1500) << (modem ? 5 : 3);
}

void TestConnectionSetup::fixedValuesAfterOpening() {
  QFETCH(QString, line);
  QFETCH(bool, echo);
  QFETCH(bool, modem);
  Setup setup;
  QVERIFY2(setup.Start(line), qPrintable(setup.sim.Error()));
  setup.choice.Echo = echo;
  setup.choice.Modem = modem;
  QVERIFY(setup.Open(modem));
  const ChannelSettings& settings = setup.bus.Settings;
  QTEST(settings.AnswerPause, "answerPause");
  QTEST(settings.LocalTimeOut, "localTimeOut");
  QTEST(settings.GlobalTimeOut, "globalTimeOut");
  QTEST(settings.Retries, "retries");
  // The echo mode follows the window at all times and the frame log is the run's: not touched.
  QCOMPARE(settings.EchoMode, false);
  QCOMPARE(settings.ShowLog, 0);
}

void TestConnectionSetup::speedThatIsNoWholeNumber_data() {
  QTest::addColumn<QString>("speed");
  QTest::newRow("empty") << QString();
  QTest::newRow("letters for zeros") << QStringLiteral("96OO");
  QTest::newRow("fraction") << QStringLiteral("9600.5");
  QTest::newRow("inner blank") << QStringLiteral("9 600");
  QTest::newRow("hexadecimal") << QStringLiteral("0x2580");
  QTest::newRow("too large") << QStringLiteral("99999999999");
}

void TestConnectionSetup::speedThatIsNoWholeNumber() {
  QFETCH(QString, speed);
  Setup setup;
  // A port that would open: only the speed keeps it shut.
  QVERIFY2(setup.Start(QStringLiteral("pty")), qPrintable(setup.sim.Error()));
  setup.choice.SpeedText = speed;
  try {
    setup.Open(false);
    QFAIL("the speed was taken as a number");
  } catch (const ConversionError& error) {
    QVERIFY2(error.Message().contains('"' + speed + '"'), qPrintable(error.Message()));
  }
  QVERIFY(setup.capture.Lines().isEmpty());
  QCOMPARE(setup.bus.Kind(), TModBusdrv::ChannelKind::Closed);
  QCOMPARE(setup.bus.Settings.PortName, QStringLiteral("COM7"));
  QCOMPARE(setup.bus.Settings.TcpHost, QStringLiteral("10.0.0.1"));
}

void TestConnectionSetup::failedOpening_data() {
  QTest::addColumn<bool>("tcp");
  QTest::addColumn<QString>("port");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("channelLines");
  // The operator learns which channel failed, and the system's reason.
  const QString missing = QStringLiteral("/nonexistent/ttyS9");
  QTest::newRow("serial port that does not exist")
      << false << missing
      << QStringLiteral("Порт не открыт: %1: %2").arg(missing, SystemErrorText(ENOENT))
      << QStringList{QStringLiteral("Порт %1 скорость 19200").arg(missing),
                     QStringLiteral("открытие порта %1 --> ошибка открытия").arg(missing)};
  QTcpServer closed;
  QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
  const QString port = QString::number(closed.serverPort());
  closed.close();
  QTest::newRow("TCP port nobody listens on")
      << true << port
      << QStringLiteral("нет соединения с 127.0.0.1:%1: соединение отклонено").arg(port)
      << QStringList{QStringLiteral("Порт %1 по IP адресу 127.0.0.1").arg(port)};
}

void TestConnectionSetup::failedOpening() {
  QFETCH(bool, tcp);
  QFETCH(QString, port);
  QFETCH(QString, text);
  QFETCH(QStringList, channelLines);
  Setup setup;
  setup.choice.Tcp = tcp;
  setup.choice.TcpHost = QStringLiteral("127.0.0.1");
  setup.choice.TcpPort = port.toInt();
  setup.choice.PortName = port;
  QVERIFY(!setup.Open(true));
  QCOMPARE(setup.messages.errors, QStringList{text});
  QCOMPARE(setup.capture.Lines(), channelLines + QStringList{text});
  // The run's values are fixed only after a good opening.
  QCOMPARE(setup.bus.Settings.LocalTimeOut, 77);
  QCOMPARE(setup.bus.Settings.GlobalTimeOut, 777);
  QCOMPARE(setup.bus.Settings.Retries, 7);
}

void TestConnectionSetup::modemAnswerToAt_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("atAnswer");
  QTest::addColumn<QStringList>("lines");
  const QStringList connected = {">> AT", "<< OK", ">> " + kDial, "<< CONNECT 9600"};
  struct Row {
    const char* name;
    QString answer;
    QStringList lines;
  };
  const Row rows[] = {
      {"OK", "OK", connected},
      {"an empty line before OK", "blank,OK", connected},
      {"silence", "silence", {">> AT", kNoModem}},
      {"an error report", "ERROR", {">> AT", "<< ERROR", kNoModem}},
  };
  for (const char* line : {"tcp", "pty"})
    for (const Row& row : rows)
      QTest::addRow("%s, %s", line, row.name)
          << QString::fromLatin1(line) << row.answer << row.lines;
}

void TestConnectionSetup::modemAnswerToAt() {
  QFETCH(QString, line);
  QFETCH(QString, atAnswer);
  QFETCH(QStringList, lines);
  Setup setup;
  QVERIFY2(setup.StartModem(line, QStringLiteral("CONNECT 9600"),
                            {"--modem-at", atAnswer, "--modem-step-ms", kQuickStepMs}),
           qPrintable(setup.sim.Error()));
  QVERIFY(setup.Open(true));
  setup.capture.Clear();
  const bool connected = setup.Dial();
  QCOMPARE(setup.LinesWithoutMarks(), lines);
  QCOMPARE(connected, lines.last() != kNoModem);
  QCOMPARE(setup.messages.errors, connected ? QStringList{} : QStringList{kNoModem});
}

void TestConnectionSetup::modemReportsAreLoggedUntilConnect() {
  QFETCH(QString, line);
  Setup setup;
  // The steps are longer than the text exchange's wait for a first byte: the silence shows.
  QVERIFY2(setup.StartModem(line, QStringLiteral("silence,ERROR,BUSY,CONNECT 9600"),
                            {"--modem-step-ms", "400"}),
           qPrintable(setup.sim.Error()));
  QVERIFY(setup.Open(true));
  setup.capture.Clear();
  QVERIFY(setup.Dial());
  QCOMPARE(setup.LinesWithoutMarks(), (QStringList{">> AT", "<< OK", ">> " + kDial, "<< ERROR",
                                                   "<< BUSY", "<< CONNECT 9600"}));
  QVERIFY2(MarkCount(setup.capture.Lines()[2]) >= 1, qPrintable(setup.capture.Lines()[2]));
  QVERIFY(setup.messages.errors.isEmpty());
}

void TestConnectionSetup::busyWaitsUntilStopRequest() {
  QFETCH(QString, line);
  Setup setup;
  QVERIFY2(setup.StartModem(line, QStringLiteral("BUSY"), {"--modem-step-ms", kQuickStepMs}),
           qPrintable(setup.sim.Error()));
  QVERIFY(setup.Open(true));
  setup.capture.Clear();
  // The operator's press arrives while the dialling waits and dispatches events.
  QTimer press;
  press.setSingleShot(true);
  QObject::connect(&press, &QTimer::timeout, [&setup] { setup.stop = true; });
  press.start(2000);
  QElapsedTimer elapsed;
  elapsed.start();
  QVERIFY(!setup.Dial());
  const QStringList pane = setup.capture.Lines();
  QCOMPARE(setup.LinesWithoutMarks(),
           (QStringList{">> AT", "<< OK", ">> " + kDial, "<< BUSY", kStopped}));
  // One mark for every answerless pass of about half a second, on the pane's last line.
  const int marks = MarkCount(pane[2]) + MarkCount(pane[3]);
  QVERIFY2(marks >= 1 && marks <= elapsed.elapsed() / 250 + 1, qPrintable(pane.join('|')));
  QVERIFY(pane[3].endsWith(QLatin1String(" *")));
  QVERIFY(setup.messages.errors.isEmpty());
  // The marks are the pane's alone.
  const QStringList file = setup.FileLines();
  QVERIFY(file.size() >= 5);
  QCOMPARE(file.mid(file.size() - 5),
           (QStringList{">> AT", "<< OK", ">> " + kDial, "<< BUSY", kStopped}));
}

void TestConnectionSetup::waitForConnectWithATimeOut() {
  // A run that nobody watches ends the wait for "CONNECT" after its time-out.
  Setup setup;
  QVERIFY2(setup.StartModem(QStringLiteral("tcp"), QStringLiteral("BUSY"),
                            {"--modem-step-ms", kQuickStepMs}),
           qPrintable(setup.sim.Error()));
  QVERIFY(setup.Open(true));
  setup.capture.Clear();
  QElapsedTimer elapsed;
  elapsed.start();
  QVERIFY(!DialModem(setup.bus, setup.capture.Log(), setup.messages, setup.choice.DialString,
                     setup.stop, 2000));
  QVERIFY(elapsed.elapsed() >= 2000);
  const QString text = QStringLiteral("Модем не сообщил о соединении за 2 с");
  QCOMPARE(setup.messages.errors, QStringList{text});
  QCOMPARE(setup.LinesWithoutMarks().last(), text);
}

void TestConnectionSetup::connectedModemCarriesModbus() {
  QFETCH(QString, line);
  Setup setup;
  QVERIFY2(
      setup.StartModem(line, QStringLiteral("CONNECT 9600"), {"--modem-step-ms", kQuickStepMs}),
      qPrintable(setup.sim.Error()));
  setup.choice.Modem = true;
  QVERIFY(setup.Open(true));
  std::uint16_t count = 2;
  QByteArray data;
  // Before the call the modem takes the frame for a command line and the meters hear nothing.
  ChannelSettings& settings = setup.bus.Settings;
  settings.Retries = 1;
  settings.GlobalTimeOut = 400;
  QCOMPARE(setup.bus.ReadHoldingRegisters(1, 100, count, data), ERR_NO_ANSWER);
  settings.Retries = 5;
  settings.GlobalTimeOut = 5000;
  QVERIFY(setup.Dial());
  QCOMPARE(setup.bus.ReadHoldingRegisters(1, 100, count, data), ERR_OK);
  QCOMPARE(count, std::uint16_t{4});
  QCOMPARE(data, QByteArray::fromHex("00640065"));
  QCOMPARE(setup.bus.Kind(), line == QLatin1String("tcp") ? TModBusdrv::ChannelKind::Tcp
                                                          : TModBusdrv::ChannelKind::Serial);
}

void TestConnectionSetup::longDialStringStillEndsTheCommand() {
  Setup setup;
  QVERIFY2(setup.StartModem(QStringLiteral("tcp"), QStringLiteral("CONNECT 9600"),
                            {"--modem-step-ms", kQuickStepMs}),
           qPrintable(setup.sim.Error()));
  QVERIFY(setup.Open(true));
  setup.choice.DialString = QStringLiteral("ATD") + QString(300, '1');
  QVERIFY(setup.Dial());
  QVERIFY(setup.capture.Lines().contains(">> " + setup.choice.DialString));
}

void TestConnectionSetup::portThatFailsWhileWaitingEndsDialling() {
  Setup setup;
  QVERIFY2(setup.StartModem(QStringLiteral("pty"), QStringLiteral("BUSY"),
                            {"--modem-step-ms", kQuickStepMs}),
           qPrintable(setup.sim.Error()));
  QVERIFY(setup.Open(true));
  setup.capture.Clear();
  // The line goes away under the waiting dialling, as a pulled USB adapter does.
  QTimer unplug;
  unplug.setSingleShot(true);
  QObject::connect(&unplug, &QTimer::timeout, [&setup] { setup.sim.Stop(); });
  unplug.start(1200);
  QElapsedTimer elapsed;
  elapsed.start();
  QVERIFY(!setup.Dial());
  const QString failure =
      QStringLiteral("Ошибка чтения порта: %1: линия разорвана").arg(setup.choice.PortName);
  QCOMPARE(setup.messages.errors, QStringList{failure});
  QCOMPARE(setup.LinesWithoutMarks(),
           (QStringList{">> AT", "<< OK", ">> " + kDial, "<< BUSY", failure}));
  const int marks = MarkCount(setup.capture.Lines()[3]);
  QVERIFY2(marks <= elapsed.elapsed() / 250 + 2, qPrintable(setup.capture.Lines()[3]));
}

QTEST_GUILESS_MAIN(TestConnectionSetup)
#include "tst_connection_setup.moc"
