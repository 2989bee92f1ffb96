/*
 * Walks the caller's argument list, held by reference, with one cursor; Value advances it too, so
 * an option's value is not met again as an option.
 */
#include "modbus/OptionReader.h"

namespace orbik {

OptionReader::OptionReader(const QStringList& arguments, QString* error)
    : arguments_(arguments), error_(error) {}

bool OptionReader::Next() {
  // At the end the cursor stays put, so Argument() still gives the last argument.
  if (at_ + 1 >= arguments_.size()) return false;
  ++at_;
  return true;
}

std::optional<QString> OptionReader::Value() {
  if (!Next()) return std::nullopt;
  return Argument();
}

std::optional<QString> OptionReader::RequiredValue(const QString& missing) {
  std::optional<QString> value = Value();
  if (!value || value->isEmpty()) return Fail(missing);
  return value;
}

std::nullopt_t OptionReader::Fail(const QString& text) {
  *error_ = text;
  return std::nullopt;
}

}  // namespace orbik
