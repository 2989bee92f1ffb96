#include "app/ui/LogMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QtMath>
#include <utility>

namespace orbik {
namespace {

// A scroll bar that is repainted only when it looks different: a line added to a long pane moves
// the range by less than a pixel of the slider, and drawing the bar took as long as the new line.
class LogScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  // A new line changes the range and then the value: the bar is looked at once both are done.
  void sliderChange(SliderChange) override {
    if (std::exchange(lookPending_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          lookPending_ = false;
          if (Current() != shown_) update();
        },
        Qt::QueuedConnection);
  }
  void paintEvent(QPaintEvent* event) override {
    shown_ = Current();
    QScrollBar::paintEvent(event);
  }

 private:
  // What a change of the range or the value can change on the screen: the slider's place and
  // size, and whether either end has been reached.
  struct Look {
    QRect slider;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const Look&) const = default;
  };
  Look Current() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                    this),
            value() == minimum(), value() == maximum()};
  }

  Look shown_{QRect(), false, false};  // when it was last painted
  bool lookPending_ = false;
};

}  // namespace

LogMemo::LogMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
  setReadOnly(true);
  setUndoRedoEnabled(false);  // an undo history would grow with every line
  // Long lines (frames in hexadecimal) wrap at the pane's width: it scrolls only vertically.
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QString LogMemo::Line(int index) const {
  if (index < 0 || index >= lineCount_) return {};
  return document()->findBlockByNumber(index).text().replace(QChar::LineSeparator, u'\n');
}

// The document would start a new block at CR or LF; a line separator breaks within the block.
QString LogMemo::WithinLine(QString text) {
  for (QChar& ch : text) {
    if (ch == u'\r' || ch == u'\n' || ch == QChar::ParagraphSeparator) ch = QChar::LineSeparator;
  }
  return text;
}

QTextCursor LogMemo::EndOfText() const {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  return cursor;
}

void LogMemo::ShowEnd() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// A new line goes in as one insertion that begins with its line break: the document's layout then
// has only the lines it touches repainted.
void LogMemo::AddLine(const QString& line) {
  EndOfText().insertText(lineCount_ > 0 ? QChar::ParagraphSeparator + WithinLine(line)
                                        : WithinLine(line));
  ++lineCount_;
  ShowEnd();
}

// The document's layout takes a removal that reaches the end of the text for one that reaches past
// it, and has the whole pane repainted. Only the last line and what lies below it can change here:
// the last line is repainted, and what lies below it when the text's size has changed, which the
// scroll bar then follows.
template <typename Change>
void LogMemo::ChangeAtEnd(Change change) {
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  const QSizeF sizeBefore = layout->documentSize();
  {
    const QSignalBlocker quiet(layout);
    change();
  }
  const QSizeF size = layout->documentSize();
  if (size != sizeBefore) emit layout->documentSizeChanged(size);
  // With as many screen lines as before, the last line kept its place and its height.
  const bool linesKept = size.height() == sizeBefore.height();
  const QRectF last = blockBoundingGeometry(document()->lastBlock()).translated(contentOffset());
  // A pixel more on each side, as the document's own repaints take.
  const int top = qFloor(last.top()) - 1;
  const int bottom = linesKept ? qCeil(last.bottom()) + 1 : viewport()->height();
  viewport()->update(0, top, viewport()->width(), bottom - top);
}

void LogMemo::ReplaceLastLine(const QString& line) {
  if (lineCount_ == 0) return AddLine(line);
  ChangeAtEnd([&] {
    QTextCursor cursor = EndOfText();
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(WithinLine(line));
  });
  ShowEnd();
}

void LogMemo::DeleteLastLine() {
  if (lineCount_ == 0) return;
  ChangeAtEnd([&] {
    QTextCursor cursor = EndOfText();
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    // Take the line break before the last line with it, unless it is the only line.
    if (lineCount_ > 1)
      cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  });
  --lineCount_;
}

void LogMemo::AppendToLastLine(const QString& text) {
  if (lineCount_ == 0) return AddLine(text);
  EndOfText().insertText(WithinLine(text));
  ShowEnd();
}

void LogMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace orbik
