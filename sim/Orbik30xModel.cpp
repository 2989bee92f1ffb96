/*
 * Answers requests for the simulated meters by turning register numbers into blocks. Answer picks
 * the meter by address and hands OrbikAnswer a callback to Block, which encodes settings from what
 * the meter holds and sends store registers to FirstItem or FollowingItem. Those two share the
 * meter's walk with the start position written by the master, so the answer to a store read
 * depends on the requests before it. Each meter keeps a walk of its own.
 */
#include "sim/Orbik30xModel.h"

#include "sim/OrbikAnswers.h"

namespace orbik::sim {
namespace {

// Bytes that the blocks do not use hold this, not zero: a reader that takes the wrong bytes
// gets visible nonsense instead of an empty name or a zero.
constexpr char kUnused = '\x2A';

constexpr std::uint16_t kModelRegister = 1800;
constexpr std::uint16_t kStartRegister = 96;
constexpr std::uint16_t kClockRegister = 98;
constexpr std::uint16_t kFactoryRegister = 257;
constexpr std::uint16_t kConfigRegister = 262;
constexpr std::uint16_t kCounterNameRegister = 1538;
constexpr int kNameBytes = 10;
constexpr int kCounterNamesShown = 10;  // the block has room for at least this many names
// 18 header bytes, 220 for 55 words of 4 bytes, and 2 at the end that stay unused.
constexpr int kItemBlockBytes = 240;
constexpr int kItemHeaderBytes = 18;
constexpr std::uint16_t kFollowingOffset = 5;

// The channel blocks: first register (channel 1) and the name's offset, by type-code group.
struct ChannelBlock {
  int group;
  std::uint16_t firstRegister;
  int nameOffset;
};
// Each block covers 16 registers from its first, one per channel: 513 to 528, 545 to 560 and so
// on. The ranges must not overlap each other or the registers above, since Block takes the first
// match.
constexpr ChannelBlock kChannelBlocks[] = {
    {1, 513, 19}, {2, 545, 11}, {3, 769, 15}, {4, 1025, 23}, {5, 1281, 2},
};

// The first-record registers of the stores, in the order of Orbik30xStore.
constexpr std::uint16_t kStoreRegisters[kOrbik30xStoreCount] = {0, 16, 32, 48, 64, 80, 112};

// Fills with zeros or cuts, so the result has exactly `size` bytes.
QByteArray Padded(QByteArray bytes, int size) {
  bytes.resize(size, '\0');
  return bytes;
}

QByteArray NoRecordBlock() {
  QByteArray block(kItemBlockBytes, kUnused);
  PutLe16(block, 2, 0xFFFF);
  return block;
}

// Minute and second have no place here, and the year keeps one byte counted from 2000: 2024 gives
// 24.
QByteArray ItemBlock(const StoredItem& item, int number) {
  QByteArray block(kItemBlockBytes, kUnused);
  PutLe16(block, 2, number);
  block[14] = static_cast<char>(item.stamp.hour);
  block[15] = static_cast<char>(item.stamp.day);
  block[16] = static_cast<char>(item.stamp.month);
  block[17] = static_cast<char>(item.stamp.year - 2000);
  block.replace(kItemHeaderBytes, kItemBlockBytes - kItemHeaderBytes - 2,
                Padded(item.payload, kItemBlockBytes - kItemHeaderBytes - 2));
  return block;
}

}  // namespace

Orbik30xModel::Orbik30xModel(const OrbikMeters& meters, Clock clock) : clock_(std::move(clock)) {
  for (const auto& [address, holds] : meters) {
    Meter& meter = meters_[address];
    meter.holds = holds;
    meter.address = address;
  }
}

QByteArray Orbik30xModel::FirstItem(Meter& meter, int store) const {
  const auto& items = meter.holds.stores[store];
  const std::optional<std::size_t> i = meter.walk.First(store, items);
  return i ? ItemBlock(items[*i], static_cast<int>(*i) + 1) : NoRecordBlock();
}

QByteArray Orbik30xModel::FollowingItem(Meter& meter, int store) const {
  const auto& items = meter.holds.stores[store];
  const std::optional<std::size_t> i = meter.walk.Following(store, items);
  return i ? ItemBlock(items[*i], static_cast<int>(*i) + 1) : NoRecordBlock();
}

std::optional<QByteArray> Orbik30xModel::Block(Meter& meter, std::uint16_t firstRegister) const {
  const Orbik30xMeter& holds = meter.holds;
  switch (firstRegister) {
    case kModelRegister: {
      if (!holds.modelCode) return std::nullopt;
      QByteArray block(2, '\0');
      PutLe16(block, 0, *holds.modelCode);
      return block;
    }
    case kClockRegister: {
      return ClockBlock(holds.clock.value_or(StampOf(clock_())));
    }
    case kFactoryRegister: {
      // Address 5 gives "30700005", eight characters between two unused bytes.
      const QByteArray number = holds.factoryNumber.value_or(
          QStringLiteral("307%1").arg(meter.address, 5, 10, QChar('0')).toLatin1());
      return QByteArray(1, kUnused) + number + QByteArray(1, kUnused);
    }
    case kConfigRegister:
      // Fills up to 55 codes with FF, which SlotCountOf takes as the end. `typeCodes` must hold at
      // most 55 codes, or the fill count turns negative; the scenario parser refuses longer lists.
      return QByteArray(1, kUnused) + holds.typeCodes +
             QByteArray(kOrbik30xSlots - holds.typeCodes.size(), '\xFF');
    case kCounterNameRegister: {
      QByteArray block;
      for (const QByteArray& name : holds.counterNames) block += Padded(name, kNameBytes);
      return Padded(block, std::max<int>(block.size(), kCounterNamesShown * kNameBytes));
    }
    default:
      break;
  }
  for (const ChannelBlock& channel : kChannelBlocks) {
    // Register 514 gives index 1, channel 2, in the volume block; registers below the block give a
    // negative index, as the subtraction is done in int.
    const int index = firstRegister - channel.firstRegister;
    if (index < 0 || index > 15) continue;
    QByteArray block(channel.nameOffset + kNameBytes + 1, kUnused);
    // Blocks go out as 16-bit registers: the heat block's 2 + 10 + 1 = 13 bytes become 14.
    if (block.size() % 2 != 0) block.append(kUnused);
    const auto name = holds.channelNames.find(ChannelKey(channel.group, index));
    block.replace(
        channel.nameOffset, kNameBytes,
        Padded(name == holds.channelNames.end() ? QByteArray() : name->second, kNameBytes));
    return block;
  }
  for (int store = 0; store < kOrbik30xStoreCount; ++store) {
    if (firstRegister == kStoreRegisters[store]) return FirstItem(meter, store);
    if (firstRegister == kStoreRegisters[store] + kFollowingOffset)
      return FollowingItem(meter, store);
  }
  return std::nullopt;
}

QByteArray Orbik30xModel::Answer(std::uint8_t address, const QByteArray& pdu) {
  const auto found = meters_.find(address);
  // The empty request is caught here because OrbikAnswer reads the first byte without asking.
  if (pdu.isEmpty() || found == meters_.end()) return {};
  Meter& meter = found->second;
  return OrbikAnswer(
      pdu, kStartRegister, [&](std::uint16_t firstRegister) { return Block(meter, firstRegister); },
      meter.walk);
}

std::unique_ptr<MeterModel> MakeOrbik30xModel(const QString& scenarioPath, QString* error) {
  const std::optional<OrbikMeters> meters =
      LoadOrbikMeters(scenarioPath, QDateTime::currentDateTime(), Orbik30xScenarioForm(), error);
  return meters ? std::make_unique<Orbik30xModel>(*meters) : nullptr;
}

}  // namespace orbik::sim
