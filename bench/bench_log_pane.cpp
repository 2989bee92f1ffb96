// How long one change of the log pane takes with 1,000 and with 100,000 lines in it: adding a
// line, replacing the last line, deleting the last line and appending to it must not grow with
// the number of lines.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "app/ui/LogMemo.h"

namespace {

constexpr int kRepeats = 2000;

// Microseconds per call of `change`, averaged over kRepeats calls; with `repaint`, the pane is
// repainted after every change, as it is when the transport dispatches events while it waits.
template <typename Change>
double PerCall(bool repaint, Change change) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kRepeats; ++i) {
    change(i);
    if (repaint) QApplication::processEvents();
  }
  return double(timer.nsecsElapsed()) / 1000.0 / kRepeats;
}

void Measure(int lines, bool repaint) {
  orbik::LogMemo memo;
  memo.resize(359, 546);
  memo.show();
  const QString line = QStringLiteral("12:00:01.250: >> 05 03 00 00 00 0A C5 CD");
  for (int i = 0; i < lines; ++i) memo.AddLine(line);
  QApplication::processEvents();

  const double add = PerCall(repaint, [&](int) { memo.AddLine(line); });
  for (int i = 0; i < kRepeats; ++i) memo.DeleteLastLine();
  const double replace = PerCall(repaint, [&](int i) {
    memo.ReplaceLastLine(QStringLiteral("Чтение имён параметров: %1 из 60").arg(i));
  });
  const double append = PerCall(repaint, [&](int) { memo.AppendToLastLine(QStringLiteral(".")); });
  const double deleteAndAdd = PerCall(repaint, [&](int) {
    memo.DeleteLastLine();
    memo.AddLine(line);
  });
  std::printf("| %d | %s | %.1f | %.1f | %.1f | %.1f |\n", lines, repaint ? "yes" : "no", add,
              replace, append, deleteAndAdd);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::printf("Microseconds per change, averaged over %d changes; the pane shown (offscreen)\n\n",
              kRepeats);
  std::printf("| lines | repainted | add | replace last | append to last | delete last + add |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (bool repaint : {false, true}) {
    for (int lines : {1000, 100000}) Measure(lines, repaint);
  }
  return 0;
}
