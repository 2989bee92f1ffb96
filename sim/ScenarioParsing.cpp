/*
 * Runs a scenario text line by line through the splitter and a family's handler, and gives the
 * checks such a handler can use. The checks report by throwing ScenarioError, which
 * ParseScenarioText turns into the numbered message; called outside a handler, they leave the
 * catching to the caller. Lines before the failing one have already been handled.
 */
#include "sim/ScenarioParsing.h"

#include <QStringList>
#include <algorithm>

namespace orbik::sim {

bool ParseScenarioText(const QString& text,
                       const std::function<void(const std::vector<ScenarioWord>&)>& line,
                       QString* error) {
  const QStringList lines = text.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString why;
    try {
      const auto words = SplitScenarioLine(lines[i], &why);
      if (!words) throw ScenarioError{why};
      if (!words->empty()) line(*words);
    } catch (const ScenarioError& failure) {
      if (error) *error = QStringLiteral("scenario line %1: %2").arg(i + 1).arg(failure.why);
      return false;
    }
  }
  return true;
}

int ScenarioNumber(const QString& text, int min, int max, const char* what) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < min || value > max)
    throw ScenarioError{QStringLiteral("bad %1 \"%2\" (%3 to %4)")
                            .arg(QLatin1String(what), text)
                            .arg(min)
                            .arg(max)};
  return value;
}

void ExpectWordCount(const std::vector<ScenarioWord>& words, std::size_t count) {
  // The message leaves out the keyword: a count of 3 reads as 2 words. The list must not be empty,
  // since its first word is named.
  if (words.size() != count)
    throw ScenarioError{QStringLiteral("%1 expects %2 words").arg(words[0].text).arg(count - 1)};
}

std::vector<std::uint8_t> ScenarioAddresses(const std::vector<ScenarioWord>& words) {
  if (words.size() < 2) throw ScenarioError{QStringLiteral("\"meter\" needs an address")};
  std::vector<std::uint8_t> addresses;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const QStringList range = words[i].text.split('-');
    if (range.size() > 2)
      throw ScenarioError{QStringLiteral("bad address \"%1\"").arg(words[i].text)};
    const int first = ScenarioNumber(range.front(), 1, 250, "address");
    // A single address is both front and back, so 7 is the range 7 to 7. With first as the
    // minimum, 9-5 is refused.
    const int last = ScenarioNumber(range.back(), first, 250, "address");
    for (int address = first; address <= last; ++address) {
      const auto a = static_cast<std::uint8_t>(address);
      // Overlaps count as duplicates too: "1-3 2" fails at 2.
      if (std::find(addresses.begin(), addresses.end(), a) != addresses.end())
        throw ScenarioError{QStringLiteral("address %1 is described twice").arg(address)};
      addresses.push_back(a);
    }
  }
  return addresses;
}

}  // namespace orbik::sim
