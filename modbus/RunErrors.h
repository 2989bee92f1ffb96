// The failures that are raised instead of returned as a result code; each ends a reading run or a
// register probe with its own message.
#pragma once

#include <QString>
#include <stdexcept>

namespace orbik {

class RunError : public std::runtime_error {
 public:
  explicit RunError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// A log file or an output file that cannot be written.
class InputOutputError : public RunError {
  using RunError::RunError;
};

// A date or time in a meter's answer that forms no valid date, or a number text that is no number.
class ConversionError : public RunError {
  using RunError::RunError;
};

}  // namespace orbik
