#include "modbus/ModemText.h"

#include "modbus/InputWait.h"
#include "modbus/TransportChannel.h"

namespace orbik {
namespace {

constexpr int kMaxText = 255;    // the text exchange's limit, each way
constexpr int kMaxAnswer = 300;  // more bytes than this: overflow
constexpr int kTextFirstByteMs = 500;
constexpr int kTextGapMs = 50;

}  // namespace

ResultCode ModemText::Exchange(const QByteArray& text) {
  // An exchange that fails before it receives must not leave the previous answer to be read as
  // this one's (a stale "OK" would pass for the modem's).
  answer_.clear();
  if (const ResultCode code = channel_.Open(); code != ERR_OK) return code;
  const QByteArray sent = text.left(kMaxText);
  channel_.DrainInput();
  if (channel_.CurrentKind() == TransportChannel::Kind::Closed) return channel_.Lost();
  if (const ResultCode code = channel_.Send(reinterpret_cast<const std::uint8_t*>(sent.constData()),
                                            static_cast<int>(sent.size()));
      code != ERR_OK)
    return code;
  return Receive();
}

ResultCode ModemText::Receive() {
  Line& line = channel_.line();
  answer_.clear();
  int received = 0;
  qint64 deadline = waits_.NowMs() + kTextFirstByteMs;
  InputWait input(line, waits_);
  for (;;) {
    waits_.Dispatch();
    std::uint8_t byte = 0;
    const Line::ReadResult status = line.ReadByte(byte);
    if (status == Line::ReadResult::Lost) return channel_.Lost();
    if (status == Line::ReadResult::Nothing) {
      if (input.OnNothing(waits_.NowMs(), deadline) == InputWait::Outcome::GiveUp) break;
      continue;
    }
    input.OnByte();
    if (answer_.size() < kMaxText) answer_.append(static_cast<char>(byte));
    if (++received > kMaxAnswer) return ERR_RX_OVERFLOW;
    waits_.Dispatch();
    deadline = waits_.NowMs() + kTextGapMs;
  }
  return received == 0 ? ERR_NO_ANSWER : ERR_OK;
}

QByteArray ModemText::TrimLineBreaks(const QByteArray& text) {
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBreak(text[begin])) ++begin;
  while (end > begin && isBreak(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace orbik
