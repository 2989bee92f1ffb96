#include "modbus/Exchange.h"

#include <algorithm>
#include <utility>

#include "modbus/ModbusRequest.h"
#include "modbus/Waits.h"

namespace orbik {
namespace {

constexpr int kPauseBeforeSendMs = 100;
// An answer that has not come within the answer time-out may still come late, up to this many
// times the time-out after its request; until then it is the answer to that request.
constexpr int kLateAnswerFactor = 2;

}  // namespace

Exchange::Exchange(TransportChannel& channel, AnswerReader& reader, Waits& waits, ChannelLog& log,
                   const ChannelSettings& settings)
    : channel_(channel), reader_(reader), waits_(waits), log_(log), settings_(settings) {
  channel_.onEvent = [this](TransportChannel::Event event) { OnChannel(event); };
}

void Exchange::OnChannel(TransportChannel::Event event) {
  if (event == TransportChannel::Event::Lost && owed_.count > 0) ++interrupted_;
  // Nothing is owed on a line that has just been opened or has gone; the request about to be sent
  // on it stays the one its answers belong to.
  owed_.count = 0;
}

ResultCode Exchange::Run(const ModbusRequest& request) {
  // A gateway address that is no address fails at once: no attempt can change it.
  if (!channel_.Addressable()) return channel_.Open(0);
  if (owed_.count > 0) {
    if (request.Frame() == owed_.request && TakeOwedAnswer(request)) return ERR_OK;
    // Another meter's answer carries another address, and is not taken for the new request's.
    if (request.Frame()[0] == owed_.request[0]) SettleOwedAnswers(request);
    owed_ = {};
  }
  owed_ = {request.Frame(), 0, 0};

  ResultCode result = ERR_NO_ANSWER;
  bool mayHaveBeenCarriedOut = false;  // by an attempt whose answer was not taken
  const int attempts = std::max(1, settings_.Retries);
  for (int attempt = 0; attempt < attempts && !waits_.StopAsked(); ++attempt) {
    const qint64 attemptEnd = waits_.NowMs() + kPauseBeforeSendMs + settings_.GlobalTimeOut;
    bool listened = false;
    if (attempt > 0 && owed_.count > 0 &&
        channel_.CurrentKind() != TransportChannel::Kind::Closed) {
      // An answer to an earlier attempt that comes in the pause before the next one is that
      // attempt's: it is taken, and the request is not sent again. Bytes that come after the
      // pause are not drained: they are the start of that answer, and the next attempt takes it.
      const AnswerReader::Collected late =
          reader_.Collect(channel_.line(), request, waits_.NowMs() + kPauseBeforeSendMs, 0, false);
      const ResultCode lateCode = late.lost ? channel_.Lost() : late.code;
      if (late.stored > 0) {
        AnswerArrived();
        result = lateCode;
        if (result == ERR_OK) break;
      }
      listened = late.stored == 0 && !late.lost;
    }
    if (const ResultCode code =
            listened ? ERR_OK : channel_.ReadyToSend(settings_.GlobalTimeOut, kPauseBeforeSendMs);
        code != ERR_OK) {
      // A gateway that is back within the attempts loses nothing: the attempt waits its time.
      result = code;
      while (waits_.NowMs() < attemptEnd && !waits_.StopAsked())
        waits_.WaitUntil(attemptEnd, nullptr);
      continue;
    }
    if (settings_.ShowLog > 0) log_.Write(FrameText(">> ", request.Bytes(), request.Size()));
    if (std::exchange(mayHaveBeenCarriedOut, false)) ++repeated_;
    if (const ResultCode code = channel_.Send(request.Bytes(), request.Size()); code != ERR_OK) {
      channel_.LineLost();
      result = code;
      mayHaveBeenCarriedOut = true;
      continue;
    }
    ++owed_.count;
    const qint64 sentMs = waits_.NowMs();
    owed_.untilMs = sentMs + kLateAnswerFactor * settings_.GlobalTimeOut;
    const AnswerReader::Collected answer =
        reader_.Collect(channel_.line(), request, sentMs + settings_.GlobalTimeOut,
                        settings_.EchoMode ? request.Size() : 0, true);
    result = answer.lost ? channel_.Lost() : answer.code;
    if (answer.stored > 0) AnswerArrived();
    if (result == ERR_OK) break;
    // A refusal of the meter asked is the one answer that says it did nothing.
    mayHaveBeenCarriedOut = answer.lost || !IsRefusal(result) ||
                            !request.FromMeterAsked(reader_.Frame(), reader_.Length());
  }
  // A meter that said nothing to any attempt may still answer the last one late: until the owed
  // time has passed that answer is the last request's.
  return result;
}

void Exchange::AnswerArrived() {
  if (owed_.count > 0) --owed_.count;
}

bool Exchange::TakeOwedAnswer(const ModbusRequest& request) {
  const AnswerReader::Collected answer =
      reader_.Collect(channel_.line(), request, owed_.untilMs, 0, false);
  if (answer.lost) {
    channel_.Lost();
    return false;
  }
  if (answer.stored == 0) {
    owed_ = {};
    return false;
  }
  AnswerArrived();
  return answer.code == ERR_OK;
}

void Exchange::SettleOwedAnswers(const ModbusRequest& request) {
  while (owed_.count > 0 && channel_.CurrentKind() != TransportChannel::Kind::Closed) {
    const AnswerReader::Collected answer =
        reader_.Collect(channel_.line(), request, owed_.untilMs, 0, false);
    if (answer.lost) channel_.Lost();
    if (answer.stored == 0) break;
    AnswerArrived();
  }
  owed_ = {};
}

}  // namespace orbik
