// The program's one modal message box: errors, confirmations, information and continue-requests.
// Created once at start-up and reused for every message; each call gives the button pressed.
#pragma once

#include <QDialog>

#include "app/Messages.h"

class QLabel;
class QPushButton;

namespace orbik {

class TKeyDlg : public QDialog, public Messages {
  Q_OBJECT

 public:
  enum class Kind { Error, Confirmation, Information, ContinueRequest };

  // `mainWindow` is the window over which every message after the first showing is placed.
  explicit TKeyDlg(QWidget* mainWindow);

  // Results: kResultOk (1), kResultYes (6), kResultNo (7), or kResultCancel (2) for Ctrl+Break.
  int ShowError(const QString& text) override;
  int ShowConf(const QString& text) override;
  int ShowInf(const QString& text) override;
  int ShowCont(const QString& text) override;

  // The one showing without modality at start-up: laid out as an error, centred in the screen's
  // work area, hidden again at once.
  void ShowAndHideAtStartUp();

  Kind DialogKind() const { return kind_; }

  QWidget* leftPanel;
  QLabel* imgError;
  QLabel* imgInf;
  QLabel* imgConf;
  QWidget* rightPanel;
  QLabel* Label2;
  QLabel* Label1;
  QPushButton* btnYes;
  QPushButton* btnNo;
  QPushButton* OKBtn;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  int ShowModal(Kind kind, const QString& text);
  void LayOut();
  void PlaceOverMainWindow();
  void CentreInWorkArea();
  QPushButton* FocusedButton() const;

  QWidget* mainWindow_;
  Kind kind_ = Kind::Error;
};

}  // namespace orbik
