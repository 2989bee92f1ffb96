// The end-user agreement, shown at every start before the main window can be used.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace orbik {

class TLicForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLicForm(QWidget* parent = nullptr);

  // The agreement's text, in Russian.
  static QString AgreementText();

  QPlainTextEdit* memText;
  QPushButton* btnDecline;  // "Отклонить": the result Rejected
  QPushButton* btnAccept;   // "Принять": the result Accepted

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orbik
