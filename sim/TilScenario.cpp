/*
 * Turns scenario text into a map from line address to meter contents. ParseTilScenario feeds the
 * split lines to a Parser, which collects the settings of one meter at a time and stores them
 * under all its addresses when the next "meter" line or the end of the text arrives. Errors in a
 * line are thrown as ScenarioError from wherever they are noticed. Lines take effect in file
 * order, so a later setting replaces an earlier one and records keep the order in which they were
 * written.
 */
#include "sim/TilScenario.h"

#include <QRegularExpression>
#include <QStringList>

#include "sim/ScenarioParsing.h"

namespace orbik::sim {
namespace {

// "YYYY-MM-DD" as the meter's bytes hold it (years 2000 to 2255), without asking whether the
// numbers form a date.
TilStamp Date(const QString& text) {
  // Month and day may have up to three digits because any byte value is allowed: "2024-13-200" is
  // accepted as month 13, day 200.
  static const QRegularExpression kForm(QStringLiteral("^(\\d{4})-(\\d{1,3})-(\\d{1,3})$"));
  const QRegularExpressionMatch match = kForm.match(text);
  if (!match.hasMatch()) throw ScenarioError{QStringLiteral("bad date \"%1\"").arg(text)};
  TilStamp stamp;
  stamp.year = ScenarioNumber(match.captured(1), 2000, 2255, "year");
  stamp.month = ScenarioNumber(match.captured(2), 0, 255, "month");
  stamp.day = ScenarioNumber(match.captured(3), 0, 255, "day");
  return stamp;
}

// "HH:MM:SS", bytes again: a second above 127 sets the byte's bit 7.
void Time(const QString& text, TilStamp& stamp) {
  // Fills only the time fields, leaving the date already in `stamp`.
  const QStringList parts = text.split(':');
  if (parts.size() != 3) throw ScenarioError{QStringLiteral("bad time \"%1\"").arg(text)};
  stamp.hour = ScenarioNumber(parts[0], 0, 255, "hour");
  stamp.minute = ScenarioNumber(parts[1], 0, 255, "minute");
  stamp.second = ScenarioNumber(parts[2], 0, 255, "second");
}

std::optional<TilArchive> ArchiveNamed(const QString& name) {
  if (name == QLatin1String("hourly")) return TilArchive::Hourly;
  if (name == QLatin1String("daily")) return TilArchive::Daily;
  if (name == QLatin1String("monthly")) return TilArchive::Monthly;
  return std::nullopt;
}

class Parser {
 public:
  explicit Parser(QDateTime now) : now_(std::move(now)) {}

  void Line(const std::vector<ScenarioWord>& words);
  TilMeters Finish() {
    // The last meter has no "meter" line after it to store it, so it is stored here. The map is
    // moved out, which makes this the parser's final call.
    Flush();
    return std::move(meters_);
  }

 private:
  void Flush();
  void Name(const std::vector<ScenarioWord>& words);
  void Record(TilArchive archive, const std::vector<ScenarioWord>& words);
  TilMeter& Current() {
    // Settings need an owner: without addresses they would be dropped by the next Flush.
    if (addresses_.empty()) throw ScenarioError{QStringLiteral("no \"meter\" line before this")};
    return current_;
  }

  QDateTime now_;
  TilMeters meters_;
  std::vector<std::uint8_t> addresses_;
  TilMeter current_;
};

// Gives each address its own copy, then starts again from a default meter so that no setting leaks
// into the next one. Before the first "meter" line there are no addresses and nothing is stored.
void Parser::Flush() {
  for (const std::uint8_t address : addresses_) meters_[address] = current_;
  addresses_.clear();
  current_ = TilMeter();
}

void Parser::Name(const std::vector<ScenarioWord>& words) {
  ExpectWordCount(words, 3);
  const int slot = ScenarioNumber(words[1].text, 0, kTilSlots - 1, "slot");
  if (!words[2].quoted) throw ScenarioError{QStringLiteral("a text in double quotes is missing")};
  // The limit counts encoded bytes, not characters, since a name must fit its four-byte place in
  // the name block.
  if (words[2].bytes.size() > kTilNameBytes)
    throw ScenarioError{QStringLiteral("the name is longer than %1 bytes").arg(kTilNameBytes)};
  Current().names[slot] = words[2].bytes;
}

void Parser::Record(TilArchive archive, const std::vector<ScenarioWord>& words) {
  TilMeter& meter = Current();
  if (words.size() < 3) throw ScenarioError{QStringLiteral("a date and an hour are missing")};
  // Slots that the line does not mention keep the value 0.
  TilRecord record;
  record.stamp = Date(words[1].text);
  record.stamp.hour = ScenarioNumber(words[2].text, 0, 255, "hour");
  for (std::size_t i = 3; i < words.size(); ++i) {
    // "6=71.5" splits into slot 6 and a number; a second "=" or a quoted word is refused.
    const QStringList pair = words[i].text.split('=');
    if (pair.size() != 2 || words[i].quoted)
      throw ScenarioError{QStringLiteral("\"%1\" is no SLOT=VALUE").arg(words[i].text)};
    const int slot = ScenarioNumber(pair[0], 0, kTilSlots - 1, "slot");
    const std::optional<std::uint32_t> word = TilSlotWord(slot, pair[1]);
    if (!word) throw ScenarioError{QStringLiteral("bad value \"%1\"").arg(pair[1])};
    record.words[slot] = *word;
  }
  // Records are not sorted, so a scenario can hold an archive that is out of order. An archive
  // command searches in this same order.
  meter.archives[static_cast<int>(archive)].push_back(record);
}

void Parser::Line(const std::vector<ScenarioWord>& words) {
  const QString& keyword = words[0].text;
  if (words[0].quoted) throw ScenarioError{QStringLiteral("a line begins with a keyword")};
  if (keyword == QLatin1String("meter")) {
    // The previous meter must be stored before the new addresses are checked; otherwise an address
    // repeated from the meter just above would go unnoticed.
    Flush();
    addresses_ = ScenarioAddresses(words);
    for (const std::uint8_t address : addresses_)
      if (meters_.count(address))
        throw ScenarioError{QStringLiteral("address %1 is described twice").arg(address)};
  } else if (keyword == QLatin1String("demo")) {
    ExpectWordCount(words, 1);
    // Replaces the whole meter, including settings given above this line. Lines that adjust the
    // demo content must therefore follow it; their records are appended after the demo ones.
    Current() = DemoTilMeter(now_);
  } else if (keyword == QLatin1String("model")) {
    ExpectWordCount(words, 2);
    if (words[1].text == QLatin1String("none"))
      Current().model.reset();
    else
      Current().model = static_cast<std::uint8_t>(ScenarioNumber(words[1].text, 0, 255, "model"));
  } else if (keyword == QLatin1String("clock")) {
    // No stored clock means that the computer's time is used, which also undoes a clock set
    // earlier.
    if (words.size() == 2 && words[1].text == QLatin1String("now")) {
      Current().clock.reset();
    } else {
      ExpectWordCount(words, 3);
      TilStamp stamp = Date(words[1].text);
      Time(words[2].text, stamp);
      Current().clock = stamp;
    }
  } else if (keyword == QLatin1String("factory")) {
    // The keyword and exactly eight data bytes.
    ExpectWordCount(words, 9);
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(ScenarioNumber(words[i + 1].text, 0, 255, "byte"));
    Current().factory = bytes;
  } else if (keyword == QLatin1String("name")) {
    Name(words);
  } else if (const std::optional<TilArchive> archive = ArchiveNamed(keyword)) {
    Record(*archive, words);
  } else {
    throw ScenarioError{QStringLiteral("unknown keyword \"%1\"").arg(keyword)};
  }
}

}  // namespace

std::optional<TilMeters> ParseTilScenario(const QString& text, const QDateTime& now,
                                          QString* error) {
  Parser parser(now);
  if (!ParseScenarioText(
          text, [&parser](const std::vector<ScenarioWord>& words) { parser.Line(words); }, error))
    return std::nullopt;
  // Called only after every line has been accepted, so an error never yields a partial set of
  // meters.
  TilMeters meters = parser.Finish();
  if (meters.empty()) {
    if (error) *error = QStringLiteral("the scenario describes no meter");
    return std::nullopt;
  }
  return meters;
}

}  // namespace orbik::sim
