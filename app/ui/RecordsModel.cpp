/*
 * Serves one table from two possible data sets, records or journal entries, and IsJournal(kind_)
 * decides in every accessor which one is read. Each setter fills its own set and empties the other
 * between beginResetModel and endResetModel, so attached views drop their old indexes and re-read
 * the sizes. Cell and header texts are built on request from the stored values.
 */
#include "app/ui/RecordsModel.h"

#include "app/KindTexts.h"
#include "modbus/LocaleFormats.h"

namespace orbik {

RecordsModel::RecordsModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordsModel::SetRecords(ArchiveKind kind, DeviceFamily family,
                              std::vector<StoredSlot> slotList, std::vector<StoredRecord> records) {
  beginResetModel();
  kind_ = kind;
  family_ = family;
  slots_ = std::move(slotList);
  records_ = std::move(records);
  entries_.clear();
  endResetModel();
}

// family_ keeps its earlier value, as the journal branch of data() does not read it.
void RecordsModel::SetEntries(ArchiveKind kind, std::vector<StoredEntry> entries) {
  beginResetModel();
  kind_ = kind;
  slots_.clear();
  records_.clear();
  entries_ = std::move(entries);
  endResetModel();
}

int RecordsModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent yields zero rows.
  if (parent.isValid()) return 0;
  return static_cast<int>(IsJournal(kind_) ? entries_.size() : records_.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return IsJournal(kind_) ? 2 : 1 + static_cast<int>(slots_.size());
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::TextAlignmentRole && index.column() > 0 && !IsJournal(kind_))
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  if (IsJournal(kind_)) {
    const StoredEntry& entry = entries_[row];
    return index.column() == 0 ? FormatRecordTime(kind_, entry.time) : entry.text;
  }
  const StoredRecord& record = records_[row];
  if (index.column() == 0) return FormatRecordTime(kind_, record.time);
  // Column 0 is the time, so column 3 is slots_[2]. If that slot's index is 7, the cell shows
  // record.values[7]: slots_ may hold a selection, while index counts in the full value list and
  // must lie within it.
  const StoredSlot& slot = slots_[static_cast<std::size_t>(index.column() - 1)];
  return MeterValueText(record.values[static_cast<std::size_t>(slot.index)], slot.kind, family_,
                        DecimalSeparator());
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section == 0) return QStringLiteral("Дата");
  if (IsJournal(kind_)) return QStringLiteral("Событие");
  const StoredSlot& slot = slots_[static_cast<std::size_t>(section - 1)];
  return slot.name + u'\n' + QuantityText(slot.kind);
}

}  // namespace orbik
