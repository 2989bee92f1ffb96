// A Data/ tree of the runs' files read into the store: every configuration, record and journal
// entry, numbered copies included. Importing the same files again adds nothing; a file that is
// not of a run's format is named and passed over, the rest imported.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "store/RecordStore.h"

namespace orbik {

struct ImportResult {
  int files = 0;             // files read into the store
  qint64 added = 0;          // records and entries new to the store
  qint64 changed = 0;        // stored again with other values
  QStringList passedOver;    // "file: why", for the files not imported
  bool storeFailed = false;  // the store refused a write: Problem() of the store tells why
};

// Reads every *.csv file under `dataFolder` into `store`, one transaction per meter folder.
ImportResult ImportFiles(RecordStore& store, const QString& dataFolder);

}  // namespace orbik
