// The data window: the meters of the store, how complete each one's records are
// over a month, and a meter's records as a table and a chart. It reads the
// store through a connection of its own, one quick query at a time, so that a
// reading run in the main window goes on undisturbed.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "store/StoreReader.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;

namespace orbik {

class CompletenessModel;
class RecordChart;
class RecordsModel;
class RecordStore;

class TDataForm : public QWidget {
  Q_OBJECT

 public:
  TDataForm(QString programFolder, QWidget* parent = nullptr);
  ~TDataForm() override;

  // The store's meters and the map read again: a run may have added to them.
  void Refresh();
  // Chooses the meter of that model and factory number, when the store has it.
  void ShowMeter(const QString& model, const QString& factoryNumber);
  // The meter, kind and period of the records table and the chart.
  void ShowRecords(qint64 meter, ArchiveKind kind, const QDate& from, const QDate& to);
  // The table's records in the files' own form; false with the reason shown
  // when it fails.
  bool ExportCsv(const QString& path);
  // What the store said when it could not answer; empty when it did.
  QString Problem() const;

  QLineEdit* edFilter;
  QListWidget* lbMeters;  // the meters that the filter lets through
  QTabWidget* tbData;
  QDateEdit* dtMonth;
  QTableView* tvMap;
  QComboBox* cbKind;
  QDateEdit* dtFrom;
  QDateEdit* dtTo;
  QPushButton* btnCsv;
  QPushButton* btnReport;  // the month's report of the meter
  QTableView* tvRecords;
  QListWidget* lbSlots;  // the slots drawn in the chart, ticked
  RecordChart* chRecords;
  QLabel* lbPointer;
  QPushButton* btnPng;
  QLabel* lbProblem;

  CompletenessModel& Map() const { return *map_; }
  RecordsModel& Table() const { return *records_; }

 private:
  void CreateControls();
  void FillMeterList();
  void FillMap();
  void LoadRecords();
  void DrawChart();
  void MapClicked(const QModelIndex& index);
  bool HasRecords(qint64 meter, ArchiveKind kind) const;
  void Fail(const QString& problem);
  const StoredMeter* ChosenMeter() const;
  ArchiveKind ChosenKind() const;

  QString programFolder_;
  std::unique_ptr<RecordStore> store_;
  std::unique_ptr<StoreReader> reader_;
  std::vector<StoredMeter> meters_;
  CompletenessModel* map_;
  RecordsModel* records_;
};

}  // namespace orbik
