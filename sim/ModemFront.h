// An AT-command modem in front of the simulated line. In command mode it answers the program's
// command lines itself and keeps the meters off the line; the dial string starts a chosen
// sequence of result lines, one per step; after CONNECT the line is transparent to the meters.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

#include "sim/LineEnd.h"

namespace orbik::sim {

// What the modem says. Each element is "silence" (nothing), "blank" (an empty line) or the text
// of a result line, which goes out with CR LF before and after it, as a modem sends its verbose
// results.
struct ModemScript {
  QStringList atAnswer = {QStringLiteral("OK")};  // sent together in answer to "AT"
  QStringList afterDial;                          // one element per step after the dial string
  int stepMs = 1000;
};

// A comma-separated list of elements; an empty text is an empty list. Nullopt with `*error` set
// when an element is empty.
std::optional<QStringList> ParseModemElements(const QString& text, QString* error);

class ModemFront : public LineFront {
 public:
  explicit ModemFront(ModemScript script);

  QByteArray FromLine(const QByteArray& bytes, LineEnd& line) override;
  QByteArray ToLine(const QByteArray& bytes) override;

 private:
  void Command(const QByteArray& text, LineEnd& line);
  void NextStep();

  ModemScript script_;
  QByteArray pending_;  // the command line being typed
  bool online_ = false;
  // While a dial sequence runs: the line its results go to and the next element.
  LineEnd* dialLine_ = nullptr;
  qsizetype nextElement_ = 0;
  QTimer step_;
};

}  // namespace orbik::sim
