// The log pane: its lines after every kind of change, and the channel log writing into it.
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "app/ui/LogMemo.h"
#include "modbus/ChannelLog.h"

using namespace orbik;

namespace {

// Reads the pane through its own idea of a line, so a line that contains a break comes back as one
// entry and not as two.
QStringList Lines(const LogMemo& memo) {
  QStringList lines;
  for (int i = 0; i < memo.LineCount(); ++i) lines << memo.Line(i);
  return lines;
}

}  // namespace

class TestLogMemo : public QObject {
  Q_OBJECT

 private slots:
  // Each step: "+text" adds a line, "=text" replaces the last, "-" deletes it, "&text" appends.
  void changes_data() {
    // The first character of a step picks the call and the rest is its text, so a bare "+" adds an
    // empty line.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("adding") << QStringList{"+a", "+", "+c"} << QStringList{"a", "", "c"};
    QTest::newRow("replacing the last") << QStringList{"+a", "+b", "=B"} << QStringList{"a", "B"};
    QTest::newRow("replacing with empty") << QStringList{"+a", "+b", "="} << QStringList{"a", ""};
    QTest::newRow("deleting the last") << QStringList{"+a", "+b", "-"} << QStringList{"a"};
    QTest::newRow("deleting the only line") << QStringList{"+a", "-"} << QStringList{};
    QTest::newRow("deleting an empty line")
        << QStringList{"+a", "+", "-", "+c"} << QStringList{"a", "c"};
    // The third "-" meets a pane that is already empty and has to do nothing; the line added next
    // becomes the first.
    QTest::newRow("deleting down to nothing and on")
        << QStringList{"+a", "+b", "-", "-", "-", "+c"} << QStringList{"c"};
    QTest::newRow("appending") << QStringList{"+a", "+b", "&.", "&."} << QStringList{"a", "b.."};
    QTest::newRow("progress line")
        << QStringList{"+Чтение", "+1 из 60", "=2 из 60", "=3 из 60", "-", "+Готово"}
        << QStringList{"Чтение", "Готово"};
    QTest::newRow("replacing on an empty pane adds") << QStringList{"=a"} << QStringList{"a"};
    QTest::newRow("appending on an empty pane adds") << QStringList{"&a"} << QStringList{"a"};
    // A break inside the text does not start a new line of the pane: both CR and LF read back as
    // "\n" within the same entry, and the last line is still "c\rd" as a whole when "\ne" is
    // appended.
    QTest::newRow("line breaks inside a line")
        << QStringList{"+a\nb", "+c\rd", "&\ne"} << QStringList{"a\nb", "c\nd\ne"};
  }
  void changes() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    LogMemo memo;
    for (const QString& step : steps) {
      const QString text = step.mid(1);
      switch (step.at(0).toLatin1()) {
        case '+':
          memo.AddLine(text);
          break;
        case '=':
          memo.ReplaceLastLine(text);
          break;
        case '-':
          memo.DeleteLastLine();
          break;
        case '&':
          memo.AppendToLastLine(text);
          break;
      }
    }
    QCOMPARE(Lines(memo), lines);
    // A text document keeps one block even when it is empty, so "+a", "-" leaves no lines but a
    // block count of 1.
    QCOMPARE(memo.document()->blockCount(), std::max<int>(1, lines.size()));
  }

  void showsTheNewestLine() {
    LogMemo memo;
    memo.resize(200, 100);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    for (int i = 0; i < 200; ++i) memo.AddLine(QString::number(i));
    QTRY_COMPARE(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());
    // Without this check the comparison above could pass as 0 == 0 on a pane with nothing to
    // scroll.
    QVERIFY(memo.verticalScrollBar()->maximum() > 0);
    QVERIFY(memo.isReadOnly());
  }

  // Each change repaints only part of the pane: the screen must still show what a full repaint
  // shows, whether the pane is filling or full, and whether lines wrap or not.
  void showsWhatItHoldsAfterEveryChange() {
    LogMemo memo;
    memo.resize(200, 150);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // Pending paint events are handled first, so the picture taken holds the repaint that the last
    // change asked for.
    const auto screen = [&memo] {
      QCoreApplication::processEvents();
      return QGuiApplication::primaryScreen()->grabWindow(memo.winId()).toImage();
    };
    // More than 130 characters, far too wide for a pane of 200 pixels, so this line wraps.
    const QString wrapping =
        QStringLiteral("<< 01 03 F0").append(QStringLiteral(" 2A").repeated(40));
    // A round adds two lines and deletes one, so the pane holds one line more after each. Odd and
    // even rounds differ in whether the last line is wrapped when it is appended to and deleted.
    for (int round = 0; round < 8; ++round) {
      const QString progress = QStringLiteral("01.01.2024 %1:00 --> %2").arg(round).arg(round + 1);
      const std::function<void()> steps[] = {
          [&] { memo.AddLine(QStringLiteral("---")); },
          [&] { memo.AddLine(wrapping); },
          [&] { memo.ReplaceLastLine(progress); },
          [&] { memo.ReplaceLastLine(round % 2 ? wrapping : QStringLiteral("short")); },
          [&] { memo.AppendToLastLine(QStringLiteral(".")); },
          [&] { memo.DeleteLastLine(); },
      };
      for (const auto& step : steps) {
        step();
        const QImage shown = screen();
        // Marks the whole pane for painting, so the second picture is a full repaint to hold
        // against the first. The scroll bar is a widget of its own and has to be marked
        // separately.
        memo.viewport()->update();
        memo.verticalScrollBar()->update();
        QCOMPARE(shown, screen());
      }
    }
  }

  void channelLogWritesIntoIt() {
    QTemporaryDir folder;
    // The clock is fixed at 12:00:01.250, which makes the time in front of the first line
    // predictable.
    ChannelLog log(folder.path() + u'/',
                   [] { return QDateTime(QDate(2017, 3, 1), QTime(12, 0, 1, 250)); });
    LogMemo memo;
    log.SetPane(&memo);
    log.Write(QStringLiteral("AT\r\nOK"));
    log.Write(QStringLiteral("=========="));
    // One Write gives two pane lines: the CR ends the first and the LF stays at the head of the
    // second. The time stands before the first line only, and the row of equals signs gets none.
    QCOMPARE(Lines(memo), QStringList({"12:00:01.250: AT", "\nOK", "=========="}));
  }
};

QTEST_MAIN(TestLogMemo)
#include "tst_log_memo.moc"
