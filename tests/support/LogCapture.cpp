/*
 * Attaches itself to a ChannelLog as its pane and mirrors the pane calls in a list of lines that
 * tests can read.
 */
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QRegularExpression>

namespace orbik {
namespace {

// "12:34:56.789: Sent" becomes "Sent"; a line without such a beginning stays as it is.
QString WithoutTimePrefix(const QString& line) {
  static const QRegularExpression prefix(QStringLiteral("^\\d\\d\\D\\d\\d\\D\\d\\d\\.\\d{3}: "));
  return QString(line).remove(prefix);
}

}  // namespace

// folder_ is declared before log_, so its path exists by the time log_ is built from it.
LogCapture::LogCapture() : log_(folder_.path() + QDir::separator()) {
  log_.SetPane(this);
}

QStringList LogCapture::LinesStartingWith(const QString& prefix) const {
  QStringList found;
  for (const QString& line : lines_)
    if (line.startsWith(prefix)) found << line;
  return found;
}

void LogCapture::AddLine(const QString& line) {
  lines_ << WithoutTimePrefix(line);
}

void LogCapture::ReplaceLastLine(const QString& line) {
  if (lines_.isEmpty())
    AddLine(line);
  else
    lines_.back() = WithoutTimePrefix(line);
}

void LogCapture::DeleteLastLine() {
  if (!lines_.isEmpty()) lines_.removeLast();
}

void LogCapture::AppendToLastLine(const QString& text) {
  if (lines_.isEmpty())
    lines_ << text;
  else
    lines_.back() += text;
}

}  // namespace orbik
