// A small window of its own that makes the monthly report of one meter from the store and opens
// it: the meter, the month, the formats, the folder, and "Составить и открыть". It changes nothing
// of the main window.
#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

#include "store/StoreAddress.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orbik {

class ReportDialog : public QDialog {
  Q_OBJECT

 public:
  // Opens a made file; by default with the desktop's program for it.
  using Opener = std::function<void(const QString& path)>;

  // `folder`: where the reports go unless the operator picks another.
  ReportDialog(StoreAddress store, const QString& folder, QWidget* parent = nullptr);

  // The meter ("MODEL/FACTORY") and month at hand, when the store has that meter.
  void Preselect(const QString& meter, const QDate& month);
  void SetOpener(Opener opener) { opener_ = std::move(opener); }
  // The files the last "Составить и открыть" made, the report's first.
  const QStringList& MadeFiles() const { return made_; }

  QComboBox* meterBox;
  QDateEdit* monthEdit;
  QCheckBox* pdfBox;
  QCheckBox* xlsxBox;
  QCheckBox* csvBox;
  QLineEdit* folderEdit;
  QPushButton* folderButton;
  QPushButton* makeButton;
  QLabel* statusLabel;

 private:
  void LoadMeters();
  void Make();
  void Status(const QString& text, bool problem);

  StoreAddress store_;
  Opener opener_;
  QStringList made_;
};

}  // namespace orbik
