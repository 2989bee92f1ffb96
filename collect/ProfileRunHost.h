// A saved profile as a reading run sees it: what the window would hold with the profile loaded
// (its family rules applied), frame lines as [General] ShowLog says, and the start of every kind.
#pragma once

#include "app/ReadingRun.h"
#include "tools/Profiles.h"

namespace orbik {

class ProfileRunHost : public RunHost {
 public:
  ProfileRunHost(Profile profile, bool showLog, QDateTime start);

  bool ShowLogTicked() const override { return showLog_; }
  QString AddressText() const override { return profile_.edAddress; }
  ConnectionChoice Connection() const override;
  int FamilyIndex() const override;
  bool KindTicked(ArchiveKind kind) const override;
  QDateTime StartDateTime() const override { return start_; }

 private:
  Profile profile_;
  bool showLog_;
  QDateTime start_;
};

// The channel a profile reads on: the serial port's device, or the gateway's address and port.
// Profiles with the same key never read at the same time.
QString ChannelKey(const Profile& profile);

}  // namespace orbik
