// The window's settings that a reading run reads, fixed in advance: for runs without a window.
#pragma once

#include <QDateTime>
#include <set>

#include "app/ReadingRun.h"

namespace orbik {

class FixedRunHost : public RunHost {
 public:
  bool showLog = false;
  QString addresses;
  ConnectionChoice connection;
  int family = 0;
  std::set<ArchiveKind> kinds;
  QDateTime start;

  bool ShowLogTicked() const override { return showLog; }
  QString AddressText() const override { return addresses; }
  ConnectionChoice Connection() const override { return connection; }
  int FamilyIndex() const override { return family; }
  bool KindTicked(ArchiveKind kind) const override { return kinds.count(kind) > 0; }
  QDateTime StartDateTime() const override { return start; }
};

}  // namespace orbik
