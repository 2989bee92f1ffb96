// One writer of a meter's files at a time, across processes: a reading run, of the window or of a
// collection, holds the lock of the meter whose files it writes, from its configuration file to
// its last kind, so that no two runs write, continue or keep as copies the same day's files at
// once (two profiles may reach one meter on two channels). A lock file under .locks of the
// program's folder; the system releases it when its holder ends in whatever way.
#pragma once

#include <QString>

#include "modbus/FileLock.h"

namespace orbik {

class ChannelLog;

class MeterLock {
 public:
  // Takes the lock of the meter with `model` and `factoryNumber`, as the meter sent them. While
  // another run holds it, the log says so and the run waits, events dispatched meanwhile; false
  // when `stop` is set first. A lock file that cannot be made at all (a program folder that cannot
  // be written) locks nothing: the files' own creation tells why. `programFolder` ends in a path
  // separator.
  bool Take(const QString& programFolder, ChannelLog& log, const QString& model,
            const QString& factoryNumber, const bool& stop);
  void Release() { lock_.Release(); }

 private:
  FileLock lock_;
};

}  // namespace orbik
