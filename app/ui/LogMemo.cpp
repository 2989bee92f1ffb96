#include "app/ui/LogMemo.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace orbik {

LogMemo::LogMemo(QWidget* parent) : QPlainTextEdit(parent) {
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

void LogMemo::AddLine(const QString& line) {
  QTextCursor cursor = EndOfText();
  if (lineCount_ > 0) cursor.insertBlock();
  cursor.insertText(WithinLine(line));
  ++lineCount_;
  ShowEnd();
}

void LogMemo::ReplaceLastLine(const QString& line) {
  if (lineCount_ == 0) return AddLine(line);
  QTextCursor cursor = EndOfText();
  cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(WithinLine(line));
  ShowEnd();
}

void LogMemo::DeleteLastLine() {
  if (lineCount_ == 0) return;
  QTextCursor cursor = EndOfText();
  cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  // Take the line break before the last line with it, unless it is the only line.
  if (lineCount_ > 1) cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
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
