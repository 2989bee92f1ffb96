// One line of a simulator scenario file cut into words: blanks separate words, "#" outside a
// quoted text starts a comment, and a text in double quotes is one word that may hold blanks.
// Inside quotes \" is a quote, \\ a backslash and \xHH the byte HH; every other character is
// stored in Windows-1251, the meters' code page.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace orbik::sim {

struct ScenarioWord {
  QString text;      // as written (for quoted texts: between the quotes, escapes undone)
  QByteArray bytes;  // a quoted text as the meter stores it
  bool quoted = false;
};

// The words of `line`; none with `*error` set when a quote is not closed or an escape is bad.
std::optional<std::vector<ScenarioWord>> SplitScenarioLine(const QString& line, QString* error);

}  // namespace orbik::sim
