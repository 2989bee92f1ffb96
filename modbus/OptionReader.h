// A command line read argument by argument, for the programs without a window: an option's value
// is the argument after it, and the first thing wrong ends the reading with a text that says so.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orbik {

class OptionReader {
 public:
  // `error` receives the text of what is wrong.
  OptionReader(const QStringList& arguments, QString* error);

  // Moves to the next argument; false after the last.
  bool Next();
  const QString& Argument() const { return arguments_[at_]; }

  // The argument after the current one, taken as its value; nothing after the last.
  std::optional<QString> Value();
  // The value, which must not be empty; nothing, with `missing` as the error, otherwise.
  std::optional<QString> RequiredValue(const QString& missing);

  // `text` as the error; nothing, for `return reader.Fail(...)` out of a reading.
  std::nullopt_t Fail(const QString& text);

 private:
  const QStringList& arguments_;
  QString* error_;
  qsizetype at_ = -1;
};

}  // namespace orbik
