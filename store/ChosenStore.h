// The store a program without a window works on, opened.
#pragma once

#include <QString>
#include <memory>

#include "store/RecordStore.h"

namespace orbik {

// The store `commandLine` names, else the INI file's, else the default file (as ChooseStore),
// opened. Nothing when that fails: `problem` says why, and `namedWrongly` whether it was the name
// (a usage error) rather than the store itself.
std::unique_ptr<RecordStore> OpenChosenStore(const QString& commandLine,
                                             const QString& programFolder, QString* problem,
                                             bool* namedWrongly);

}  // namespace orbik
