/*
 * Answers read and write requests for a set of simulated meters, keeping a separate selection for
 * each address. Answer finds the meter and passes the request to ReadInput or Write. A write
 * chooses what the block register shows, the slot names or an archive from a start date, and later
 * reads of that register depend on this choice. Reading names changes nothing, while each archive
 * read moves the position on by one record, so the order and number of requests matter.
 * MakeTilModel supplies the meters, from a scenario file or from the demo.
 */
#include "sim/TilModel.h"

#include <QFile>
#include <tuple>

namespace orbik::sim {
namespace {

constexpr std::uint8_t kReadInput = 4;
constexpr std::uint8_t kWriteMultiple = 16;
constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;

constexpr std::uint16_t kModelRegister = 842;
constexpr std::uint16_t kClockRegister = 0;
constexpr std::uint16_t kFactoryRegister = 834;
constexpr std::uint16_t kBlockRegister = 256;
constexpr std::uint16_t kBlockCount = 122;
constexpr int kBlockBytes = 2 * kBlockCount;
constexpr std::uint16_t kCommandRegister = 0;
constexpr std::uint16_t kCommandCount = 7;
constexpr std::uint16_t kNameCommandRegister = 6;
constexpr std::uint8_t kNameCommand = 16;
constexpr std::uint8_t kArchiveCommand = 98;
constexpr std::uint8_t kFirstArchiveCode = 26;  // hourly; daily and monthly follow
// What the bytes that a block does not use hold: not zero, so that a driver reading them shows.
constexpr char kUnused = 0x2A;

// The casts to unsigned keep a byte above 127 from being sign-extended where char is signed. Bytes
// 0x03, 0x4A give 842. The caller makes sure that `at + 1` is inside the array.
std::uint16_t Word(const QByteArray& bytes, int at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                    static_cast<std::uint8_t>(bytes[at + 1]));
}

QByteArray ReadAnswer(const QByteArray& data) {
  QByteArray answer;
  answer.append(static_cast<char>(kReadInput));
  answer.append(static_cast<char>(data.size()));
  return answer + data;
}

// Fills the first four bytes only, so the block must already be that long. The clock answer adds
// minute and second itself. Years 2000 to 2255 fit the byte: 2024 is stored as 24.
void PutStamp(QByteArray& block, const TilStamp& stamp) {
  block[0] = static_cast<char>(stamp.year - 2000);
  block[1] = static_cast<char>(stamp.month);
  block[2] = static_cast<char>(stamp.day);
  block[3] = static_cast<char>(stamp.hour);
}

// A 32-bit value spans two registers, the first one its low half, each register high byte first.
void PutWord(QByteArray& block, int at, std::uint32_t word) {
  // 0x11223344 goes out as 33 44 11 22.
  block[at] = static_cast<char>(word >> 8);
  block[at + 1] = static_cast<char>(word);
  block[at + 2] = static_cast<char>(word >> 24);
  block[at + 3] = static_cast<char>(word >> 16);
}

// The four bytes before the slots hold the stamp, or filler in the name block. Slot 59 starts at
// 240 and ends exactly at the block's 244 bytes.
int SlotOffset(int slot) {
  return 4 + kTilNameBytes * slot;
}

QByteArray NameBlock(const TilMeter& meter) {
  QByteArray block(kBlockBytes, '\0');
  block.replace(0, 4, QByteArray(4, kUnused));
  // Each replacement is as long as the name itself, so the block keeps its length and a short name
  // stays padded with zeros. A name over four bytes would run into the next slot.
  for (int slot = 0; slot < kTilSlots; ++slot)
    block.replace(SlotOffset(slot), meter.names[slot].size(), meter.names[slot]);
  return block;
}

QByteArray RecordBlock(const TilRecord& record) {
  QByteArray block(kBlockBytes, '\0');
  PutStamp(block, record.stamp);
  for (int slot = 0; slot < kTilSlots; ++slot) PutWord(block, SlotOffset(slot), record.words[slot]);
  return block;
}

// What the meter compares when it looks for the first record of an archive from a start: the
// hour for the hourly archive, the day for the daily one, the month for the monthly one.
std::tuple<int, int, int, int> Key(const TilStamp& stamp, TilArchive archive) {
  // Tuples compare from left to right, year first. A field too fine for the archive becomes 0 on
  // both sides: a daily start of 5 March, hour 13, therefore still matches a record of 5 March,
  // hour 0.
  return {stamp.year, stamp.month, archive == TilArchive::Monthly ? 0 : stamp.day,
          archive == TilArchive::Hourly ? stamp.hour : 0};
}

}  // namespace

TilModel::TilModel(TilMeters meters, Clock now)
    : meters_(std::move(meters)), now_(std::move(now)) {}

QByteArray TilModel::Answer(std::uint8_t address, const QByteArray& pdu) {
  const auto found = meters_.find(address);
  if (found == meters_.end() || pdu.isEmpty()) return {};  // no meter here: silence
  const TilMeter& meter = found->second;
  // The first request to an address creates its state, with nothing selected.
  State& state = states_[address];
  const auto function = static_cast<std::uint8_t>(pdu[0]);
  if (function == kReadInput) {
    // A read request is the function byte, two bytes of first register and two of count.
    if (pdu.size() != 5) return ExceptionPdu(function, kIllegalValue);
    return ReadInput(address, meter, state, Word(pdu, 1), Word(pdu, 3));
  }
  if (function == kWriteMultiple) return Write(meter, state, pdu);
  return ExceptionPdu(function, kIllegalFunction);
}

QByteArray TilModel::ReadInput(std::uint8_t address, const TilMeter& meter, State& state,
                               std::uint16_t first, std::uint16_t count) {
  // Without a model number the request falls through to the illegal-address answer at the end,
  // like any register the meter does not have.
  if (first == kModelRegister && count == 1 && meter.model) {
    QByteArray data(2, '\0');
    data[1] = static_cast<char>(*meter.model);
    return ReadAnswer(data);
  }
  if (first == kClockRegister && count == 3) {
    TilStamp clock;
    if (meter.clock) {
      clock = *meter.clock;
    } else {
      const QDateTime now = now_();
      clock = {now.date().year(), now.date().month(),  now.date().day(),
               now.time().hour(), now.time().minute(), now.time().second()};
    }
    QByteArray data(6, '\0');
    PutStamp(data, clock);
    data[4] = static_cast<char>(clock.minute);
    data[5] = static_cast<char>(clock.second);
    return ReadAnswer(data);
  }
  if (first == kFactoryRegister && count == 4) {
    const std::array<std::uint8_t, 8> bytes =
        meter.factory.value_or(std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, address, 0});
    return ReadAnswer(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (first == kBlockRegister && count == kBlockCount) {
    // The selection outlives the read, so the same request can be repeated to walk through an
    // archive.
    switch (state.selection) {
      case Selection::Names:
        return ReadAnswer(NameBlock(meter));
      case Selection::Archive:
        return ReadAnswer(NextRecord(meter, state));
      case Selection::None:
        break;
    }
  }
  return ExceptionPdu(kReadInput, kIllegalAddress);
}

QByteArray TilModel::NextRecord(const TilMeter& meter, State& state) {
  const std::vector<TilRecord>& records = meter.archives[static_cast<int>(state.archive)];
  // The position stays at the end, so further reads repeat this closing block until a new command
  // is written. A start later than the last record gives it at once.
  if (state.next >= records.size()) {
    QByteArray end(kBlockBytes, kUnused);
    end[0] = end[1] = '\xFF';
    return end;
  }
  return RecordBlock(records[state.next++]);
}

QByteArray TilModel::Write(const TilMeter& meter, State& state, const QByteArray& pdu) {
  // Six bytes come before the data: function, first register, register count and the byte count.
  // The length must be checked before they are read.
  if (pdu.size() < 6) return ExceptionPdu(kWriteMultiple, kIllegalValue);
  const std::uint16_t first = Word(pdu, 1);
  const std::uint16_t count = Word(pdu, 3);
  const QByteArray data = pdu.mid(6);
  // Both the announced and the actual length must match. The product is computed as int, so a
  // count above 127 cannot wrap round to fit the one-byte length.
  if (static_cast<std::uint8_t>(pdu[5]) != 2 * count || data.size() != 2 * count)
    return ExceptionPdu(kWriteMultiple, kIllegalValue);

  if (first == kNameCommandRegister && count == 1) {
    if (Word(data, 0) != kNameCommand) return ExceptionPdu(kWriteMultiple, kIllegalValue);
    state.selection = Selection::Names;
    // A successful write is answered with the request's function, first register and count.
    return pdu.left(5);
  }
  if (first != kCommandRegister || count != kCommandCount)
    return ExceptionPdu(kWriteMultiple, kIllegalAddress);

  // Registers 0 and 1: year, month, day, hour; register 2 (minutes and seconds), register 3's
  // high byte, registers 4 and 5 and register 6's high byte: 0; register 3: the archive code;
  // register 6: 98.
  const int code = static_cast<std::uint8_t>(data[7]) - kFirstArchiveCode;
  // Register 3's low byte is data[7]; a code of 27 gives index 1, the daily archive.
  const bool zeros = Word(data, 4) == 0 && data[6] == 0 && Word(data, 8) == 0 &&
                     Word(data, 10) == 0 && data[12] == 0;
  if (!zeros || code < 0 || code >= kTilArchiveCount ||
      static_cast<std::uint8_t>(data[13]) != kArchiveCommand)
    return ExceptionPdu(kWriteMultiple, kIllegalValue);

  // From here on nothing can be refused, so a rejected command leaves the earlier selection and
  // position untouched.
  TilStamp start;
  start.year = 2000 + static_cast<std::uint8_t>(data[0]);
  start.month = static_cast<std::uint8_t>(data[1]);
  start.day = static_cast<std::uint8_t>(data[2]);
  start.hour = static_cast<std::uint8_t>(data[3]);
  state.selection = Selection::Archive;
  state.archive = static_cast<TilArchive>(code);
  const std::vector<TilRecord>& records = meter.archives[code];
  state.next = 0;
  // The search stops at the first record in stored order that is not before the start; nothing
  // sorts the records. If none qualifies, `next` equals the size and the first read reports the
  // end.
  while (state.next < records.size() &&
         Key(records[state.next].stamp, state.archive) < Key(start, state.archive))
    ++state.next;
  return pdu.left(5);
}

std::unique_ptr<MeterModel> MakeTilModel(const QString& path, QString* error) {
  // Dates the demo records once, at creation. A meter without its own clock asks for the time
  // again at each clock read.
  const QDateTime now = QDateTime::currentDateTime();
  if (path.isEmpty()) {
    TilMeters meters;
    const TilMeter demo = DemoTilMeter(now);
    // Every address gets its own copy of the same content; only the default factory number, which
    // contains the address, tells them apart.
    for (int address = 1; address <= 250; ++address)
      meters[static_cast<std::uint8_t>(address)] = demo;
    return std::make_unique<TilModel>(std::move(meters));
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return nullptr;
  }
  std::optional<TilMeters> meters = ParseTilScenario(QString::fromUtf8(file.readAll()), now, error);
  if (!meters) return nullptr;
  return std::make_unique<TilModel>(std::move(*meters));
}

}  // namespace orbik::sim
