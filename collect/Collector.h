// The collection of saved profiles: each profile read by the same reading run as the window's, on
// a thread of its own with its own transport; the profiles of one channel one after the other,
// different channels at once. SIGINT and SIGTERM ask every running profile to stop, as "Прервать".
#pragma once

#include <QString>
#include <vector>

#include "collect/CollectOptions.h"
#include "collect/CollectResults.h"

namespace orbik {

class CollectReport;

// The exit codes.
inline constexpr int kCollectClean = 0;
inline constexpr int kCollectFailures = 1;
inline constexpr int kCollectUsage = 2;

class Collector {
 public:
  // `programFolder` ends in '/'.
  Collector(CollectOptions options, QString programFolder, CollectReport& report);

  // Reads the profiles the options name, or lists them; the exit code. Needs the application
  // object and runs its event loop until the last profile has ended.
  int Run();

  const std::vector<ProfileResult>& Results() const { return results_; }

 private:
  CollectOptions options_;
  QString programFolder_;
  CollectReport& report_;
  std::vector<ProfileResult> results_;
};

}  // namespace orbik
