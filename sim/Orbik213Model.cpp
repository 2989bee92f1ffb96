#include "sim/Orbik213Model.h"

#include "sim/Orbik213Scenario.h"
#include "sim/OrbikAnswers.h"

namespace orbik::sim {
namespace {

// Bytes that the blocks do not use hold this, not zero: a reader that takes the wrong bytes
// gets visible nonsense instead of an empty text or a zero.
constexpr char kUnused = '\x2A';

constexpr std::uint16_t kModelRegister = 1800;
constexpr std::uint16_t kFactoryRegister = 0;
constexpr std::uint16_t kConfigRegister = 5378;
constexpr std::uint16_t kStartRegister = 8288;
constexpr std::uint16_t kClockRegister = 8290;
constexpr std::uint16_t kFollowingOffset = 1;

// The first-item registers of the stores the family keeps.
struct StoreRegister {
  Orbik30xStore store;
  std::uint16_t first;
};
constexpr StoreRegister kStoreRegisters[] = {
    {Orbik30xStore::Hourly, 8192},       {Orbik30xStore::Daily, 8208},
    {Orbik30xStore::Monthly, 8224},      {Orbik30xStore::IntegralMonthly, 8240},
    {Orbik30xStore::EventJournal, 8272},
};

// A record or entry block: the number in byte 0 (255: none), hour, day, month and year − 2000 in
// bytes 6 to 9, the contents from byte 10: 55 values of 4 bytes, or 20 event codes.
constexpr int kNumberAt = 0;
constexpr int kStampAt = 6;
constexpr int kContentsAt = 10;
constexpr std::uint8_t kNoItem = 255;
constexpr int kRecordBlockBytes = kContentsAt + 4 * kOrbik30xSlots;
constexpr int kEntryBlockBytes = kContentsAt + kOrbik213EventCodes;

QByteArray Padded(QByteArray bytes, int size, char filler) {
  bytes.resize(size, filler);
  return bytes;
}

QByteArray NoItemBlock(int size) {
  QByteArray block(size, kUnused);
  block[kNumberAt] = static_cast<char>(kNoItem);
  return block;
}

// Items are numbered 1, 2, 3... in the order of the file; the number wraps past 254, since 255
// says that there is no item.
QByteArray ItemBlock(const StoredItem& item, std::size_t index, int size) {
  QByteArray block(size, kUnused);
  block[kNumberAt] = static_cast<char>((index + 1) % kNoItem);
  block[kStampAt] = static_cast<char>(item.stamp.hour);
  block[kStampAt + 1] = static_cast<char>(item.stamp.day);
  block[kStampAt + 2] = static_cast<char>(item.stamp.month);
  block[kStampAt + 3] = static_cast<char>(item.stamp.year - 2000);
  block.replace(kContentsAt, size - kContentsAt, Padded(item.payload, size - kContentsAt, '\0'));
  return block;
}

}  // namespace

Orbik213Model::Orbik213Model(const OrbikMeters& meters, Clock clock) : clock_(std::move(clock)) {
  for (const auto& [address, holds] : meters) {
    Meter& meter = meters_[address];
    meter.holds = holds;
    meter.address = address;
  }
}

std::optional<QByteArray> Orbik213Model::Block(Meter& meter, std::uint16_t firstRegister) const {
  const Orbik30xMeter& holds = meter.holds;
  switch (firstRegister) {
    case kModelRegister: {
      if (!holds.modelCode) return std::nullopt;
      QByteArray block(2, '\0');
      PutLe16(block, 0, *holds.modelCode);
      return block;
    }
    case kClockRegister: {
      if (holds.clock) return ClockBlock(*holds.clock);
      return ClockBlock(StampOf(clock_()));
    }
    case kFactoryRegister:
      return holds.factoryNumber.value_or(
                 QStringLiteral("213%1").arg(meter.address, 5, 10, QChar('0')).toLatin1()) +
             QByteArray(2, kUnused);
    case kConfigRegister:
      return QByteArray(1, kUnused) + Padded(holds.typeCodes, kOrbik30xSlots, '\xFF');
    default:
      break;
  }
  for (const StoreRegister& stores : kStoreRegisters) {
    const bool first = firstRegister == stores.first;
    if (!first && firstRegister != stores.first + kFollowingOffset) continue;
    const int store = static_cast<int>(stores.store);
    const auto& items = holds.stores[store];
    const int size =
        stores.store == Orbik30xStore::EventJournal ? kEntryBlockBytes : kRecordBlockBytes;
    const std::optional<std::size_t> index =
        first ? meter.walk.First(store, items) : meter.walk.Following(store, items);
    return index ? ItemBlock(items[*index], *index, size) : NoItemBlock(size);
  }
  return std::nullopt;
}

QByteArray Orbik213Model::Answer(std::uint8_t address, const QByteArray& pdu) {
  const auto found = meters_.find(address);
  if (pdu.isEmpty() || found == meters_.end()) return {};
  Meter& meter = found->second;
  return OrbikAnswer(
      pdu, kStartRegister, [&](std::uint16_t firstRegister) { return Block(meter, firstRegister); },
      meter.walk);
}

std::unique_ptr<MeterModel> MakeOrbik213Model(const QString& scenarioPath, QString* error) {
  const std::optional<OrbikMeters> meters =
      LoadOrbikMeters(scenarioPath, QDateTime::currentDateTime(), Orbik213ScenarioForm(), error);
  return meters ? std::make_unique<Orbik213Model>(*meters) : nullptr;
}

}  // namespace orbik::sim
