// orbik-screenshots FOLDER: the pictures of the README. Three simulated meters (and an address
// with none) are read by the main window into its store; then the main window with its summary
// and the data window's map, table and chart are saved as PNG files in FOLDER. Run under a
// display, or under Xvfb (scripts/screenshots.sh).
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <cstdio>

#include "app/ui/Data_Frm.h"
#include "app/ui/RecordChart.h"
#include "tests/gui/support/RunBench.h"

using namespace orbik;

namespace {

// The month so far: hourly and daily records of three meters, with a missing day and some hours
// missing on the others; meter 4 of the list does not answer.
QString Scenario(const QDate& today) {
  QString text;
  const QDate first(today.year(), today.month(), 1);
  const QDate start = today.day() > 12 ? first : first.addMonths(-1);
  for (int meter = 1; meter <= 3; ++meter) {
    text += QStringLiteral(
                "meter %1\nmodel 307\nfactory \"%2\"\n"
                "config 10 11 20 21 30 31 40 50 C0 B0 F0\n"
                "volume 1 \"Подача\"\nvolume 2 \"Обратка\"\n"
                "temperature 1 \"Т подачи\"\ntemperature 2 \"Т обратки\"\n")
                .arg(meter)
                .arg(1200 + meter, 8, 10, QLatin1Char('0'));
    int hoursIn = 0;
    for (QDate day = start; day < today; day = day.addDays(1)) {
      if (meter == 2 && day.day() == 7) continue;  // a day the meter was off
      for (int hour = 0; hour < 24; ++hour, ++hoursIn) {
        if (meter == 3 && day.day() % 5 == 2 && hour >= 9 && hour < 12) continue;
        const double wave = (hour - 12) * (hour - 12) / 24.0;
        text += QStringLiteral("hourly %1 %2 %3 %4 %5 %6 %7 %8 0.6 %9 0 60\n")
                    .arg(day.toString(Qt::ISODate))
                    .arg(hour)
                    .arg(1.2 + 0.3 * meter + wave / 10, 0, 'f', 3)
                    .arg(1.1 + 0.3 * meter + wave / 10, 0, 'f', 3)
                    .arg(1.19 + 0.3 * meter + wave / 10, 0, 'f', 3)
                    .arg(1.09 + 0.3 * meter + wave / 10, 0, 'f', 3)
                    .arg(68 + meter + wave, 0, 'f', 2)
                    .arg(44 + meter + wave / 2, 0, 'f', 2)
                    .arg(0.05 + 0.01 * hoursIn, 0, 'f', 3);
      }
      text += QStringLiteral("daily %1 0 %2 %3\n")
                  .arg(day.toString(Qt::ISODate))
                  .arg(30 + meter)
                  .arg(28 + meter);
    }
  }
  return text;
}

bool Save(QWidget& widget, const QString& path) {
  QApplication::processEvents();
  const bool saved = widget.grab().save(path, "PNG");
  std::printf("%s %s\n", saved ? "saved" : "NOT saved", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: orbik-screenshots FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + u'/';
  const QDate today = QDate::currentDate();
  RunBench bench;
  if (!bench.StartMeters(false, QStringLiteral("orbik30x"), Scenario(today))) {
    std::fprintf(stderr, "%s\n", qPrintable(bench.sim.Error()));
    return 1;
  }
  bench.form.edAddress->setText(QStringLiteral("1-4"));
  bench.form.dtBegin->setDate(today.addDays(-45));
  bench.form.cbArcHour->setChecked(true);
  bench.form.cbArcDay->setChecked(true);
  bench.form.resize(980, 700);
  bench.Read();
  bool saved = Save(bench.form, out + QStringLiteral("main-window.png"));

  bench.form.OpenData(QStringLiteral("ОРБИК-307"), QStringLiteral("00001201"));
  TDataForm& data = *bench.form.DataForm();
  data.resize(1280, 720);
  data.dtMonth->setDate(today.day() > 12 ? today : today.addMonths(-1));
  data.tbData->setCurrentIndex(0);
  saved &= Save(data, out + QStringLiteral("data-map.png"));
  const QDate month(data.dtMonth->date().year(), data.dtMonth->date().month(), 1);
  data.ShowRecords(1, ArchiveKind::Hourly, month.addDays(1), month.addDays(7));
  data.tbData->setCurrentIndex(1);
  saved &= Save(data, out + QStringLiteral("data-records.png"));
  data.tbData->setCurrentIndex(2);
  saved &= Save(data, out + QStringLiteral("data-chart.png"));
  return saved ? 0 : 1;
}
