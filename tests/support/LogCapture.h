// A channel log for tests: written to a temporary program folder, with every line also kept in
// memory without its time prefix.
#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include "modbus/ChannelLog.h"

namespace orbik {

class LogCapture : public LogPane {
 public:
  LogCapture();

  ChannelLog& Log() { return log_; }
  // The lines so far, each without the "hh:mm:ss.zzz: " prefix.
  QStringList Lines() const { return lines_; }
  // The lines that begin with `prefix`.
  QStringList LinesStartingWith(const QString& prefix) const;
  void Clear() { lines_.clear(); }

  void AddLine(const QString& line) override;
  void ReplaceLastLine(const QString& line) override;
  void DeleteLastLine() override;
  void AppendToLastLine(const QString& text) override;

 private:
  QTemporaryDir folder_;
  ChannelLog log_;
  QStringList lines_;
};

}  // namespace orbik
