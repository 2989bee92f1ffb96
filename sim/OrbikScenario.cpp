/*
 * Reads a scenario text into the meters of the simulator, line by line. Line acts on the keyword
 * of one line and changes the current meter; a "meter" line stores the finished meter under its
 * addresses and opens a blank one, and Finish stores the last. The form supplies the blank and
 * demo meters, the store keywords and the switches by which the families differ. Faults in a line
 * are thrown as ScenarioError, and a failed parse returns none.
 */
#include "sim/OrbikScenario.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "sim/ScenarioParsing.h"

namespace orbik::sim {
namespace {

constexpr int kNameBytes = 10;
constexpr int kFactoryBytes = 8;
// The room for a payload in a 240-byte item block: 240 - 18 - 2.
constexpr int kEntryBytes = 220;
constexpr std::size_t kMaxCounterNames = 20;  // the block fits one answer
constexpr std::size_t kMaxEventCodes = 20;

// "YYYY-MM-DD", taken as numbers without asking whether they form a date.
MeterStamp Date(const QString& text, int maxYear = 9999) {
  // Five digits let the clock's year reach 65535. 2024-13-45 passes: month and day need to fit a
  // byte, not a calendar.
  static const QRegularExpression kForm(QStringLiteral("^(\\d{1,5})-(\\d{1,3})-(\\d{1,3})$"));
  const QRegularExpressionMatch match = kForm.match(text);
  if (!match.hasMatch()) throw ScenarioError{QStringLiteral("bad date \"%1\"").arg(text)};
  MeterStamp stamp;
  stamp.year = ScenarioNumber(match.captured(1), 0, maxYear, "year");
  stamp.month = ScenarioNumber(match.captured(2), 0, 255, "month");
  stamp.day = ScenarioNumber(match.captured(3), 0, 255, "day");
  return stamp;
}

// "HH:MM:SS", numbers again.
void Time(const QString& text, MeterStamp& stamp) {
  const QStringList parts = text.split(':');
  if (parts.size() != 3) throw ScenarioError{QStringLiteral("bad time \"%1\"").arg(text)};
  stamp.hour = ScenarioNumber(parts[0], 0, 255, "hour");
  stamp.minute = ScenarioNumber(parts[1], 0, 255, "minute");
  stamp.second = ScenarioNumber(parts[2], 0, 255, "second");
}

// The returned reference points into `words` and lives no longer than they do; the limit counts
// bytes, not letters.
const QByteArray& Text(const std::vector<ScenarioWord>& words, std::size_t at, int maxBytes) {
  if (at >= words.size() || !words[at].quoted)
    throw ScenarioError{QStringLiteral("a text in double quotes is missing")};
  if (words[at].bytes.size() > maxBytes)
    throw ScenarioError{QStringLiteral("the text is longer than %1 bytes").arg(maxBytes)};
  return words[at].bytes;
}

std::optional<int> ChannelGroupNamed(const QString& name) {
  // The position in the list plus 1 is the group of ChannelKey, so the order here is fixed: "heat"
  // is 5.
  static const QStringList kGroups = {
      QStringLiteral("volume"),   QStringLiteral("mass"), QStringLiteral("temperature"),
      QStringLiteral("pressure"), QStringLiteral("heat"),
  };
  const qsizetype index = kGroups.indexOf(name);
  return index < 0 ? std::nullopt : std::optional(static_cast<int>(index) + 1);
}

bool IsJournal(Orbik30xStore store) {
  return store == Orbik30xStore::EventJournal || store == Orbik30xStore::ProtectedJournal;
}

// Builds one meter at a time in `current_` for the addresses in `addresses_`. An empty address
// list means that no "meter" line is open, and Current refuses changes then.
class Parser {
 public:
  Parser(QDateTime now, const OrbikScenarioForm& form)
      : now_(std::move(now)), form_(form), current_(form.blank()) {}

  void Line(const std::vector<ScenarioWord>& words);
  // The last meter has no "meter" line after it, so it is stored here. The result is moved out, so
  // this is the last call on a parser.
  OrbikMeters Finish() {
    Flush();
    return std::move(meters_);
  }

 private:
  void Flush();
  void Addresses(const std::vector<ScenarioWord>& words);
  void StoreItem(Orbik30xStore store, const std::vector<ScenarioWord>& words);
  std::optional<Orbik30xStore> StoreNamed(const QString& name) const;
  QByteArray EntryContents(const std::vector<ScenarioWord>& words) const;
  Orbik30xMeter& Current() {
    if (addresses_.empty()) throw ScenarioError{QStringLiteral("no \"meter\" line before this")};
    return current_;
  }

  QDateTime now_;
  const OrbikScenarioForm& form_;
  OrbikMeters meters_;
  std::vector<std::uint8_t> addresses_;
  Orbik30xMeter current_;
  // Set once the meter has records or entries; from then on "config" is refused.
  bool hasItems_ = false;
};

void Parser::Flush() {
  // Each address gets a copy of its own, so one description can serve many meters.
  for (const std::uint8_t address : addresses_) meters_[address] = current_;
  addresses_.clear();
  current_ = form_.blank();
  hasItems_ = false;
}

void Parser::Addresses(const std::vector<ScenarioWord>& words) {
  std::vector<std::uint8_t> addresses = ScenarioAddresses(words);
  // The finished meter must be stored before the check below, or an address repeated in the very
  // next "meter" line would not be found.
  Flush();
  for (const std::uint8_t address : addresses)
    if (meters_.count(address))
      throw ScenarioError{QStringLiteral("address %1 is described twice").arg(address)};
  addresses_ = std::move(addresses);
}

std::optional<Orbik30xStore> Parser::StoreNamed(const QString& name) const {
  for (const auto& [keyword, store] : form_.stores)
    if (keyword == name) return store;
  return std::nullopt;
}

// The words after the date and the hour: a text, or event codes from 0 to 255 (a 0 ends the
// list for the reader, but the meter keeps what follows it).
QByteArray Parser::EntryContents(const std::vector<ScenarioWord>& words) const {
  if (!form_.eventCodes) {
    ExpectWordCount(words, 4);
    return Text(words, 3, kEntryBytes);
  }
  // StoreItem has made sure of 3 words, so the unsigned subtraction cannot wrap; no codes give an
  // empty payload.
  if (words.size() - 3 > kMaxEventCodes)
    throw ScenarioError{QStringLiteral("more than %1 event codes").arg(kMaxEventCodes)};
  QByteArray codes;
  for (std::size_t i = 3; i < words.size(); ++i)
    codes.append(static_cast<char>(ScenarioNumber(words[i].text, 0, 255, "event code")));
  return codes;
}

void Parser::StoreItem(Orbik30xStore store, const std::vector<ScenarioWord>& words) {
  Orbik30xMeter& meter = Current();
  if (words.size() < 3) throw ScenarioError{QStringLiteral("a date and an hour are missing")};
  StoredItem item;
  item.stamp = Date(words[1].text);
  // Minute and second keep their 0, as a record line gives the hour alone.
  item.stamp.hour = ScenarioNumber(words[2].text, 0, 255, "hour");
  if (IsJournal(store)) {
    item.payload = EntryContents(words);
  } else {
    // Fewer values than slots are allowed, and RecordPayload fills the rest with 0; more are
    // refused, since a value without a type code cannot be encoded.
    const int slotCount = SlotCountOf(meter.typeCodes);
    if (static_cast<int>(words.size()) - 3 > slotCount)
      throw ScenarioError{
          QStringLiteral("more values than the %1 slots of \"config\"").arg(slotCount)};
    std::vector<std::uint32_t> values;
    for (std::size_t i = 3; i < words.size(); ++i) {
      const auto code = static_cast<std::uint8_t>(meter.typeCodes[static_cast<qsizetype>(i - 3)]);
      const std::optional<std::uint32_t> word = SlotWord(code, words[i].text);
      if (!word) throw ScenarioError{QStringLiteral("bad value \"%1\"").arg(words[i].text)};
      values.push_back(*word);
    }
    item.payload = RecordPayload(values);
  }
  // Appended after the whole line has parsed, in the order of the file, which becomes the order of
  // the record numbers.
  meter.stores[static_cast<int>(store)].push_back(item);
  hasItems_ = true;
}

void Parser::Line(const std::vector<ScenarioWord>& words) {
  const QString& keyword = words[0].text;
  if (words[0].quoted) throw ScenarioError{QStringLiteral("a line begins with a keyword")};
  if (keyword == QLatin1String("meter")) {
    Addresses(words);
  } else if (keyword == QLatin1String("demo")) {
    ExpectWordCount(words, 1);
    // Replaces the whole meter, so settings written before "demo" are lost and those after it
    // change the demo meter; its records are in place, so "config" can no longer follow.
    Current() = form_.demo(now_);
    hasItems_ = true;
  } else if (keyword == QLatin1String("model")) {
    ExpectWordCount(words, 2);
    if (words[1].text == QLatin1String("none"))
      Current().modelCode.reset();
    else
      Current().modelCode =
          static_cast<std::uint16_t>(ScenarioNumber(words[1].text, 0, 65535, "model"));
  } else if (keyword == QLatin1String("clock")) {
    if (words.size() == 2 && words[1].text == QLatin1String("now")) {
      Current().clock.reset();
    } else {
      ExpectWordCount(words, 3);
      MeterStamp stamp = Date(words[1].text, 65535);  // the clock keeps the year in 16 bits
      Time(words[2].text, stamp);
      Current().clock = stamp;
    }
  } else if (keyword == QLatin1String("factory")) {
    ExpectWordCount(words, 2);
    QByteArray number = Text(words, 1, kFactoryBytes);
    number.resize(kFactoryBytes, '\0');
    Current().factoryNumber = number;
  } else if (keyword == QLatin1String("config")) {
    // Stored words were encoded by the type codes in force then, so new codes would give them
    // another meaning.
    if (hasItems_) throw ScenarioError{QStringLiteral("\"config\" comes before the records")};
    if (words.size() - 1 > kOrbik30xSlots)
      throw ScenarioError{QStringLiteral("more than %1 type codes").arg(kOrbik30xSlots)};
    QByteArray codes;
    for (std::size_t i = 1; i < words.size(); ++i) {
      bool ok = false;
      const int code = words[i].text.toInt(&ok, 16);
      if (!ok || code < 0 || code > 255)
        throw ScenarioError{QStringLiteral("bad type code \"%1\"").arg(words[i].text)};
      codes.append(static_cast<char>(code));
    }
    Current().typeCodes = codes;
  } else if (const std::optional<int> group = ChannelGroupNamed(keyword); group && form_.ownNames) {
    ExpectWordCount(words, 3);
    // Channels 1 to 16 become 0 to 15, which keeps the keys of the groups apart: volume ends at 31
    // and mass begins at 32.
    const int channel = ScenarioNumber(words[1].text, 1, 16, "channel");
    Current().channelNames[ChannelKey(*group, channel - 1)] = Text(words, 2, kNameBytes);
  } else if (keyword == QLatin1String("counter") && form_.ownNames) {
    ExpectWordCount(words, 2);
    if (Current().counterNames.size() >= kMaxCounterNames)
      throw ScenarioError{QStringLiteral("more than %1 counter names").arg(kMaxCounterNames)};
    Current().counterNames.push_back(Text(words, 1, kNameBytes));
  } else if (const std::optional<Orbik30xStore> store = StoreNamed(keyword)) {
    StoreItem(*store, words);
  } else {
    throw ScenarioError{QStringLiteral("unknown keyword \"%1\"").arg(keyword)};
  }
}

}  // namespace

std::optional<OrbikMeters> ParseOrbikScenario(const QString& text, const QDateTime& now,
                                              const OrbikScenarioForm& form, QString* error) {
  Parser parser(now, form);
  if (!ParseScenarioText(
          text, [&](const std::vector<ScenarioWord>& words) { parser.Line(words); }, error))
    return std::nullopt;
  OrbikMeters meters = parser.Finish();
  // A text that parses can still hold no "meter" line, and that counts as a failure.
  if (meters.empty()) {
    if (error) *error = QStringLiteral("the scenario describes no meter");
    return std::nullopt;
  }
  return meters;
}

std::optional<OrbikMeters> LoadOrbikMeters(const QString& path, const QDateTime& now,
                                           const OrbikScenarioForm& form, QString* error) {
  if (path.isEmpty()) {
    OrbikMeters meters;
    // One `now` serves the whole loop, so the 250 meters are made for the same moment.
    for (int address = 1; address <= 250; ++address)
      meters[static_cast<std::uint8_t>(address)] = form.demo(now);
    return meters;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  return ParseOrbikScenario(QString::fromUtf8(file.readAll()), now, form, error);
}

}  // namespace orbik::sim
