// How long one change of the log pane takes with 1,000 and with 100,000 lines in it: adding a
// line, replacing the last line, deleting the last line and appending to it must not grow with
// the number of lines.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "app/ui/LogMemo.h"

namespace {

constexpr int kRepeats = 2000;

// Microseconds per call of `change`, averaged over kRepeats calls.
template <typename Change>
double PerCall(Change change) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kRepeats; ++i) change(i);
  return double(timer.nsecsElapsed()) / 1000.0 / kRepeats;
}

void Measure(int lines) {
  orbik::LogMemo memo;
  memo.resize(359, 546);
  memo.show();
  const QString line = QStringLiteral("12:00:01.250: >> 05 03 00 00 00 0A C5 CD");
  for (int i = 0; i < lines; ++i) memo.AddLine(line);
  QApplication::processEvents();

  const double add = PerCall([&](int) {
    memo.AddLine(line);
    QApplication::processEvents();
  });
  for (int i = 0; i < kRepeats; ++i) memo.DeleteLastLine();
  const double replace = PerCall([&](int i) {
    memo.ReplaceLastLine(QStringLiteral("Чтение имён параметров: %1 из 60").arg(i));
    QApplication::processEvents();
  });
  const double append = PerCall([&](int) {
    memo.AppendToLastLine(QStringLiteral("."));
    QApplication::processEvents();
  });
  const double deleteAndAdd = PerCall([&](int) {
    memo.DeleteLastLine();
    memo.AddLine(line);
    QApplication::processEvents();
  });
  std::printf(
      "%7d lines: add %7.1f us, replace last %7.1f us, append to last %7.1f us, "
      "delete last + add %7.1f us\n",
      lines, add, replace, append, deleteAndAdd);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::printf(
      "Log pane, %d changes each, the pane shown (offscreen), events processed after "
      "every change\n",
      kRepeats);
  for (int lines : {1000, 100000}) Measure(lines);
  return 0;
}
