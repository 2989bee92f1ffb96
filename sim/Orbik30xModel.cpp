#include "sim/Orbik30xModel.h"

#include <QFile>

namespace orbik::sim {
namespace {

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;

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
constexpr int kItemBlockBytes = 240;
constexpr int kItemHeaderBytes = 18;
constexpr std::uint16_t kFollowingOffset = 5;

// The channel blocks: first register (channel 1) and the name's offset, by type-code group.
struct ChannelBlock {
  int group;
  std::uint16_t firstRegister;
  int nameOffset;
};
constexpr ChannelBlock kChannelBlocks[] = {
    {1, 513, 19}, {2, 545, 11}, {3, 769, 15}, {4, 1025, 23}, {5, 1281, 2},
};

// The first-record registers of the stores, in the order of Orbik30xStore.
constexpr std::uint16_t kStoreRegisters[kOrbik30xStoreCount] = {0, 16, 32, 48, 64, 80, 112};

// How much of the start position (year, month, day, hour) decides where a store begins.
constexpr int kStartDepth[kOrbik30xStoreCount] = {4, 3, 2, 2, 3, 4, 4};

std::uint16_t BigEndian16(const QByteArray& bytes, int at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                    static_cast<std::uint8_t>(bytes[at + 1]));
}

void PutLe16(QByteArray& bytes, int at, int value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

QByteArray ReadAnswer(const QByteArray& block) {
  QByteArray pdu;
  pdu.append('\x03');
  pdu.append(static_cast<char>(block.size()));
  return pdu + block;
}

QByteArray Padded(QByteArray bytes, int size) {
  bytes.resize(size, '\0');
  return bytes;
}

// (year − 2000, month, day, hour) as the start position and the records compare.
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

QByteArray NoRecordBlock() {
  QByteArray block(kItemBlockBytes, kUnused);
  PutLe16(block, 2, 0xFFFF);
  return block;
}

QByteArray ItemBlock(const StoredItem& item, int number) {
  QByteArray block(kItemBlockBytes, kUnused);
  PutLe16(block, 2, number);
  const std::array<int, 4> key = KeyOf(item.stamp);
  block[14] = static_cast<char>(key[3]);
  block[15] = static_cast<char>(key[2]);
  block[16] = static_cast<char>(key[1]);
  block[17] = static_cast<char>(key[0]);
  block.replace(kItemHeaderBytes, kItemBlockBytes - kItemHeaderBytes - 2,
                Padded(item.payload, kItemBlockBytes - kItemHeaderBytes - 2));
  return block;
}

QByteArray ClockBlock(const MeterStamp& stamp) {
  QByteArray block(8, kUnused);
  block[0] = static_cast<char>(stamp.second);
  block[1] = static_cast<char>(stamp.minute);
  block[2] = static_cast<char>(stamp.hour);
  block[3] = static_cast<char>(stamp.day);
  block[5] = static_cast<char>(stamp.month);
  PutLe16(block, 6, stamp.year);
  return block;
}

}  // namespace

Orbik30xModel::Orbik30xModel(const Orbik30xMeters& meters, Clock clock) : clock_(std::move(clock)) {
  for (const auto& [address, holds] : meters) {
    Meter& meter = meters_[address];
    meter.holds = holds;
    meter.address = address;
    meter.next.fill(-1);
  }
}

QByteArray Orbik30xModel::FirstItem(Meter& meter, int store) const {
  const auto& items = meter.holds.stores[store];
  const std::array<int, 4> start = KeyOfStart(meter.start);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!AtOrAfter(KeyOf(items[i].stamp), start, kStartDepth[store])) continue;
    meter.next[store] = static_cast<int>(i) + 1;
    return ItemBlock(items[i], static_cast<int>(i) + 1);
  }
  meter.next[store] = static_cast<int>(items.size());
  return NoRecordBlock();
}

QByteArray Orbik30xModel::FollowingItem(Meter& meter, int store) const {
  const auto& items = meter.holds.stores[store];
  const int i = meter.next[store];
  if (i < 0 || i >= static_cast<int>(items.size())) return NoRecordBlock();
  meter.next[store] = i + 1;
  return ItemBlock(items[i], i + 1);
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
      if (holds.clock) return ClockBlock(*holds.clock);
      const QDateTime now = clock_();
      return ClockBlock({now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                         now.time().minute(), now.time().second()});
    }
    case kFactoryRegister: {
      const QByteArray number = holds.factoryNumber.value_or(
          QStringLiteral("307%1").arg(meter.address, 5, 10, QChar('0')).toLatin1());
      return QByteArray(1, kUnused) + number + QByteArray(1, kUnused);
    }
    case kConfigRegister:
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
    const int index = firstRegister - channel.firstRegister;
    if (index < 0 || index > 15) continue;
    QByteArray block(channel.nameOffset + kNameBytes + 1, kUnused);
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
  if (pdu.isEmpty() || found == meters_.end()) return {};
  Meter& meter = found->second;
  const auto function = static_cast<std::uint8_t>(pdu[0]);
  if (function == 3) {
    if (pdu.size() != 5) return ExceptionPdu(function, kIllegalValue);
    const std::uint16_t count = BigEndian16(pdu, 3);
    if (count < 1 || count > 125) return ExceptionPdu(function, kIllegalValue);
    const std::optional<QByteArray> block = Block(meter, BigEndian16(pdu, 1));
    return block ? ReadAnswer(*block) : ExceptionPdu(function, kIllegalAddress);
  }
  if (function == 16) {
    if (pdu.size() < 6) return ExceptionPdu(function, kIllegalValue);
    const std::uint16_t count = BigEndian16(pdu, 3);
    const auto bytes = static_cast<std::uint8_t>(pdu[5]);
    if (count < 1 || count > 123 || bytes != 2 * count || pdu.size() != 6 + bytes)
      return ExceptionPdu(function, kIllegalValue);
    if (BigEndian16(pdu, 1) != kStartRegister || count != 2)
      return ExceptionPdu(function, kIllegalAddress);
    meter.start = pdu.mid(6, 4);
    return pdu.left(5);
  }
  return ExceptionPdu(function, kIllegalFunction);
}

std::unique_ptr<MeterModel> MakeOrbik30xModel(const QString& scenarioPath, QString* error) {
  const QDateTime now = QDateTime::currentDateTime();
  if (scenarioPath.isEmpty()) {
    Orbik30xMeters meters;
    for (int address = 1; address <= 250; ++address)
      meters[static_cast<std::uint8_t>(address)] = DemoOrbik30xMeter(now);
    return std::make_unique<Orbik30xModel>(meters);
  }
  QFile file(scenarioPath);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(scenarioPath, file.errorString());
    return nullptr;
  }
  const std::optional<Orbik30xMeters> meters =
      ParseOrbik30xScenario(QString::fromUtf8(file.readAll()), now, error);
  if (!meters) return nullptr;
  return std::make_unique<Orbik30xModel>(*meters);
}

}  // namespace orbik::sim
