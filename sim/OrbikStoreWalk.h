// How an ОРБИК meter steps through its archives and journals: the start position written into
// it (hour, day, month, year − 2000), a first read that finds the first item at or after that
// position, and following reads that give the next item each until none is left.
#pragma once

#include <QByteArray>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "sim/Orbik30xMeter.h"

namespace orbik::sim {

class OrbikStoreWalk {
 public:
  OrbikStoreWalk() { next_.fill(-1); }

  // The 4 bytes of a start position write.
  void SetStart(const QByteArray& position) { start_ = position; }

  // The index of the first item of `store` at or after the start position, comparing year,
  // month, day and hour for the hourly archive and the journals, year, month and day for the
  // daily archives, year and month for the monthly ones; none when no item is.
  std::optional<std::size_t> First(int store, const std::vector<StoredItem>& items);
  // The index of the item after the one last given; none after the last item or before a first
  // read of the store.
  std::optional<std::size_t> Following(int store, const std::vector<StoredItem>& items);

 private:
  QByteArray start_ = QByteArray(4, '\0');
  std::array<int, kOrbik30xStoreCount> next_;  // -1 before the store's first read
};

}  // namespace orbik::sim
