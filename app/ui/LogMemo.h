// The log pane of the main window: a read-only multi-line text with a vertical scroll bar. Every
// change touches only the end of the text, so it stays fast however many lines the pane holds.
#pragma once

#include <QPlainTextEdit>

#include "modbus/LogPane.h"

namespace orbik {

class LogMemo : public QPlainTextEdit, public LogPane {
  Q_OBJECT

 public:
  explicit LogMemo(QWidget* parent = nullptr);

  // An empty pane has no lines; a pane with one empty line looks the same but counts one. A CR or
  // LF inside a line breaks it on the screen but keeps it one line; Line() gives them as LF.
  int LineCount() const { return lineCount_; }
  QString Line(int index) const;

  // Changing the last line of an empty pane adds it; deleting from an empty pane does nothing.
  void AddLine(const QString& line) override;
  void ReplaceLastLine(const QString& line) override;
  void DeleteLastLine() override;
  void AppendToLastLine(const QString& text) override;

 protected:
  // Enter stays in the pane instead of pressing the window's default button.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTextCursor EndOfText() const;
  // Makes a change that removes text up to the end and repaints only what it can have changed.
  template <typename Change>
  void ChangeAtEnd(Change change);
  static QString WithinLine(QString text);
  void ShowEnd();

  int lineCount_ = 0;
};

}  // namespace orbik
