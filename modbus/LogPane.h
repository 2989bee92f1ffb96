// The log pane of the main window as the channel log, the reading run, the modem dialling and
// the parameter-name progress see it: a list of lines whose last line can change.
#pragma once

#include <QString>

namespace orbik {

class LogPane {
 public:
  virtual ~LogPane() = default;
  virtual void AddLine(const QString& line) = 0;
  virtual void ReplaceLastLine(const QString& line) = 0;
  virtual void DeleteLastLine() = 0;
  virtual void AppendToLastLine(const QString& text) = 0;
};

}  // namespace orbik
