// The texts made of a meter's values and words: value and flag texts of every family, numbers in
// the general format, the one-line and column forms of a meter's texts, and safe folder names.
//
// Properties: a value text is one line and adds no column (no ";"); a number reads back as the
// value to 15 significant digits, in plain notation exactly when it is at least 0.0001 and below
// 10^15, with the separator asked for and nothing else but digits, "-" and "E"; infinities and
// NaN are "INF" and "NAN" with the value's sign; a safe folder name is safe, and a name that is
// already safe stays as it is.
#include <fuzzer/FuzzedDataProvider.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <bit>
#include <cmath>
#include <memory>

#include "app/MeterText.h"
#include "app/ReadingRun.h"
#include "app/SafeFolderName.h"
#include "app/ValueText.h"
#include "fuzz/FuzzChecks.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/MemoryLines.h"

using namespace orbik;
using orbik::fuzz::IsSafeFolderName;
using orbik::fuzz::Require;
using orbik::fuzz::RequireOneLine;
using orbik::fuzz::RequireSafeFolderName;

namespace {

// The drivers of the three families, for their flag texts; they never reach their line here.
class Families {
 public:
  Families()
      : log_(folder_.path() + u'/'),
        bus_(log_, std::make_unique<MemorySerialPort>(clock_),
             std::make_unique<MemoryGateway>(clock_), std::make_unique<VirtualWaits>(clock_)) {
    for (int family = 0; family < 3; ++family)
      drivers_[family] =
          MakeDriver(static_cast<DeviceFamily>(family), DriverContext{bus_, log_, tables_, stop_});
  }
  const MeterDriver& Driver(int family) const { return *drivers_[family]; }

 private:
  QTemporaryDir folder_;
  VirtualClock clock_;
  ChannelLog log_;
  TModBusdrv bus_;
  RunTables tables_;
  bool stop_ = false;
  std::array<std::unique_ptr<MeterDriver>, 3> drivers_;
};

void CheckNumber(double value, QChar separator) {
  const QString text = NumberText(value, separator);
  if (!std::isfinite(value)) {
    const QString word = std::isnan(value) ? QStringLiteral("NAN") : QStringLiteral("INF");
    Require(text == (std::signbit(value) ? u'-' + word : word), "INF or NAN misspelt", text);
    return;
  }
  const QString sep = QRegularExpression::escape(separator);
  const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(%1[0-9]*[1-9])?$").arg(sep));
  const QRegularExpression scientific(
      QStringLiteral("^-?[1-9](%1[0-9]*[1-9])?E-?[1-9][0-9]*$").arg(sep));
  const bool isPlain = plain.match(text).hasMatch();
  Require(isPlain || scientific.match(text).hasMatch(), "a number in no general format", text);
  bool ok = false;
  const double back = QString(text).replace(separator, u'.').toDouble(&ok);
  if (!ok) {
    // Rounded to 15 digits, the largest values pass the largest double.
    Require(std::fabs(value) > 1e308, "a number that does not read back", text);
    return;
  }
  Require(std::fabs(back - value) <= 1e-14 * std::fabs(value),
          "a number that reads back as another", text);
  const double magnitude = std::fabs(back);
  Require(isPlain == (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15)),
          "plain and scientific notation mixed up", text);
  QString digits = text.left(text.indexOf(u'E')).remove(u'-').remove(separator);
  while (digits.startsWith(u'0')) digits.remove(0, 1);
  while (digits.endsWith(u'0')) digits.chop(1);
  Require(digits.size() <= 15, "more than 15 significant digits", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const Families families;
  FuzzedDataProvider input(bytes, size);
  const QChar separator = input.ConsumeBool() ? u',' : u'.';
  const double value = input.ConsumeFloatingPoint<double>();
  const double raw = std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
  for (const double v : {value, raw, std::trunc(raw), double(float(raw))}) {
    CheckNumber(v, separator);
    for (const std::uint16_t kind : {kFlags, kVolume, kTime}) {
      for (int family = 0; family < 3; ++family) {
        const MeterDriver& driver = families.Driver(family);
        const QString text = ValueText(
            v, kind, [&driver](std::uint32_t flags) { return driver.FlagsToText(flags); },
            separator);
        RequireOneLine(text, "a value text broken");
        Require(!text.isEmpty() && !text.contains(u';'), "a value text that adds a column", text);
      }
    }
  }
  const QString flagsFamilyText = families.Driver(input.ConsumeIntegralInRange(0, 2))
                                      .FlagsToText(input.ConsumeIntegral<std::uint32_t>());
  RequireOneLine(flagsFamilyText, "a flag text broken");
  Require(!flagsFamilyText.contains(u';'), "a flag text that adds a column", flagsFamilyText);

  const std::string rest = input.ConsumeRemainingBytesAsString();
  const QString text = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
  const QString name = SafeFolderName(text);
  RequireSafeFolderName(name);
  if (IsSafeFolderName(text)) Require(name == text, "a safe name changed", text);
  Require(name.size() <= text.size() + 1, "a folder name that grew by more than its \"_\"", text);
  const QString line = OneLineText(text);
  RequireOneLine(line, "a meter's text that breaks its line");
  Require(line.size() == text.size(), "a meter's text that changed its length");
  const QString column = ColumnText(text);
  RequireOneLine(column, "a meter's field that breaks its line");
  Require(!column.contains(u';'), "a meter's field that adds a column", column);
  return 0;
}
