// The strip below the main window's settings: where a reading run is while it goes on, and what
// it did once it has ended, with the way to the files and to the data of each meter read.
#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace orbik {

class RunProgress;

class RunStatusBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 48;

  explicit RunStatusBar(QWidget* parent = nullptr);

  // Shows the run's progress while it goes on, its summary once it has ended.
  void Show(const RunProgress& progress);

  QLabel* lbProgress;  // the progress line, or the summary's first line
  QLabel* lbFailures;  // the meters not read and why; every meter in its hint
  QPushButton* btnFolder;
  QToolButton* btnData;  // its menu: the meters of the last run
  QPushButton* btnReport;

 signals:
  void DataAsked(const QString& model, const QString& factoryNumber);  // empty: no meter chosen
  void ReportAsked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowFailures();

  QString folder_;
  QString failures_;  // lbFailures' whole text, cut to its width
  QMenu* meters_;
};

}  // namespace orbik
