// A meter's records of one kind over a period as a table: the record's time,
// then a column per slot headed by its name and quantity, each value at the
// meter's precision and the flags as their text; a journal's entries as their
// time and text.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "store/StoreReader.h"

namespace orbik {

class RecordsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RecordsModel(QObject* parent = nullptr);

  void SetRecords(ArchiveKind kind, DeviceFamily family, std::vector<StoredSlot> slotList,
                  std::vector<StoredRecord> records);
  void SetEntries(ArchiveKind kind, std::vector<StoredEntry> entries);

  ArchiveKind Kind() const { return kind_; }
  const std::vector<StoredSlot>& Slots() const { return slots_; }
  const std::vector<StoredRecord>& Records() const { return records_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  ArchiveKind kind_ = ArchiveKind::Hourly;
  DeviceFamily family_ = DeviceFamily::Orbik30x;
  std::vector<StoredSlot> slots_;
  std::vector<StoredRecord> records_;
  std::vector<StoredEntry> entries_;
};

}  // namespace orbik
