// What the collection of one profile came to, for the summary: per meter its kinds with the rows
// written or what went wrong.
#pragma once

#include <QString>
#include <vector>

#include "meters/MeterDriver.h"

namespace orbik {

struct KindResult {
  ArchiveKind kind = ArchiveKind::Hourly;
  int rows = 0;
  QString failure;  // empty when the kind was read to its end
  QString note;     // what the summary says of a kind read to its end all the same
};

struct MeterResult {
  int address = 0;
  QString model;
  QString factoryNumber;
  QString failure;  // the meter's own failures, before its kinds
  std::vector<KindResult> kinds;
};

struct ProfileResult {
  QString profile;
  bool started = false;
  QString failure;  // the run's failures outside any meter: the channel, the modem, a file
  std::vector<MeterResult> meters;
  bool channelNotOpened = false;  // the failure is the channel's that did not open

  // Whether every meter and kind was read without a failure.
  bool Clean() const;
};

}  // namespace orbik
