// One simulated line while it is in use (a TCP connection, or the pseudo-terminal): bytes from
// the line pass the front, are cut into requests, and the meters' replies go back at the line's
// speed after the request's own wire time and the meters' reaction.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "sim/LineEnd.h"
#include "sim/MeterLine.h"
#include "sim/PacedLine.h"
#include "sim/RequestFramer.h"

namespace orbik::sim {

struct LineTiming {
  int baud = 0;        // 0: no pacing
  int reactionMs = 0;  // the meters' time between a request and the answer
  bool verbose = false;
  QString traceName;  // begins each trace line of this line, to tell lines apart
};

class LineSession : public QObject {
  Q_OBJECT

 public:
  LineSession(MeterLine& meters, std::unique_ptr<LineFront> front, LineEnd& line,
              const LineTiming& timing, QObject* parent = nullptr);

  void FromLine(const QByteArray& bytes);

 private:
  void HandleFrame(const QByteArray& frame);
  void EndPendingFrame();

  MeterLine& meters_;
  std::unique_ptr<LineFront> front_;
  LineTiming timing_;
  PacedLine out_;
  RequestFramer framer_;
  QTimer gap_;                // a quiet line ends an unfinished frame
  qint64 frameStartUs_ = -1;  // when the first byte of the frame being received came
};

}  // namespace orbik::sim
