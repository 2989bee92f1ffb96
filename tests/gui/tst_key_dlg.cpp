// The message dialog: what each kind shows, the keyboard, the height rule and the placement.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/ui/Key_Dlg.h"

using namespace orbik;

namespace {

using Show = int (TKeyDlg::*)(const QString&);

// A name that matches none of the three kinds falls through to ShowCont, so a misspelt kind in a
// data row opens the continue request instead of failing here.
Show ShowOf(const QString& kind) {
  if (kind == "error") return &TKeyDlg::ShowError;
  if (kind == "confirmation") return &TKeyDlg::ShowConf;
  if (kind == "information") return &TKeyDlg::ShowInf;
  return &TKeyDlg::ShowCont;
}

// What the open dialog showed, taken while it was open.
struct Seen {
  QString caption;
  QStringList buttons;  // the visible ones, by caption
  QString focused;
  QStringList pictures;  // the visible ones
  QColor colour;
  QSize size;
  // Holds the tops of all three buttons, hidden ones included, in the order Yes, No, OK. The list
  // therefore has three entries whatever the kind.
  QList<int> buttonTops;
  QRect outer;  // the frame's place
};

// Has to run while the dialog is open: the children of a hidden window report isVisible() as
// false, and the focus widget belongs to the dialog only as long as the dialog has the focus.
Seen Look(TKeyDlg& dialog) {
  Seen seen;
  seen.caption = dialog.windowTitle();
  for (QPushButton* button : {dialog.btnYes, dialog.btnNo, dialog.OKBtn}) {
    if (button->isVisible()) seen.buttons << button->text();
    seen.buttonTops << button->y();
  }
  // When the focus is on something other than a push button the cast gives null and `focused`
  // stays empty, which no row of kinds expects.
  if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()))
    seen.focused = focused->text();
  const std::pair<QLabel*, const char*> pictures[] = {
      {dialog.imgError, "error"}, {dialog.imgInf, "information"}, {dialog.imgConf, "question"}};
  for (const auto& [picture, name] : pictures) {
    if (picture->isVisible()) seen.pictures << name;
  }
  seen.colour = dialog.Label1->palette().color(QPalette::WindowText);
  seen.size = dialog.size();
  // frameGeometry() includes the window's frame while size() above does not: placement compares
  // the first, height the second.
  seen.outer = dialog.frameGeometry();
  return seen;
}

}  // namespace

// One dialog serves the whole class, and Qt Test runs the slots in the order they are declared.
// What one test leaves in the dialog is therefore the starting state of the next, so moving a slot
// or a row changes what is tested.
class TestKeyDlg : public QObject {
  Q_OBJECT

  QWidget mainWindow;
  // Made in initTestCase, once the main window is on the screen, because the dialog's place is
  // worked out from that window.
  TKeyDlg* dialog = nullptr;

  // Shows `text` as `kind`; while it is open, notes what it shows and then runs `answer`.
  int ShowAndAnswer(const QString& kind, const QString& text, std::function<void(TKeyDlg&)> answer,
                    Seen* seen = nullptr) {
    // Stays false when one of the waits below gives up, since QTRY_VERIFY then returns from the
    // lambda before the answer is run.
    bool answered = false;
    // A dialog that the answer failed to close must not leave the test waiting.
    QTimer fallback;
    fallback.setSingleShot(true);
    // No test expects -1, so where the result is compared, a dialog closed by the fallback fails
    // that comparison. The timer is a local object and cannot fire once this function has
    // returned.
    connect(&fallback, &QTimer::timeout, dialog, [this] { dialog->done(-1); });
    // Queued before the dialog opens, because the show call further down returns with the answer
    // and so blocks until there is one. The dialog's own event loop runs this lambda.
    QTimer::singleShot(0, this, [&] {
      // The five seconds start here, inside the dialog's event loop, so they cover the two waits
      // as well as the answer.
      fallback.start(5000);
      QTRY_VERIFY(dialog->isVisible() && QApplication::activeModalWidget() == dialog);
      QTRY_VERIFY(QApplication::focusWidget() != nullptr);
      if (seen) *seen = Look(*dialog);
      answer(*dialog);
      answered = true;
    });
    const int result = (dialog->*ShowOf(kind))(text);
    if (!answered) qWarning("the dialog closed before it was answered");
    return result;
  }

  // Key events as the window system delivers them, to the focused widget and on to its parents
  // (QTest's own key clicks know no Break key).
  static void Keys(TKeyDlg&, const QList<int>& keys) {
    // Each event is handled before sendEvent returns, and the focus is looked up afresh for the
    // next one. With Tab and then Return on a confirmation, the Tab press moves the focus from
    // "Да" to "Нет", so Return lands on "Нет" and the result is 7.
    for (int key : keys) {
      // Pause counts as Break only together with Ctrl, so that key is sent with the modifier; the
      // separate Break key, Key_Cancel, is sent bare.
      const auto modifiers = key == Qt::Key_Pause ? Qt::ControlModifier : Qt::NoModifier;
      for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWidget* focused = QApplication::focusWidget();
        // A key press may close the dialog and leave no widget with the focus; its release and the
        // keys after it are then dropped.
        if (!focused) return;
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(focused, &event);
      }
    }
  }

 private slots:
  void initTestCase() {
    mainWindow.setFixedSize(759, 595);
    mainWindow.move(20, 10);
    mainWindow.show();
    // The frame's margins are known only after the window system has shown the window, and the
    // expected places in placement are counted from the frame.
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    dialog = new TKeyDlg(&mainWindow);
  }

  // Has to stay the first test: the Error kind, the empty text and the height of 106 are those of
  // a dialog that has not yet shown a message. Here it is centred on the screen's work area, not
  // placed against the main window as in placement.
  void startsAsAnErrorCentredInTheWorkArea() {
    QCOMPARE(dialog->DialogKind(), TKeyDlg::Kind::Error);
    QVERIFY(dialog->Label1->text().isEmpty());
    dialog->ShowAndHideAtStartUp();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Ошибка"));
    QCOMPARE(dialog->size(), QSize(344, 106));
    const QRect area = dialog->screen()->availableGeometry();
    QCOMPARE(dialog->frameGeometry().center(), area.center());
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
  }

  // Rows run in order on the one dialog, so each kind follows another one.
  void kinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("result");  // of Enter on the focused button
    QTest::newRow("confirmation") << "confirmation"
                                  << "Подтверждение" << QStringList{"Да", "Нет"} << "Да"
                                  << "question" << QColor(Qt::black) << kResultYes;
    // Following a confirmation, this row proves that the two buttons and the question picture go
    // away and the text turns red. The next row proves that the red is taken back.
    QTest::newRow("error after confirmation") << "error"
                                              << "Ошибка" << QStringList{"Закрыть"} << "Закрыть"
                                              << "error" << QColor(Qt::red) << kResultOk;
    QTest::newRow("continue-request") << "continue"
                                      << "Запрос" << QStringList{"Дальше", "Отменить"} << "Дальше"
                                      << "question" << QColor(Qt::black) << kResultYes;
    QTest::newRow("information") << "information"
                                 << "Информация" << QStringList{"Закрыть"} << "Закрыть"
                                 << "information" << QColor(Qt::black) << kResultOk;
    // The same expectations as the first row, now after a kind with one button: "Да" and "Нет"
    // have to come back and "Да" has to regain the focus.
    QTest::newRow("confirmation after information")
        << "confirmation"
        << "Подтверждение" << QStringList{"Да", "Нет"} << "Да"
        << "question" << QColor(Qt::black) << kResultYes;
  }
  void kinds() {
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);
    QFETCH(QString, focused);
    QFETCH(QString, picture);
    QFETCH(QColor, colour);
    QFETCH(int, result);
    Seen seen;
    const int answer = ShowAndAnswer(
        kind, QStringLiteral("Сообщение"), [](TKeyDlg& d) { Keys(d, {Qt::Key_Return}); }, &seen);
    QCOMPARE(seen.caption, caption);
    QCOMPARE(seen.buttons, buttons);
    QCOMPARE(seen.focused, focused);
    QCOMPARE(seen.pictures, QStringList{picture});
    QCOMPARE(seen.colour, colour);
    QCOMPARE(answer, result);
    QVERIFY(!dialog->isVisible());
  }

  // The results are plain numbers here and named constants in kinds, so changing the value of a
  // constant shows up in this test.
  void keyboard_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("result");
    QTest::newRow("confirmation Enter") << "confirmation" << QList<int>{Qt::Key_Return} << 6;
    QTest::newRow("confirmation keypad Enter") << "confirmation" << QList<int>{Qt::Key_Enter} << 6;
    QTest::newRow("confirmation Tab Enter")
        << "confirmation" << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 7;
    // The focus goes round the visible buttons only: from "Да" to "Нет" and back to "Да", which
    // gives 6 again.
    QTest::newRow("confirmation Tab Tab Enter")
        << "confirmation" << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << 6;
    QTest::newRow("confirmation Break") << "confirmation" << QList<int>{Qt::Key_Cancel} << 2;
    QTest::newRow("confirmation Ctrl+Pause") << "confirmation" << QList<int>{Qt::Key_Pause} << 2;
    // The Return after Escape proves that the dialog is still open. Had Escape closed it, the
    // result would not be that of "Да".
    QTest::newRow("confirmation Escape does nothing")
        << "confirmation" << QList<int>{Qt::Key_Escape, Qt::Key_Return} << 6;
    QTest::newRow("continue Enter") << "continue" << QList<int>{Qt::Key_Return} << 6;
    QTest::newRow("continue Tab Enter")
        << "continue" << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 7;
    QTest::newRow("continue Break") << "continue" << QList<int>{Qt::Key_Cancel} << 2;
    QTest::newRow("error Escape does nothing")
        << "error" << QList<int>{Qt::Key_Escape, Qt::Key_Return} << 1;
    QTest::newRow("error Break") << "error" << QList<int>{Qt::Key_Cancel} << 2;
    // With a single visible button Tab has nowhere else to go, so Enter still presses "Закрыть".
    QTest::newRow("information Tab Enter")
        << "information" << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 1;
    QTest::newRow("information Ctrl+Pause") << "information" << QList<int>{Qt::Key_Pause} << 2;
  }
  void keyboard() {
    QFETCH(QString, kind);
    QFETCH(QList<int>, keys);
    QFETCH(int, result);
    QCOMPARE(
        ShowAndAnswer(kind, QStringLiteral("Удалить?"), [&keys](TKeyDlg& d) { Keys(d, keys); }),
        result);
  }

  void closingByTheSystemCancels() {
    // close() sends the widget a close event, as a request from the window system does, so this
    // path exists even though the title bar offers no close button.
    QCOMPARE(ShowAndAnswer("confirmation", "?", [](TKeyDlg& d) { d.close(); }), kResultCancel);
  }

  void height_data() {
    QTest::addColumn<QString>("text");
    // Counts the lines beyond the two that fit at the base height of 106, so three lines give 1
    // and four give 2.
    QTest::addColumn<int>("extraLines");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("one line") << "Нет ответа" << 0;
    QTest::newRow("two lines") << "Профиль\rСклад" << 0;
    QTest::newRow("three lines") << "Удалить профиль\rСклад\r?" << 1;
    QTest::newRow("CR LF counts once") << "Удалить профиль\r\nСклад\r\n?" << 1;
    QTest::newRow("four lines") << "1\r2\r3\r4" << 2;
    QTest::newRow("wrapped to three lines") << "<wrapped>" << 1;
  }
  void height() {
    QFETCH(QString, text);
    QFETCH(int, extraLines);
    if (text == "<wrapped>") {  // two full lines of the 264-pixel label and one word more
      const QFontMetrics metrics(dialog->Label1->font());
      const QString word = QStringLiteral("слово");
      // n words need n widths and n - 1 spaces, hence the one space added to 264 before dividing.
      // With a word of 35 pixels and a space of 4, 268 / 39 gives 6: six words take 230 pixels and
      // a seventh would need 269. The text then has 2 * 6 + 1 = 13 words, which fill two lines and
      // start a third.
      const int perLine = (264 + metrics.horizontalAdvance(u' ')) /
                          (metrics.horizontalAdvance(word) + metrics.horizontalAdvance(u' '));
      text = QStringList(2 * perLine + 1, word).join(u' ');
    }
    Seen seen;
    ShowAndAnswer(
        "error", text, [](TKeyDlg& d) { Keys(d, {Qt::Key_Return}); }, &seen);
    // A font's line spacing may have a fraction of a pixel, which each line may round up.
    const qreal line = QFontMetricsF(dialog->Label1->font()).lineSpacing();
    QVERIFY(line >= 16);
    QCOMPARE(seen.size.width(), 344);
    const int extra = seen.size.height() - 106;
    // Allows one pixel of rounding for each extra line: with a spacing of 16.5 and two extra
    // lines, 31 to 35 pixels pass. With no extra line the height has to be exactly 106.
    QVERIFY2(
        qAbs(extra - extraLines * line) <= extraLines,
        qPrintable(
            QStringLiteral("%1 pixels for %2 lines of %3").arg(extra).arg(extraLines).arg(line)));
    // All three buttons move down by what the dialog grew, the hidden ones too; a later kind may
    // show them.
    QCOMPARE(seen.buttonTops, QList<int>({75 + extra, 75 + extra, 75 + extra}));
    QVERIFY(dialog->Label1->geometry().bottom() < 75 + extra);
  }

  void placement() {
    const auto shownAt = [this] {
      Seen seen;
      ShowAndAnswer(
          "information", "Сохранено", [](TKeyDlg& d) { Keys(d, {Qt::Key_Return}); }, &seen);
      return seen.outer;
    };
    const auto moveMainWindow = [this](QPoint place) {
      // The window system may carry out a move later than the call, so the place is waited for
      // before the dialog is shown against it.
      mainWindow.move(place);
      QTRY_COMPARE(mainWindow.frameGeometry().topLeft(), place);
    };
    // Centred across the main window, with the bottom edge 20 pixels above that window's. For a
    // frame of 759 by 595 at (120, 40) and a dialog of 344 by 106, this gives x = 120 + 415 / 2 =
    // 327 and y = 40 + 595 - 106 - 20 = 509.
    const auto expected = [this](QSize dialogSize) {
      const QRect main = mainWindow.frameGeometry();
      return QPoint(main.left() + (main.width() - dialogSize.width()) / 2,
                    main.top() + main.height() - dialogSize.height() - 20);
    };
    moveMainWindow({120, 40});
    const QRect usual = shownAt();
    QCOMPARE(usual.topLeft(), expected(usual.size()));
    QCOMPARE(usual.bottom(), mainWindow.frameGeometry().bottom() - 20);

    // When the main window's left edge is at 0 or beyond the screen's edge, the dialog keeps its
    // last place. The top changes to 300 as well, so a dialog that followed the window would be
    // noticed.
    for (int left : {0, -200}) {
      moveMainWindow({left, 300});
      QCOMPARE(shownAt(), usual);
    }
    // A left edge of 1 is the smallest that places the dialog by the main window again.
    moveMainWindow({1, 0});
    const QRect atLeftEdge = shownAt();
    QCOMPARE(atLeftEdge.topLeft(), expected(atLeftEdge.size()));
  }
};

// The main() made here creates the QApplication before the test object, which the QWidget member
// of the class depends on.
QTEST_MAIN(TestKeyDlg)
#include "tst_key_dlg.moc"
