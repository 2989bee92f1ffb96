// One user of a channel at a time, across processes: whatever opens a channel (a reading run of
// the window or of a collection, the register probe) holds the lock of that channel, a lock file
// under .locks of the program's folder, until it has closed it. The system releases the lock
// when its holder ends in whatever way.
#pragma once

#include <QString>

#include "app/ConnectionSetup.h"
#include "modbus/FileLock.h"

namespace orbik {

class ChannelLog;
class Messages;

// The channel as the operator names it: "TCP host:port" or "порт name".
QString ChannelName(const ConnectionChoice& choice);

class ChannelLock {
 public:
  enum class Outcome { Taken, Busy, Stopped };

  // Takes the lock of the channel of `choice`. When another holds it: Busy after "Канал занят: "
  // and the channel's name was shown and logged; or, with `wait`, waits for it (events dispatched
  // meanwhile), and ends Stopped when `stop` is set first. A lock file that cannot be made at all
  // (a program folder that cannot be written) locks nothing: the run finds out why itself.
  // `programFolder` ends in a path separator.
  Outcome Take(const QString& programFolder, ChannelLog& log, Messages& messages,
               const ConnectionChoice& choice, bool wait, const bool& stop);
  void Release() { lock_.Release(); }

 private:
  FileLock lock_;
};

}  // namespace orbik
