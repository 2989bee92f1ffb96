// The simulator's command line.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "sim/LineSession.h"
#include "sim/Misbehaviour.h"
#include "sim/ModemFront.h"

namespace orbik::sim {

struct SimOptions {
  bool pty = false;  // else TCP
  // One gateway per port, each with meters of its own; 0: a free port. Each port is printed.
  std::vector<int> tcpPorts;
  QString family;    // "generic" for --generic
  QString scenario;  // the family's scenario file, where it needs one
  RuleSet rules;
  LineTiming timing;
  std::optional<ModemScript> modem;  // an AT modem in front of the line
  bool help = false;
  bool version = false;
};

// Nullopt with `*error` set when the arguments (without the program's name) are not usable.
std::optional<SimOptions> ParseSimOptions(const QStringList& arguments, QString* error);

QString SimHelpText();

}  // namespace orbik::sim
