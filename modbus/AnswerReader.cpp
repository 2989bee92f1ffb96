#include "modbus/AnswerReader.h"

#include <algorithm>
#include <utility>

#include "modbus/InputWait.h"
#include "modbus/ModbusRequest.h"

namespace orbik {
namespace {

constexpr int kMaxAnswer = 300;       // more bytes than this without the end of an answer
constexpr int kUnknownLength = 1000;  // the number of bytes expected before the third byte

}  // namespace

AnswerReader::AnswerReader(Waits& waits, ChannelLog& log, const ChannelSettings& settings)
    : waits_(waits), log_(log), settings_(settings) {}

AnswerReader::Collected AnswerReader::Collect(Line& line, const ModbusRequest& request,
                                              qint64 firstByteDeadlineMs, int echoLeft,
                                              bool logSilence) {
  Collected result;
  length_ = 0;
  int expected = kUnknownLength;
  qint64 deadline = firstByteDeadlineMs;
  InputWait input(line, waits_);
  // Events are handled in every wait, and when the answer is complete unless a wait has just
  // handled them. Bytes that came together are stored without a dispatch between them: each
  // dispatch looks at every event source again, and the longest answer is stored in microseconds.
  bool afterWait = false;
  // The deadline is looked at only when nothing is waiting: a wait that ran late (a dialog the
  // operator opened meanwhile) still takes the bytes that came during it.
  for (;;) {
    std::uint8_t byte = 0;
    const Line::ReadResult status = line.ReadByte(byte);
    if (status == Line::ReadResult::Lost) {
      result.lost = true;
      break;
    }
    if (status == Line::ReadResult::Nothing) {
      const InputWait::Outcome outcome = input.OnNothing(waits_.NowMs(), deadline);
      if (outcome == InputWait::Outcome::GiveUp) break;
      if (outcome == InputWait::Outcome::Waited) afterWait = true;
      continue;
    }
    input.OnByte();
    const bool rightAfterWait = std::exchange(afterWait, false);
    if (echoLeft > 0) {
      // The meter's answer time starts after the last byte of the request's echo.
      --echoLeft;
      deadline =
          waits_.NowMs() + (echoLeft == 0 ? settings_.GlobalTimeOut : settings_.LocalTimeOut);
      continue;
    }
    if (length_ == 0 && byte == 0xFF) {
      deadline = waits_.NowMs() + settings_.LocalTimeOut;
      continue;
    }
    frame_[length_] = byte;
    --expected;
    if (length_ == 2) {
      const std::uint8_t function = frame_[1];
      if (function == 3 || function == 4)
        expected = byte + 2;
      else if (function == 16)
        expected = 5;
      else if (function >= 0x83 && function <= 0x90)
        expected = 2;
    }
    ++length_;
    result.stored = length_;
    if (expected == 0) {
      // Complete: no waiting for a final gap.
      if (!rightAfterWait) waits_.Dispatch();
      break;
    }
    if (length_ > kMaxAnswer) {
      result.code = ERR_RX_OVERFLOW;
      return result;
    }
    deadline = waits_.NowMs() + settings_.LocalTimeOut;
  }
  if (result.lost) {
    // The line failed before the answer was complete: its owner says why.
    if (settings_.ShowLog > 0 && length_ > 0) log_.Write(FrameText("<< ", frame_.data(), length_));
    return result;
  }
  if (settings_.ShowLog > 0 && (length_ > 0 || logSilence))
    log_.Write(length_ == 0 ? QStringLiteral("<< нет ответа")
                            : FrameText("<< ", frame_.data(), length_));
  result.code = Judge(request);
  return result;
}

ResultCode AnswerReader::Judge(const ModbusRequest& request) {
  const int n = length_;
  if (n < 5) return ERR_NO_ANSWER;
  const std::uint16_t crc = Crc16(frame_.data(), n - 2);
  if (frame_[n - 1] != (crc >> 8) || frame_[n - 2] != (crc & 0xFF)) return ERR_CRC;
  // An answer of another meter, or to another function, is not this request's, a refusal no
  // more than a value: the meter asked may still answer the next attempt.
  if (!request.FromMeterAsked(frame_.data(), n)) return ERR_BAD_ANSWER;
  if (n == 5 && (frame_[1] & 0x80) != 0) return RefusalCode(frame_[2]);
  // The meter asked, but not with what was asked: an answer to an earlier request that came late,
  // or one spoiled so that its CRC still matches.
  if (!request.Fits(frame_.data(), n)) return ERR_BAD_ANSWER;
  waits_.Pause(std::max(0, settings_.AnswerPause));
  return ERR_OK;
}

}  // namespace orbik
