#include "sim/ModemFront.h"

#include "modbus/Ansi.h"

namespace orbik::sim {
namespace {

// A command line longer than this is dropped, as a modem's command buffer overflows.
constexpr qsizetype kMaxCommand = 255;

QByteArray ElementBytes(const QString& element) {
  if (element == QLatin1String("silence")) return {};
  if (element == QLatin1String("blank")) return QByteArrayLiteral("\r\n");
  return "\r\n" + ToAnsi(element) + "\r\n";
}

}  // namespace

std::optional<QStringList> ParseModemElements(const QString& text, QString* error) {
  if (text.trimmed().isEmpty()) return QStringList{};
  QStringList elements;
  for (const QString& part : text.split(',')) {
    const QString element = part.trimmed();
    if (element.isEmpty()) {
      if (error) *error = QStringLiteral("empty element in modem answers: ") + text;
      return std::nullopt;
    }
    elements << element;
  }
  return elements;
}

ModemFront::ModemFront(ModemScript script) : script_(std::move(script)) {
  step_.setInterval(script_.stepMs);
  QObject::connect(&step_, &QTimer::timeout, &step_, [this] { NextStep(); });
}

QByteArray ModemFront::FromLine(const QByteArray& bytes, LineEnd& line) {
  if (online_) return bytes;
  for (const char c : bytes) {
    // While it dials, the modem takes no commands.
    if (dialLine_) break;
    if (c == '\r' || c == '\n') {
      Command(pending_, line);
      pending_.clear();
    } else if (pending_.size() < kMaxCommand) {
      pending_ += c;
    } else {
      pending_.clear();
    }
  }
  return {};
}

QByteArray ModemFront::ToLine(const QByteArray& bytes) {
  return online_ ? bytes : QByteArray();
}

void ModemFront::Command(const QByteArray& text, LineEnd& line) {
  // Whatever precedes "AT" on the line (stray bytes of a frame sent too early) is not a command.
  const qsizetype start = text.toUpper().indexOf("AT");
  if (start < 0) return;
  const QByteArray command = text.mid(start).trimmed().toUpper();
  if (command == "AT") {
    QByteArray answer;
    for (const QString& element : script_.atAnswer) answer += ElementBytes(element);
    line.Write(answer);
    return;
  }
  // Any other command line is the dial string.
  dialLine_ = &line;
  nextElement_ = 0;
  step_.start();
}

void ModemFront::NextStep() {
  if (nextElement_ >= script_.afterDial.size()) {
    // The call has failed: the modem is back in command mode.
    step_.stop();
    dialLine_ = nullptr;
    return;
  }
  const QString& element = script_.afterDial[nextElement_++];
  dialLine_->Write(ElementBytes(element));
  if (element.startsWith(QLatin1String("CONNECT"))) {
    step_.stop();
    dialLine_ = nullptr;
    online_ = true;
  }
}

}  // namespace orbik::sim
