/*
 * Arranges report data into the blocks of rows and cells that the file writers render. LayoutOf
 * lays out one meter's month and SummaryLayout a table with a row per report; both build their
 * cells through Text and Number, which decide whether a cell carries a number besides its text.
 * The first row of a table block is its heading. A row shorter than the heading ends in a cell
 * that the PDF stretches over the remaining columns, which the "no data" rows use.
 */
#include "report/ReportBlocks.h"

namespace orbik {
namespace {

const QString kSignatureLine = QStringLiteral("____________________ / ____________________ /");

// No number is set, so the cell stays text even when it reads like one, as a factory number does.
ReportCell Text(const QString& text, bool marked = false) {
  return {text, std::nullopt, marked};
}

// Takes the text separately from the value, for callers that format or mark the cell themselves.
ReportCell Number(double value, const QString& text, bool marked = false) {
  return {text, value, marked};
}

ReportCell Number(double value) {
  return Number(value, MeterNumberText(value));
}

QString TotalWay(ReportTotal::Way way) {
  switch (way) {
    case ReportTotal::Way::Sum:
      return QStringLiteral("сумма");
    case ReportTotal::Way::Mean:
      return QStringLiteral("среднее");
    case ReportTotal::Way::None:
      // Falls through to the empty text, which leaves the cell under an untotalled column blank.
      break;
  }
  return {};
}

}  // namespace

QString DaysWithDataText(const MonthReport& report) {
  return QStringLiteral("дней с данными %1 из %2")
      .arg(report.daysWithData)
      .arg(report.DaysInMonth());
}

QString ReconciliationText(const MonthReport& report) {
  // Has to be tested first: without the readings there are no reconciliations, and Reconciles()
  // would report agreement.
  if (!report.integralFound) return QStringLiteral("нет показаний на начало и конец месяца");
  if (report.Reconciles()) return QStringLiteral("сходится");
  return QStringLiteral("не сходится: ") + report.Mismatches();
}

ReportLayout LayoutOf(const MonthReport& report) {
  ReportLayout layout;
  layout.name = report.meter.model + u' ' + report.meter.factoryNumber;
  layout.blocks.push_back({ReportBlock::Kind::Title,
                           {},
                           {{Text(QStringLiteral("Отчёт о потреблении тепловой энергии за ") +
                                  ReportMonth(report.month))}}});
  // The month's last day: the first of the next month less one day.
  const QDate last = report.month.addMonths(1).addDays(-1);
  layout.blocks.push_back(
      {ReportBlock::Kind::Fields,
       {},
       {
           {Text(QStringLiteral("Прибор")), Text(report.meter.model)},
           {Text(QStringLiteral("Заводской номер")), Text(report.meter.factoryNumber)},
           {Text(QStringLiteral("Прочитан")), Text(ReadersText(report.meter))},
           {Text(QStringLiteral("Период")),
            Text(ReportDate(report.month) + QStringLiteral(" - ") + ReportDate(last))},
           {Text(QStringLiteral("Составлен")), Text(ReportTime(report.made))},
           {Text(QStringLiteral("Хранилище")), Text(report.store)},
       }});

  ReportBlock days{ReportBlock::Kind::Table, QStringLiteral("Посуточный архив"), {}};
  ReportRow heading{Text(QStringLiteral("Дата"))};
  for (const ReportColumn& column : report.columns) heading.push_back(Text(column.Heading()));
  days.rows.push_back(heading);
  for (const ReportDay& day : report.days) {
    // The date itself is marked too, so a missing day stands out from the first column on.
    ReportRow row{Text(ReportDate(day.day), !day.hasData)};
    if (!day.hasData) {
      // One cell stands in for all the value columns; day.values is empty here and must not be
      // indexed.
      row.push_back(Text(QStringLiteral("нет данных"), true));
    } else {
      for (std::size_t c = 0; c < report.columns.size(); ++c) {
        // Flag words go in as text in the meter's own wording; the other quantities carry their
        // number.
        const bool flags = report.columns[c].quantity == Quantity::Flags;
        row.push_back(flags ? Text(report.CellText(static_cast<int>(c), day.values[c]))
                            : Number(day.values[c]));
      }
    }
    days.rows.push_back(row);
  }
  // Two rows close the table: the totals, and under them how each was made, a sum or a mean. Both
  // begin with a cell for the date column, to line up with the days.
  ReportRow totals{Text(QStringLiteral("Итого"))};
  ReportRow ways{Text(QString())};
  for (const ReportTotal& total : report.totals) {
    // A column without a total gets a blank cell, since a 0 would read as a measured result.
    totals.push_back(total.way == ReportTotal::Way::None ? Text(QString()) : Number(total.value));
    ways.push_back(Text(TotalWay(total.way)));
  }
  days.rows.push_back(totals);
  days.rows.push_back(ways);
  layout.blocks.push_back(days);
  layout.blocks.push_back(
      {ReportBlock::Kind::Fields,
       {},
       {{Text(QStringLiteral("Дни с данными")),
         Text(QStringLiteral("%1 из %2").arg(report.daysWithData).arg(report.DaysInMonth()),
              !report.Complete())}}});

  ReportBlock check{ReportBlock::Kind::Table,
                    QStringLiteral("Сверка с интегральным помесячным архивом"),
                    {{Text(QStringLiteral("Параметр")), Text(QStringLiteral("На начало месяца")),
                      Text(QStringLiteral("На конец месяца")), Text(QStringLiteral("Разность")),
                      Text(QStringLiteral("Сумма по дням")), Text(QStringLiteral("Итог"))}}};
  // The reconciliations are empty in this case, so this single row is all that follows the
  // heading.
  if (!report.integralFound) {
    check.rows.push_back({Text(ReconciliationText(report))});
  }
  // Holds the summed columns only, so the heading is looked up through r.column and not by
  // position.
  for (const Reconciliation& r : report.reconciliations)
    check.rows.push_back(
        {Text(report.columns[r.column].Heading()), Number(r.start), Number(r.end),
         Number(r.difference), Number(r.sumOfDays),
         Text(r.agrees ? QStringLiteral("сходится") : QStringLiteral("НЕ СХОДИТСЯ"), !r.agrees)});
  layout.blocks.push_back(check);

  ReportBlock events{ReportBlock::Kind::Table,
                     QStringLiteral("Нештатные ситуации и события месяца"),
                     {{Text(QStringLiteral("Время")), Text(QStringLiteral("Архив")),
                       Text(QStringLiteral("Запись"))}}};
  // Keeps an eventless month from showing a bare heading.
  if (report.events.empty()) events.rows.push_back({Text(QStringLiteral("нет записей"))});
  for (const ReportEvent& event : report.events)
    events.rows.push_back({Text(ReportTime(event.time)), Text(event.source), Text(event.text)});
  layout.blocks.push_back(events);

  layout.blocks.push_back(
      {ReportBlock::Kind::Signatures,
       {},
       {{Text(QStringLiteral("Представитель потребителя")), Text(kSignatureLine)},
        {Text(QStringLiteral("Представитель теплоснабжающей организации")),
         Text(kSignatureLine)}}});
  return layout;
}

ReportLayout SummaryLayout(const std::vector<MonthReport>& reports, const QDate& month,
                           const QDateTime& made, const QString& store) {
  ReportLayout layout;
  layout.name = QStringLiteral("Сводка");
  layout.blocks.push_back({ReportBlock::Kind::Title,
                           {},
                           {{Text(QStringLiteral("Сводка отчётов за ") + ReportMonth(month))}}});
  layout.blocks.push_back(
      {ReportBlock::Kind::Fields,
       {},
       {{Text(QStringLiteral("Составлена")), Text(ReportTime(made))},
        {Text(QStringLiteral("Хранилище")), Text(store)},
        {Text(QStringLiteral("Приборов")), Number(static_cast<double>(reports.size()))}}});
  ReportBlock table{
      ReportBlock::Kind::Table,
      {},
      {{Text(QStringLiteral("Прибор")), Text(QStringLiteral("Заводской номер")),
        Text(QStringLiteral("Дни с данными")), Text(QStringLiteral("Дней")),
        Text(QStringLiteral("Тепловая энергия")), Text(QStringLiteral("Масса")),
        Text(QStringLiteral("Время нештатных ситуаций")), Text(QStringLiteral("Сверка"))}}};
  for (const MonthReport& report : reports) {
    // Empty when the meter has no fault time column; the row then shows "-", which is distinct
    // from a fault time of 0.
    const std::optional<double> fault = report.FaultTime();
    // Cells follow the order of the heading above. The days cell is marked when a day is missing,
    // the last one only when readings exist and disagree: missing readings are stated in words but
    // not marked.
    table.rows.push_back(
        {Text(report.meter.model), Text(report.meter.factoryNumber),
         Number(report.daysWithData, QString::number(report.daysWithData), !report.Complete()),
         Number(report.DaysInMonth()), Number(report.TotalOf(Quantity::Heat)),
         Number(report.TotalOf(Quantity::Mass)), fault ? Number(*fault) : Text(QStringLiteral("-")),
         Text(ReconciliationText(report), report.integralFound && !report.Reconciles())});
  }
  layout.blocks.push_back(table);
  return layout;
}

}  // namespace orbik
