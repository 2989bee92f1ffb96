#include "sim/OrbikStoreWalk.h"

namespace orbik::sim {
namespace {

// How much of the start position (year, month, day, hour) decides where a store begins, in the
// order of Orbik30xStore.
constexpr int kStartDepth[kOrbik30xStoreCount] = {4, 3, 2, 2, 3, 4, 4};

// (year − 2000, month, day, hour) as the start position and the items compare.
std::array<int, 4> KeyOf(const MeterStamp& stamp) {
  return {(stamp.year - 2000) & 0xFF, stamp.month & 0xFF, stamp.day & 0xFF, stamp.hour & 0xFF};
}

std::array<int, 4> KeyOfStart(const QByteArray& start) {
  auto byte = [&](int at) { return static_cast<int>(static_cast<std::uint8_t>(start[at])); };
  return {byte(3), byte(2), byte(1), byte(0)};
}

bool AtOrAfter(const std::array<int, 4>& key, const std::array<int, 4>& start, int depth) {
  for (int i = 0; i < depth; ++i)
    if (key[i] != start[i]) return key[i] > start[i];
  return true;
}

}  // namespace

std::optional<std::size_t> OrbikStoreWalk::First(int store, const std::vector<StoredItem>& items) {
  const std::array<int, 4> start = KeyOfStart(start_);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!AtOrAfter(KeyOf(items[i].stamp), start, kStartDepth[store])) continue;
    next_[store] = static_cast<int>(i) + 1;
    return i;
  }
  next_[store] = static_cast<int>(items.size());
  return std::nullopt;
}

std::optional<std::size_t> OrbikStoreWalk::Following(int store,
                                                     const std::vector<StoredItem>& items) {
  const int i = next_[store];
  if (i < 0 || i >= static_cast<int>(items.size())) return std::nullopt;
  next_[store] = i + 1;
  return static_cast<std::size_t>(i);
}

}  // namespace orbik::sim
