// The data window over a small store made here: the completeness map, the records table, the
// chart and its gaps, the export in the files' own form.
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "app/ui/CompletenessModel.h"
#include "app/ui/Data_Frm.h"
#include "app/ui/RecordChart.h"
#include "app/ui/RecordsModel.h"
#include "modbus/Ansi.h"
#include "store/RecordStore.h"

using namespace orbik;

namespace {

const QDate kMonth(2024, 3, 1);
using Cell = CompletenessModel::Cell;

// A meter with V1 (volume), T1 (temperature) and flags.
RunTables Slots(const QString& factory) {
  RunTables tables;
  tables.ModelName = QStringLiteral("ОРБИК-307");
  tables.FactoryNumber = factory;
  tables.ParamKinds[0] = kVolume;
  tables.ParamNames[0] = QStringLiteral("V1");
  tables.ParamKinds[1] = kTemperature;
  tables.ParamNames[1] = QStringLiteral("T1");
  tables.ParamKinds[2] = kFlags;
  tables.ParamNames[2] = QStringLiteral("Ошибки 1");
  return tables;
}

// The March 2024 of meter 00012345: every hour and day but the 10th (no record at all) and the
// hour 03:00 of the 20th; meter 00077777: the daily records of the 1st and 2nd only.
struct Store {
  Store() {
    RecordStore store(DefaultStore(folder.path() + u'/'));
    if (!store.Open()) qFatal("%s", qPrintable(store.Problem()));
    store.Begin();
    RunTables full = Slots(QStringLiteral("00012345"));
    const qint64 first = *store.MeterId(full.ModelName, full.FactoryNumber, DeviceFamily::Orbik30x);
    store.PutConfiguration(first, kMonth, full);
    for (QDate day = kMonth; day.month() == 3; day = day.addDays(1)) {
      if (day.day() == 10) continue;
      for (int hour = 0; hour < 24; ++hour) {
        if (day.day() == 20 && hour == 3) continue;
        full.RecordTime = QDateTime(day, QTime(hour, 0), Qt::UTC);
        full.ParamValues = {};
        full.ParamValues[0] = 0.5 + hour;                            // V1
        full.ParamValues[1] = static_cast<float>(55.3);              // T1, sent as a float
        full.ParamValues[2] = day.day() == 5 && hour == 0 ? 17 : 0;  // flags
        store.PutRecord(first, ArchiveKind::Hourly, {full.RecordTime, 1}, full);
      }
      full.RecordTime = QDateTime(day, QTime(0, 0), Qt::UTC);
      store.PutRecord(first, ArchiveKind::Daily, {full.RecordTime, 1}, full);
    }
    RunTables other = Slots(QStringLiteral("00077777"));
    const qint64 second =
        *store.MeterId(other.ModelName, other.FactoryNumber, DeviceFamily::Orbik30x);
    store.PutConfiguration(second, kMonth, other);
    for (int day = 1; day <= 2; ++day) {
      other.RecordTime = QDateTime(QDate(2024, 3, day), QTime(0, 0), Qt::UTC);
      store.PutRecord(second, ArchiveKind::Daily, {other.RecordTime, 1}, other);
    }
    store.Commit();
  }
  QTemporaryDir folder;
};

int RowOf(const CompletenessModel& map, const QString& factory, ArchiveKind kind) {
  for (int row = 0; row < map.rowCount(); ++row)
    if (map.RowAt(row).meterName.endsWith(factory) && map.RowAt(row).kind == kind) return row;
  return -1;
}

}  // namespace

class TestDataWindow : public QObject {
  Q_OBJECT

 private slots:
  // Exactly the missing day and the missing hour are coloured so, and say what is missing.
  void completenessMap() {
    Store store;
    TDataForm form(store.folder.path() + u'/');
    QCOMPARE(form.Problem(), QString());
    form.dtMonth->setDate(kMonth);
    const CompletenessModel& map = form.Map();
    QCOMPARE(map.rowCount(), 3);  // the first meter's hourly and daily, the second's daily
    QCOMPARE(map.columnCount(), 31);
    const int hourly = RowOf(map, "00012345", ArchiveKind::Hourly);
    const int daily = RowOf(map, "00012345", ArchiveKind::Daily);
    const int other = RowOf(map, "00077777", ArchiveKind::Daily);
    QVERIFY(hourly >= 0 && daily >= 0 && other >= 0);
    for (int day = 1; day <= 31; ++day) {
      const int column = day - 1;
      QCOMPARE(map.CellAt(hourly, column), day == 10   ? Cell::None
                                           : day == 20 ? Cell::Some
                                                       : Cell::Full);
      QCOMPARE(map.CellAt(daily, column), day == 10 ? Cell::None : Cell::Full);
      QCOMPARE(map.CellAt(other, column), day <= 2 ? Cell::Full : Cell::None);
      QCOMPARE(map.index(hourly, column).data(Qt::BackgroundRole).value<QColor>(),
               CompletenessModel::Colour(map.CellAt(hourly, column)));
    }
    QVERIFY(map.index(hourly, 19)
                .data(Qt::ToolTipRole)
                .toString()
                .endsWith("20.03.2024: 23 из 24 часов, нет: 03:00"));
    QVERIFY(map.index(hourly, 9).data(Qt::ToolTipRole).toString().endsWith("нет ни одного часа"));

    // The filter leaves the other meter's row alone; a click opens that meter, kind and day.
    form.edFilter->setText("77777");
    QCOMPARE(form.lbMeters->count(), 1);
    QCOMPARE(map.rowCount(), 1);
    form.edFilter->clear();
    QCOMPARE(map.rowCount(), 3);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QModelIndex twentieth = map.index(RowOf(map, "00012345", ArchiveKind::Hourly), 19);
    form.tvMap->scrollTo(twentieth);
    QTest::mouseClick(form.tvMap->viewport(), Qt::LeftButton, {},
                      form.tvMap->visualRect(twentieth).center());
    QCOMPARE(form.tbData->currentIndex(), 1);
    QCOMPARE(form.lbMeters->currentItem()->text(), QStringLiteral("ОРБИК-307 № 00012345"));
    QCOMPARE(form.cbKind->currentText(), QStringLiteral("Почасовой архив"));
    QCOMPARE(form.dtFrom->date(), QDate(2024, 3, 20));
    QCOMPARE(form.dtTo->date(), QDate(2024, 3, 20));
    QCOMPARE(form.Table().rowCount(), 23);
  }

  // The table holds the known values at the meter's precision, the flags as text, and the chart
  // the same values with the missing day and hour as gaps.
  void tableAndChart() {
    Store store;
    TDataForm form(store.folder.path() + u'/');
    form.show();
    form.ShowMeter("ОРБИК-307", "00012345");
    QCOMPARE(form.lbMeters->currentItem()->text(), QStringLiteral("ОРБИК-307 № 00012345"));
    form.ShowRecords(1, ArchiveKind::Hourly, kMonth, QDate(2024, 3, 31));
    const RecordsModel& table = form.Table();
    QCOMPARE(table.rowCount(), 30 * 24 - 1);
    QCOMPARE(table.columnCount(), 4);
    QCOMPARE(table.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "V1\nОбъем");
    QCOMPARE(table.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "T1\nТемпература");
    const int fifth = 4 * 24;  // 05.03.2024 00:00
    QCOMPARE(table.index(fifth, 0).data().toString(), "05.03.2024 00:00");
    QCOMPARE(table.index(fifth, 1).data().toString(), "0,5");
    QCOMPARE(table.index(fifth, 2).data().toString(), "55,3");
    QCOMPARE(table.index(fifth, 3).data().toString(), "Авария Vmin, НС Vmin");
    QCOMPARE(table.index(fifth + 1, 3).data().toString(), "Ok");

    // The chart: T1 and V1 drawn, flags not; three segments around the 10th and 20.03 03:00.
    const auto t1 = form.chRecords->SegmentsOf("T1");
    QCOMPARE(t1.size(), std::size_t(3));
    QCOMPARE(t1[0].size(), std::size_t(9 * 24));
    QCOMPARE(t1[1].size(), std::size_t(9 * 24 + 3));    // 11.03 00:00 to 20.03 02:00
    QCOMPARE(t1[2].size(), std::size_t(11 * 24 + 20));  // 20.03 04:00 to the end
    QCOMPARE(t1[0][0].y(), 55.3);
    const auto v1 = form.chRecords->SegmentsOf("V1");
    QCOMPARE(v1.size(), std::size_t(3));
    QCOMPARE(v1[0][5].y(), 5.5);
    QVERIFY(form.chRecords->SegmentsOf("Ошибки 1").empty());
    QVERIFY(!FollowsWithoutGap(ArchiveKind::Daily, QDateTime(QDate(2024, 3, 9), {}),
                               QDateTime(QDate(2024, 3, 11), {})));

    QTemporaryDir out;
    QVERIFY(form.chRecords->SavePng(out.filePath("chart.png")));
    QVERIFY(QImage(out.filePath("chart.png")).width() > 100);
  }

  // The table saved as the run's files are: Windows-1251, ';', CR LF.
  void exportCsv() {
    Store store;
    TDataForm form(store.folder.path() + u'/');
    form.ShowMeter("ОРБИК-307", "00077777");
    form.ShowRecords(2, ArchiveKind::Daily, kMonth, QDate(2024, 3, 31));
    QTemporaryDir out;
    QVERIFY(form.ExportCsv(out.filePath("a.csv")));
    QFile file(out.filePath("a.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith(ToAnsi("Прибор: ОРБИК-307\r\nСерийный номер: 00077777\r\n")));
    QVERIFY(bytes.contains(ToAnsi("\r\n01.03.2024;0;0;Ok;\r\n02.03.2024;0;0;Ok;\r\n")));
  }
};

QTEST_MAIN(TestDataWindow)
#include "tst_data_window.moc"
