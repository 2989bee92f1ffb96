// The meters on one simulated line: a request frame in, the reply that the line carries out,
// with the misbehaviour rules applied.
#pragma once

#include <QByteArray>
#include <memory>

#include "sim/MeterModel.h"
#include "sim/Misbehaviour.h"

namespace orbik::sim {

struct Reply {
  QByteArray echo;      // on a line that echoes: the request, at once
  QByteArray answer;    // after `delayMs`; empty when the meter stays silent
  int delayMs = 0;      // beyond the meter's usual reaction time
  bool drop = false;    // the line is dropped once the echo, and any answer, is out...
  int dropDelayMs = 0;  // ...and this long after that
};

class MeterLine {
 public:
  MeterLine(std::unique_ptr<MeterModel> model, RuleSet rules);

  // `frame`: one request as it came from the line, CRC included. A frame with a wrong CRC
  // gets no answer, as on a real line.
  Reply Answer(const QByteArray& frame);

  // A frame with its CRC appended, low byte first.
  static QByteArray WithCrc(QByteArray frame);

 private:
  std::unique_ptr<MeterModel> model_;
  RuleSet rules_;
};

}  // namespace orbik::sim
