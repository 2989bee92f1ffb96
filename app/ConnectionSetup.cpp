#include "app/ConnectionSetup.h"

#include <QElapsedTimer>

#include "app/Messages.h"
#include "modbus/Ansi.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"

namespace orbik {
namespace {

constexpr int kMaxText = 255;  // the settings and the text exchange hold at most 255 characters

bool Contains(const QByteArray& answer, const char* word) {
  return answer.contains(word);
}

void LogAnswer(ChannelLog& log, const QByteArray& answer) {
  log.Write(QStringLiteral("<< ") + FromAnsi(TModBusdrv::TrimLineBreaks(answer)));
}

// The operator sees the failure first; the log keeps it.
void ShowAndLog(ChannelLog& log, Messages& messages, const QString& text) {
  messages.ShowError(text);
  log.Write(text);
}

}  // namespace

void PrepareChannel(TModBusdrv& bus, ChannelLog& log, const ConnectionChoice& choice) {
  ChannelSettings& settings = bus.Settings;
  if (choice.Tcp) {
    settings.TcpHost = choice.TcpHost.left(kMaxText);
    settings.TcpPort = choice.TcpPort;
    log.Write(QStringLiteral("Порт %1 по IP адресу %2").arg(choice.TcpPort).arg(choice.TcpHost));
    return;
  }
  bool isNumber = false;
  const int speed = choice.SpeedText.toInt(&isNumber, 10);
  if (!isNumber)
    throw ConversionError(
        QStringLiteral("Скорость \"%1\" не является целым числом").arg(choice.SpeedText));
  settings.TcpHost.clear();
  settings.PortName = choice.PortName.left(kMaxText);
  settings.BaudRate = speed;
  log.Write(QStringLiteral("Порт %1 скорость %2").arg(choice.PortName, choice.SpeedText));
}

bool OpenPreparedChannel(TModBusdrv& bus, ChannelLog& log, Messages& messages,
                         const ConnectionChoice& choice, bool withModem) {
  ChannelSettings& settings = bus.Settings;
  settings.AnswerPause = choice.Echo ? 250 : 50;
  if (const ResultCode code = bus.OpenChannel(); code != ERR_OK) {
    ShowAndLog(log, messages, bus.FailureText(code));
    return false;
  }
  settings.LocalTimeOut = choice.Tcp ? 3000 : 150;
  settings.GlobalTimeOut = withModem ? 5000 : 1500;
  settings.Retries = withModem ? 5 : 3;
  return true;
}

bool DialModem(TModBusdrv& bus, ChannelLog& log, Messages& messages, const QString& dialString,
               const bool& stopRequested, int connectTimeoutMs) {
  log.Write(QStringLiteral(">> AT"));
  bus.ExchangeText("AT\r\n");
  if (!bus.AnswerText().isEmpty()) LogAnswer(log, bus.AnswerText());
  if (!Contains(bus.AnswerText(), "OK")) {
    const QString text = QStringLiteral("Нет ответа от модема");
    log.Write(text);
    messages.ShowError(text);
    return false;
  }
  log.Write(QStringLiteral(">> ") + dialString);
  // A long dial string is cut so that its CR LF still fits: without them the modem never dials.
  ResultCode code = bus.ExchangeText(ToAnsi(dialString).left(kMaxText - 2) + "\r\n");
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (stopRequested) {
      log.Write(QStringLiteral("Операция прервана"));
      return false;
    }
    if (!bus.AnswerText().isEmpty())
      LogAnswer(log, bus.AnswerText());
    else if (LogPane* pane = log.Pane())
      pane->AppendToLastLine(QStringLiteral(" *"));
    if (Contains(bus.AnswerText(), "CONNECT")) return true;
    // A channel that is lost fails at once on every pass: waiting on would spin and fill the pane
    // with marks while no answer can ever come.
    if (code == ERR_PORT_READ || code == ERR_TCP_SOCKET) {
      ShowAndLog(log, messages, bus.FailureText(code));
      return false;
    }
    if (connectTimeoutMs > 0 && waited.elapsed() >= connectTimeoutMs) {
      ShowAndLog(
          log, messages,
          QStringLiteral("Модем не сообщил о соединении за %1 с").arg(connectTimeoutMs / 1000));
      return false;
    }
    code = bus.ReceiveText();
  }
}

}  // namespace orbik
