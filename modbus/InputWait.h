// What a reader of the line does when the line has nothing for it: before the deadline it waits
// for input; after it, the line takes in what the system holds, once, before the reader gives up.
// A stop that is asked ends the reading at once.
#pragma once

#include <utility>

#include "modbus/Line.h"
#include "modbus/Waits.h"

namespace orbik {

class InputWait {
 public:
  enum class Outcome { Waited, LookedAgain, GiveUp };

  InputWait(Line& line, Waits& waits) : line_(line), waits_(waits) {}

  Outcome OnNothing(qint64 now, qint64 deadline) {
    if (waits_.StopAsked()) return Outcome::GiveUp;
    if (now < deadline) {
      waits_.WaitUntil(deadline, &line_);
      return Outcome::Waited;
    }
    if (std::exchange(lookedAgain_, true)) return Outcome::GiveUp;
    line_.TakeInWaiting();
    return Outcome::LookedAgain;
  }
  void OnByte() { lookedAgain_ = false; }

 private:
  Line& line_;
  Waits& waits_;
  bool lookedAgain_ = false;  // since the deadline passed
};

}  // namespace orbik
