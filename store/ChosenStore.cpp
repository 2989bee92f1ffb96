/*
 * Chooses an address and hands over the store there only once it has opened; namedWrongly is
 * settled before the opening, so a failure to open leaves it false.
 */
#include "store/ChosenStore.h"

#include "store/StoreAddress.h"

namespace orbik {

std::unique_ptr<RecordStore> OpenChosenStore(const QString& commandLine,
                                             const QString& programFolder, QString* problem,
                                             bool* namedWrongly) {
  const std::optional<StoreAddress> address = ChooseStore(commandLine, programFolder, problem);
  *namedWrongly = !address;
  if (!address) return nullptr;
  auto store = std::make_unique<RecordStore>(*address);
  if (!store->Open()) {
    *problem = store->Problem();
    return nullptr;
  }
  return store;
}

}  // namespace orbik
