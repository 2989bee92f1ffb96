// Collects one answer frame from the line byte by byte: the answer time-out for its first byte,
// the gap time-out between bytes, the echo of the request and leading FF bytes skipped; then
// judges it against the request.
#pragma once

#include <array>
#include <cstdint>

#include "modbus/ChannelLog.h"
#include "modbus/ChannelSettings.h"
#include "modbus/Common_Def.h"

namespace orbik {

class Line;
class ModbusRequest;
class Waits;

class AnswerReader {
 public:
  struct Collected {
    ResultCode code = ERR_NO_ANSWER;  // not yet known when the line was lost
    int stored = 0;                   // bytes of the answer, echo and leading FF not counted
    bool lost = false;                // the line was lost while the answer was awaited
  };

  AnswerReader(Waits& waits, ChannelLog& log, const ChannelSettings& settings);

  // The first byte by `firstByteDeadlineMs`, after `echoLeft` echoed bytes; "<< нет ответа" is
  // logged for silence only when `logSilence`.
  Collected Collect(Line& line, const ModbusRequest& request, qint64 firstByteDeadlineMs,
                    int echoLeft, bool logSilence);

  // The last answer collected, CRC included.
  const std::uint8_t* Frame() const { return frame_.data(); }
  int Length() const { return length_; }

 private:
  ResultCode Judge(const ModbusRequest& request);

  Waits& waits_;
  ChannelLog& log_;
  const ChannelSettings& settings_;
  std::array<std::uint8_t, 301> frame_{};  // 300 bytes and one that shows the overflow
  int length_ = 0;
};

}  // namespace orbik
