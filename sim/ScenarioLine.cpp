/*
 * Scans a line once from left to right and cuts it into words, with a single index that each
 * branch moves past what it has taken. Quoted texts are built up twice in step, as characters and
 * as the code page bytes a meter stores. The first error drops the words found so far.
 */
#include "sim/ScenarioLine.h"

#include "modbus/Ansi.h"

namespace orbik::sim {
namespace {

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::vector<ScenarioWord>> SplitScenarioLine(const QString& line, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return std::nullopt;
  };
  std::vector<ScenarioWord> words;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n) {
    if (line[i].isSpace()) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    ScenarioWord word;
    // A quote also ends an unquoted word, so ab"cd" gives two words. The bytes of an unquoted word
    // stay empty.
    if (line[i] != '"') {
      const qsizetype start = i;
      while (i < n && !line[i].isSpace() && line[i] != '#' && line[i] != '"') ++i;
      word.text = line.mid(start, i - start);
      words.push_back(word);
      continue;
    }
    word.quoted = true;
    ++i;
    for (;;) {
      if (i >= n) return fail(QStringLiteral("a quoted text is not closed"));
      const QChar c = line[i++];
      if (c == '"') break;
      if (c != '\\') {
        word.text += c;
        word.bytes += ToAnsi(QString(c));
        continue;
      }
      if (i >= n) return fail(QStringLiteral("a backslash ends the line"));
      const QChar escaped = line[i++];
      if (escaped == '"' || escaped == '\\') {
        word.text += escaped;
        word.bytes += static_cast<char>(escaped.unicode());
      } else if (escaped == 'x') {
        // Both digits must lie within the line before either is read: \xC0 gives 12 * 16 + 0 =
        // 192.
        const int high = i + 1 < n ? HexDigit(line[i]) : -1;
        const int low = i + 1 < n ? HexDigit(line[i + 1]) : -1;
        if (high < 0 || low < 0) return fail(QStringLiteral("\\x needs two hexadecimal digits"));
        const int byte = high * 16 + low;
        i += 2;
        word.bytes += static_cast<char>(byte);
        word.text += AnsiChar(static_cast<unsigned char>(byte));
      } else {
        return fail(QStringLiteral("unknown escape \\%1").arg(escaped));
      }
    }
    // An empty pair of quotes still gives a word, with empty text.
    words.push_back(word);
  }
  return words;
}

}  // namespace orbik::sim
