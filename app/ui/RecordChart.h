// A chart of chosen slotList of a meter's records over time: temperatures and
// pressures against the left axis, volumes, masses, heat and the other
// quantities against the right one. A record missing where the kind has one is
// a gap: the line stops and starts again after it. A dragged rectangle zooms
// in, a right click out; the value under the pointer is shown beside the chart.
#pragma once

#include <QtCharts/QChartView>
#include <vector>

#include "store/StoreReader.h"

class QLabel;

namespace orbik {

class RecordChart : public QChartView {
  Q_OBJECT

 public:
  explicit RecordChart(QWidget* parent = nullptr);

  // The lines of `slotList` (indexes into the record values) over `records`.
  void Draw(ArchiveKind kind, const std::vector<StoredSlot>& slotList,
            const std::vector<StoredRecord>& records);

  // The line segments of the slot named `name`, each a list of (time in ms,
  // value).
  std::vector<std::vector<QPointF>> SegmentsOf(const QString& name) const;

  bool SavePng(const QString& path);

  // The value under the pointer, or empty.
  QString PointerText() const { return pointerText_; }

 signals:
  void PointerTextChanged(const QString& text);

 private:
  QString pointerText_;
};

// Whether `later` follows `earlier` with no record of `kind` missing between
// them.
bool FollowsWithoutGap(ArchiveKind kind, const QDateTime& earlier, const QDateTime& later);

}  // namespace orbik
