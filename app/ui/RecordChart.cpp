/*
 * Plots a meter's stored records against time, with temperature and pressure on the left axis and
 * other quantities on the right. Each Draw discards the previous series and axes and builds new
 * ones. A slot's line is cut wherever FollowsWithoutGap finds missing records, so one slot may
 * become several series sharing its name and colour. SegmentsOf relies on that shared name to
 * collect the pieces again.
 */
#include "app/ui/RecordChart.h"

#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <limits>

#include "app/KindTexts.h"

namespace orbik {
namespace {

bool OnTheLeft(std::uint16_t kind) {
  const Quantity quantity = QuantityOf(kind);
  return quantity == Quantity::Temperature || quantity == Quantity::Pressure;
}

// The axis' range with a margin, so that a flat line is not drawn on the frame.
void FitAxis(QValueAxis* axis, double low, double high) {
  // Draw passes its untouched starting limits when no value fell on this side; the axis then gets
  // 0 to 1 plus the margin.
  if (low > high) {
    low = 0;
    high = 1;
  }
  // Values from 20 to 60 give a margin of 2, so 18 to 62; a flat 100 gives 95 to 105, and a flat 5
  // gives 4 to 6.
  const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
  axis->setRange(low - margin, high + margin);
}

// The axis shows local times: a record's time, which carries no zone, is taken
// as one.
QDateTime OnAxis(const QDateTime& time) {
  return QDateTime(time.date(), time.time());
}

}  // namespace

bool FollowsWithoutGap(ArchiveKind kind, const QDateTime& earlier, const QDateTime& later) {
  switch (kind) {
    case ArchiveKind::Hourly:
      return earlier.secsTo(later) <= 3600;
    case ArchiveKind::Daily:
    case ArchiveKind::EmergencyDaily:
      // Only dates count: 01:00 on one day and 23:00 on the next still join.
      return earlier.date().daysTo(later.date()) <= 1;
    case ArchiveKind::Monthly:
    case ArchiveKind::IntegralMonthly:
      // Both dates are reduced to the first of their month, so 31 January joins any day of
      // February but not 1 March.
      return QDate(earlier.date().year(), earlier.date().month(), 1).addMonths(1) >=
             QDate(later.date().year(), later.date().month(), 1);
    case ArchiveKind::EventJournal:
    case ArchiveKind::ProtectedJournal:
      break;
  }
  return true;
}

RecordChart::RecordChart(QWidget* parent) : QChartView(parent) {
  setRenderHint(QPainter::Antialiasing,
                false);  // hundreds of points: speed before smoothness
  setRubberBand(QChartView::RectangleRubberBand);
  chart()->legend()->setAlignment(Qt::AlignBottom);
}

void RecordChart::Draw(ArchiveKind kind, const std::vector<StoredSlot>& slotList,
                       const std::vector<StoredRecord>& records) {
  QChart* c = chart();
  c->removeAllSeries();
  for (QAbstractAxis* axis : c->axes()) {
    // removeAxis hands ownership back to the caller, hence the delete.
    c->removeAxis(axis);
    delete axis;
  }
  auto* time = new QDateTimeAxis;
  time->setFormat(kind == ArchiveKind::Hourly ? QStringLiteral("dd.MM HH:mm")
                                              : QStringLiteral("dd.MM.yyyy"));
  auto* left = new QValueAxis;
  left->setTitleText(QStringLiteral("Температура, давление"));
  auto* right = new QValueAxis;
  right->setTitleText(QStringLiteral("Объем, масса, энергия"));
  c->addAxis(time, Qt::AlignBottom);
  c->addAxis(left, Qt::AlignLeft);
  c->addAxis(right, Qt::AlignRight);
  // Takes the records as sorted by time. The range spans at least an hour, so a single record at
  // 10:00 gives 10:00 to 11:00.
  if (!records.empty())
    time->setRange(OnAxis(records.front().time),
                   OnAxis(std::max(records.back().time, records.front().time.addSecs(3600))));
  double lows[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  double highs[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
  for (const StoredSlot& slot : slotList) {
    const int side = OnTheLeft(slot.kind) ? 0 : 1;
    QValueAxis* axis = side == 0 ? left : right;
    QList<QPointF> points;
    QColor colour;
    // Turns the points gathered so far into one series; colour stays invalid until the slot's
    // first piece is added.
    const auto flush = [&] {
      if (points.isEmpty()) return;
      auto* series = new QLineSeries;
      series->setName(slot.name);
      series->replace(points);
      // The series must belong to the chart before it can be attached to axes, take a theme colour
      // or have a legend marker.
      c->addSeries(series);
      series->attachAxis(time);
      series->attachAxis(axis);
      if (colour.isValid()) {
        series->setColor(colour);
        c->legend()->markers(series).front()->setVisible(false);  // one legend entry per slot
      } else {
        colour = series->color();
      }
      // The handler outlives this call, so it copies the name and kind.
      connect(series, &QLineSeries::hovered, this,
              [this, name = slot.name, kind](const QPointF& point, bool state) {
                pointerText_ =
                    state ? QStringLiteral("%1: %2, %3")
                                .arg(name, MeterNumberText(point.y(), u','),
                                     FormatRecordTime(
                                         kind, QDateTime::fromMSecsSinceEpoch(qint64(point.x()))))
                          : QString();
                emit PointerTextChanged(pointerText_);
              });
      points.clear();
    };
    const StoredRecord* previous = nullptr;
    for (const StoredRecord& record : records) {
      // Flushing before the append makes the record after a gap start the next piece: hourly
      // records at 10:00, 11:00 and 14:00 split after 11:00.
      if (previous && !FollowsWithoutGap(kind, previous->time, record.time)) flush();
      const double value = MeterValue(record.values[static_cast<std::size_t>(slot.index)]);
      points.append(QPointF(double(OnAxis(record.time).toMSecsSinceEpoch()), value));
      lows[side] = std::min(lows[side], value);
      highs[side] = std::max(highs[side], value);
      previous = &record;
    }
    // No gap follows the last piece, so it is flushed here.
    flush();
  }
  FitAxis(left, lows[0], highs[0]);
  FitAxis(right, lows[1], highs[1]);
}

std::vector<std::vector<QPointF>> RecordChart::SegmentsOf(const QString& name) const {
  std::vector<std::vector<QPointF>> segments;
  for (QAbstractSeries* series : chart()->series())
    if (series->name() == name) {
      // The cast holds because Draw adds nothing but QLineSeries.
      const QList<QPointF> points = static_cast<QLineSeries*>(series)->points();
      segments.emplace_back(points.begin(), points.end());
    }
  return segments;
}

bool RecordChart::SavePng(const QString& path) {
  return grab().save(path, "PNG");
}

}  // namespace orbik
