// The three meter drivers, made by MakeDriver, against a meter scripted by the input: every
// request gets a well-formed answer whose data bytes the input gives (or, as the input says, a
// refusal, an answer of another length, or silence). The walk is the reading run's: the set-up
// steps in order while they succeed, then every kind the family keeps, from its start through
// its records; after each step the file lines and folder names are made from the tables.
//
// Properties: the folder names made of the model name and the factory number are safe; every
// line of every file is one line; the header and every archive row have the same number of
// columns, the configuration lines three and the journal rows two; a record that was read has a
// valid time; a read that gives NO_RECORD leaves the values, the entry text and the time as they
// were.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstring>
#include <memory>

#include "app/FileLines.h"
#include "app/KindTexts.h"
#include "app/ReadingRun.h"
#include "app/SafeFolderName.h"
#include "fuzz/FuzzChecks.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"
#include "tests/support/MemoryLines.h"

using namespace orbik;
using orbik::fuzz::FieldCount;
using orbik::fuzz::Require;
using orbik::fuzz::RequireOneLine;
using orbik::fuzz::RequireSafeFolderName;
using orbik::fuzz::WithCrc;

namespace {

constexpr int kMaxRecords = 12;  // of each kind; enough to pass from the first read to the next

// Answers every request as the input says; once the input is used up the meter is silent.
void Answer(FuzzedDataProvider& input, Timeline& line, const QByteArray& request) {
  if (request.size() < 8) return;
  const auto function = static_cast<std::uint8_t>(request[1]);
  const qint64 at = line.Now() + 5;
  switch (input.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return;
    case 1:
      line.Deliver(at, WithCrc(request.left(1) + QByteArray(1, static_cast<char>(function | 0x80)) +
                               QByteArray(1, static_cast<char>(input.ConsumeIntegral<char>()))));
      return;
    default:
      break;
  }
  if (function == 16) {
    line.Deliver(at, WithCrc(request.left(6)));
    return;
  }
  // Mostly the bytes asked for; now and then another number of them.
  const int n = input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeIntegral<std::uint8_t>()
                                                        : 2 * static_cast<std::uint8_t>(request[5]);
  QByteArray data = QByteArray::fromStdString(input.ConsumeBytesAsString(n));
  data.resize(n, '\0');
  line.Deliver(at, WithCrc(request.left(2) + QByteArray(1, static_cast<char>(n)) + data));
}

void CheckHeaderLines(const RunTables& tables, const QString& title) {
  for (const QString& line : CommonHeader(tables, title))
    RequireOneLine(line, "a header line of a file broken");
}

QString CheckSetUp(const RunTables& tables) {
  RequireSafeFolderName(SafeFolderName(tables.ModelName));
  RequireSafeFolderName(SafeFolderName(tables.FactoryNumber));
  CheckHeaderLines(tables, kConfigurationTitle.toString());
  const int columns = ColumnCount(tables);
  const QStringList configuration = ConfigurationLines(tables);
  Require(configuration.size() == 1 + columns, "a configuration line for each value column");
  for (const QString& line : configuration) {
    RequireOneLine(line, "a configuration line broken");
    Require(FieldCount(line) == 3, "a configuration line without three fields", line);
  }
  const QString header = HeaderRow(tables);
  RequireOneLine(header, "the header row broken");
  Require(FieldCount(header) == columns + 2, "the header row's columns", header);
  return header;
}

struct Kept {
  std::array<double, kSlotCount> values;
  QString entry;
  QDateTime time;
  explicit Kept(const RunTables& t)
      : values(t.ParamValues), entry(t.EntryText), time(t.RecordTime) {}
  bool Same(const RunTables& t) const {
    // Compared bit for bit: a NaN kept is kept.
    return std::memcmp(values.data(), t.ParamValues.data(), sizeof values) == 0 &&
           entry == t.EntryText && time == t.RecordTime;
  }
};

void ReadKind(MeterDriver& driver, RunTables& tables, ArchiveKind kind, const QDateTime& start,
              const QString& header) {
  const bool journal = IsJournal(kind);
  CheckHeaderLines(tables, TextsOf(kind).title);
  if (driver.SetArchiveStart(kind, start) != ERR_OK) return;
  for (int i = 0; i < kMaxRecords; ++i) {
    const Kept before(tables);
    ResultCode code = ERR_OK;
    if (journal)
      code = i == 0 ? driver.ReadFirstEntry(kind) : driver.ReadNextEntry(kind);
    else
      code = i == 0 ? driver.ReadFirstRecord(kind) : driver.ReadNextRecord(kind);
    if (code != ERR_OK) return;
    if (tables.RecordNumber == NO_RECORD) {
      Require(before.Same(tables), "NO_RECORD changed the record's values, text or time");
      return;
    }
    Require(tables.RecordTime.isValid(), "a record read without a valid time");
    if (journal) {
      const QString row = JournalRow(kind, tables);
      RequireOneLine(row, "a journal row broken");
      Require(FieldCount(row) == 3, "a journal row without its two fields", row);
    } else {
      const QString row = ArchiveRow(
          kind, tables, [&driver](std::uint32_t flags) { return driver.FlagsToText(flags); });
      RequireOneLine(row, "an archive row broken");
      Require(FieldCount(row) == FieldCount(header),
              "an archive row's columns differ from the header's",
              header + QStringLiteral(" | ") + row);
    }
  }
}

void Walk(MeterDriver& driver, RunTables& tables, DeviceFamily family, const QDateTime& start) {
  if (driver.Identify() != ERR_OK) return;
  if (driver.ReadClock() != ERR_OK) return;
  if (driver.ReadFactoryNumber() != ERR_OK) return;
  if (driver.ReadParamConfig() != ERR_OK) return;
  if (driver.ReadParamNames() != ERR_OK) return;
  const QString header = CheckSetUp(tables);
  for (int k = 0; k < kArchiveKindCount; ++k) {
    const auto kind = static_cast<ArchiveKind>(k);
    if (!KindSupport(family, kind)) continue;
    try {
      ReadKind(driver, tables, kind, start, header);
    } catch (const ConversionError&) {
      // A date that is no date ends the run with its message; the next kind is read here all the
      // same, to reach further.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  VirtualClock clock;
  auto serialPort = std::make_unique<MemorySerialPort>(clock);
  Timeline& line = serialPort->timeline;
  line.onWrite = [&input, &line](const QByteArray& request) { Answer(input, line, request); };
  ChannelLog log(orbik::fuzz::ScratchFolder());
  TModBusdrv bus(log, std::move(serialPort), std::make_unique<MemoryGateway>(clock),
                 std::make_unique<VirtualWaits>(clock));
  ChannelSettings& settings = bus.Settings;
  settings.PortName = QStringLiteral("ttyS0");
  settings.BaudRate = 19200;
  settings.GlobalTimeOut = 1500;
  settings.LocalTimeOut = 150;
  settings.AnswerPause = 50;
  settings.Retries = 1;
  const auto family = static_cast<DeviceFamily>(input.ConsumeIntegralInRange(0, 2));
  settings.MeterAddress = input.ConsumeIntegralInRange<std::uint8_t>(1, 250);
  const QDateTime start(
      QDate(2000 + input.ConsumeIntegralInRange(0, 99), input.ConsumeIntegralInRange(1, 12),
            input.ConsumeIntegralInRange(1, 28)),
      QTime(input.ConsumeIntegralInRange(0, 23), 0), Qt::UTC);
  RunTables tables;
  const bool stop = false;
  std::unique_ptr<MeterDriver> driver = MakeDriver(family, DriverContext{bus, log, tables, stop});
  try {
    Walk(*driver, tables, family, start);
  } catch (const ConversionError&) {
    // As above: the run would end here with the message.
  }
  bus.CloseChannel();
  orbik::fuzz::TrimLog(log);
  return 0;
}
