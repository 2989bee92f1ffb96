/*
 * Shows what the record store holds in three tabs: a month's completeness map, a table of records
 * and a chart. The store is opened once, in the constructor; without it the window still appears,
 * with a message. Refresh reads the meters, FillMeterList applies the filter, and FillMap builds
 * the map from the meters listed. The chosen meter, kind and dates lead to LoadRecords, which
 * fills records_, and both the table and the chart show what that model holds. A click on the map
 * sets those choices and takes the same way.
 */
#include "app/ui/Data_Frm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/KindTexts.h"
#include "app/ui/CompletenessModel.h"
#include "app/ui/RecordChart.h"
#include "app/ui/RecordsModel.h"
#include "app/ui/ReportDialog.h"
#include "modbus/Ansi.h"
#include "store/FileExport.h"
#include "store/RecordStore.h"

namespace orbik {
namespace {

// FillMap goes through these for each meter, so their order is the order of a meter's rows in the
// map. The combo box of the records tab offers AllKinds instead.
constexpr ArchiveKind kArchiveKinds[] = {ArchiveKind::Hourly, ArchiveKind::Daily,
                                         ArchiveKind::Monthly, ArchiveKind::IntegralMonthly,
                                         ArchiveKind::EmergencyDaily};

// Serves as the sort key of the meter list and as the meter's name in the map, besides opening its
// line in the list.
QString MeterText(const StoredMeter& meter) {
  return meter.model + QStringLiteral(" № ") + meter.factoryNumber;
}

// The meter's line in the list: the model, the factory number and who read it.
QString MeterLine(const StoredMeter& meter) {
  // The filter searches the whole line built here, so a profile name or an address finds a meter
  // as well as its number does.
  QStringList readers;
  for (const RecordStore::Reader& reader : meter.readers)
    readers << (reader.profile.isEmpty()
                    ? QStringLiteral("адрес %1").arg(reader.address)
                    : QStringLiteral("%1 (адрес %2)").arg(reader.profile).arg(reader.address));
  return readers.isEmpty()
             ? MeterText(meter)
             : MeterText(meter) + QStringLiteral(": ") + readers.join(QStringLiteral(", "));
}

// The slots drawn at first: those with a line to draw.
bool DrawnAtFirst(std::uint16_t kind) {
  const Quantity quantity = QuantityOf(kind);
  return quantity == Quantity::Temperature || quantity == Quantity::Pressure ||
         quantity == Quantity::Volume || quantity == Quantity::Mass || quantity == Quantity::Heat;
}

QDateEdit* MakeDate(QWidget* parent, const QString& format, const QDate& date) {
  auto* edit = new QDateEdit(date, parent);
  edit->setDisplayFormat(format);
  edit->setCalendarPopup(true);
  return edit;
}

}  // namespace

// The controls are made before the store is opened, because Fail and Refresh write to them.
// reader_ is set only when the store has opened, and the methods that read through it take a null
// reader_ as "no store" and return early.
TDataForm::TDataForm(QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), programFolder_(std::move(programFolder)) {
  setWindowTitle(QStringLiteral("Данные"));
  CreateControls();
  resize(1100, 680);
  QString error;
  if (const std::optional<StoreAddress> address = ChooseStore({}, programFolder_, &error)) {
    store_ = std::make_unique<RecordStore>(*address);
    if (store_->Open())
      reader_ = std::make_unique<StoreReader>(*store_);
    else
      error = store_->Problem();
  }
  if (!reader_) Fail(QStringLiteral("Хранилище не открыто: ") + error);
  Refresh();
}

// Defined here, where RecordStore and StoreReader are complete types, which a unique_ptr needs to
// delete what it holds.
TDataForm::~TDataForm() = default;

// Builds all controls first and connects them last, so that filling the combo box and setting the
// first dates does not start LoadRecords on a window that is half made.
void TDataForm::CreateControls() {
  edFilter = new QLineEdit(this);
  edFilter->setPlaceholderText(QStringLiteral("Поиск: модель, номер, профиль"));
  edFilter->setClearButtonEnabled(true);
  lbMeters = new QListWidget(this);
  auto* refresh = new QPushButton(QStringLiteral("Обновить"), this);
  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(edFilter);
  leftLayout->addWidget(lbMeters);
  leftLayout->addWidget(refresh);

  // The completeness map of a month.
  const QDate today = QDate::currentDate();
  dtMonth = MakeDate(this, QStringLiteral("MM.yyyy"), QDate(today.year(), today.month(), 1));
  map_ = new CompletenessModel(this);
  // Runs when a tooltip of a partly filled hourly cell is shown, not when the map is filled, so
  // each such tooltip costs one read of a single day. With no reader or a failed read the list of
  // times is empty.
  map_->TimesOf = [this](const CompletenessModel::Row& row, const QDate& day) {
    std::vector<QDateTime> times;
    if (reader_)
      if (const auto records = reader_->Records(row.meter, row.kind, day, day))
        for (const StoredRecord& record : *records) times.push_back(record.time);
    return times;
  };
  tvMap = new QTableView(this);
  tvMap->setModel(map_);
  tvMap->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tvMap->horizontalHeader()->setDefaultSectionSize(21);
  tvMap->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tvMap->verticalHeader()->setDefaultSectionSize(20);
  tvMap->setSelectionMode(QAbstractItemView::NoSelection);
  // The legend takes its colours from the model's own function, so a colour changed there changes
  // in both places.
  auto* legend =
      new QLabel(QStringLiteral("<span style='background:%1'>&nbsp;&nbsp;&nbsp;&nbsp;</span> все "
                                "записи "
                                "&nbsp;<span style='background:%2'>&nbsp;&nbsp;&nbsp;&nbsp;</span> "
                                "часть "
                                "часов &nbsp;<span "
                                "style='background:%3'>&nbsp;&nbsp;&nbsp;&nbsp;</span> нет "
                                "записей. Щелчок открывает записи дня.")
                     .arg(CompletenessModel::Colour(CompletenessModel::Cell::Full).name(),
                          CompletenessModel::Colour(CompletenessModel::Cell::Some).name(),
                          CompletenessModel::Colour(CompletenessModel::Cell::None).name()),
                 this);
  auto* mapPage = new QWidget(this);
  auto* mapLayout = new QVBoxLayout(mapPage);
  auto* monthRow = new QHBoxLayout;
  monthRow->addWidget(new QLabel(QStringLiteral("Месяц"), this));
  monthRow->addWidget(dtMonth);
  monthRow->addWidget(legend, 1);
  mapLayout->addLayout(monthRow);
  mapLayout->addWidget(tvMap);

  // The records of a meter, kind and period.
  cbKind = new QComboBox(this);
  // The kind travels as the entry's data. ChosenKind and ShowRecords go by that value and not by
  // the row, so the order of the entries is free to change.
  for (const ArchiveKind kind : AllKinds())
    cbKind->addItem(TextsOf(kind).title, static_cast<int>(kind));
  dtFrom = MakeDate(this, QStringLiteral("dd.MM.yyyy"), QDate(today.year(), today.month(), 1));
  dtTo = MakeDate(this, QStringLiteral("dd.MM.yyyy"), today);
  btnCsv = new QPushButton(QStringLiteral("Сохранить CSV..."), this);
  btnReport = new QPushButton(QStringLiteral("Отчёт за месяц..."), this);
  records_ = new RecordsModel(this);
  tvRecords = new QTableView(this);
  tvRecords->setModel(records_);
  tvRecords->verticalHeader()->setDefaultSectionSize(20);
  auto* recordsPage = new QWidget(this);
  auto* recordsLayout = new QVBoxLayout(recordsPage);
  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(cbKind);
  periodRow->addWidget(new QLabel(QStringLiteral("с"), this));
  periodRow->addWidget(dtFrom);
  periodRow->addWidget(new QLabel(QStringLiteral("по"), this));
  periodRow->addWidget(dtTo);
  periodRow->addStretch(1);
  periodRow->addWidget(btnCsv);
  periodRow->addWidget(btnReport);
  recordsLayout->addLayout(periodRow);
  recordsLayout->addWidget(tvRecords);

  // The chart of the chosen slots.
  lbSlots = new QListWidget(this);
  lbSlots->setMaximumWidth(180);
  chRecords = new RecordChart(this);
  lbPointer = new QLabel(this);
  btnPng = new QPushButton(QStringLiteral("Сохранить PNG..."), this);
  auto* chartPage = new QWidget(this);
  auto* chartLayout = new QVBoxLayout(chartPage);
  auto* chartRow = new QHBoxLayout;
  chartRow->addWidget(lbSlots);
  chartRow->addWidget(chRecords, 1);
  auto* pointerRow = new QHBoxLayout;
  pointerRow->addWidget(lbPointer, 1);
  pointerRow->addWidget(btnPng);
  chartLayout->addLayout(chartRow, 1);
  chartLayout->addLayout(pointerRow);

  tbData = new QTabWidget(this);
  tbData->addTab(mapPage, QStringLiteral("Полнота"));
  tbData->addTab(recordsPage, QStringLiteral("Записи"));
  tbData->addTab(chartPage, QStringLiteral("График"));
  lbProblem = new QLabel(this);
  lbProblem->setStyleSheet(QStringLiteral("color: #a00000"));
  lbProblem->hide();

  auto* split = new QSplitter(this);
  split->addWidget(left);
  split->addWidget(tbData);
  split->setStretchFactor(1, 1);
  split->setSizes({280, 820});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split, 1);
  layout->addWidget(lbProblem);

  // The list has to be filled before the map, which takes its meters from the items of the list.
  connect(edFilter, &QLineEdit::textChanged, this, [this] {
    FillMeterList();
    FillMap();
  });
  connect(refresh, &QPushButton::clicked, this, &TDataForm::Refresh);
  connect(lbMeters, &QListWidget::currentRowChanged, this, [this] { LoadRecords(); });
  connect(dtMonth, &QDateEdit::dateChanged, this, [this] { FillMap(); });
  connect(tvMap, &QTableView::clicked, this, &TDataForm::MapClicked);
  connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { LoadRecords(); });
  connect(dtFrom, &QDateEdit::dateChanged, this, [this] { LoadRecords(); });
  connect(dtTo, &QDateEdit::dateChanged, this, [this] { LoadRecords(); });
  // A tick only redraws what records_ already holds; the store is not read again.
  connect(lbSlots, &QListWidget::itemChanged, this, [this] { DrawChart(); });
  connect(chRecords, &RecordChart::PointerTextChanged, lbPointer, &QLabel::setText);
  connect(btnCsv, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить записи"), programFolder_, QStringLiteral("CSV (*.csv)"));
    // The path is empty when the dialog was cancelled.
    if (!path.isEmpty()) ExportCsv(path);
  });
  connect(btnReport, &QPushButton::clicked, this, [this] {
    if (!store_) return;
    // The dialog is shown without blocking the window and outlives this function; WA_DeleteOnClose
    // frees it when it is closed. The folder name is joined on without a separator, so
    // programFolder_ has to end with one.
    auto* dialog =
        new ReportDialog(store_->Address(), programFolder_ + QStringLiteral("Reports"), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With no meter chosen the dialog opens without a preselection. The month offered comes from
    // the start of the records' period, not from the month of the map.
    if (const StoredMeter* meter = ChosenMeter()) dialog->Preselect(meter->Name(), dtFrom->date());
    dialog->show();
  });
  connect(btnPng, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить график"), programFolder_, QStringLiteral("PNG (*.png)"));
    if (!path.isEmpty() && !chRecords->SavePng(path))
      Fail(QStringLiteral("График не сохранен: ") + path);
  });
}

// An empty text hides the line again. Returning nothing, it can stand in the return statement of
// other void methods, which report and leave in one step.
void TDataForm::Fail(const QString& problem) {
  lbProblem->setText(problem);
  lbProblem->setVisible(!problem.isEmpty());
}

QString TDataForm::Problem() const {
  return lbProblem->text();
}

// When the meters cannot be read, the list and the map stay as they were. The sort ignores case
// and takes the model before the number, since the key is the text shown.
void TDataForm::Refresh() {
  if (!reader_) return;
  const std::optional<std::vector<StoredMeter>> meters = reader_->Meters();
  if (!meters) return Fail(reader_->Problem());
  meters_ = *meters;
  std::sort(meters_.begin(), meters_.end(), [](const StoredMeter& a, const StoredMeter& b) {
    return MeterText(a).compare(MeterText(b), Qt::CaseInsensitive) < 0;
  });
  FillMeterList();
  FillMap();
}

void TDataForm::FillMeterList() {
  const StoredMeter* chosen = ChosenMeter();
  const qint64 chosenId = chosen ? chosen->id : 0;
  // clear and setCurrentItem would otherwise emit currentRowChanged, and each signal would run
  // LoadRecords while the list is being rebuilt. The table and chart therefore keep their contents
  // while someone types a filter.
  const QSignalBlocker quiet(lbMeters);
  lbMeters->clear();
  const QString filter = edFilter->text().trimmed();
  for (std::size_t i = 0; i < meters_.size(); ++i) {
    const QString line = MeterLine(meters_[i]);
    if (!filter.isEmpty() && !line.contains(filter, Qt::CaseInsensitive)) continue;
    auto* item = new QListWidgetItem(line, lbMeters);
    // The index into meters_, which differs from the row once a filter hides entries: row 0 may
    // stand for meters_[3]. Every lookup from an item to its meter goes through this number, so
    // the order of meters_ must not change without a new list.
    item->setData(Qt::UserRole, static_cast<qulonglong>(i));
    if (meters_[i].id == chosenId) lbMeters->setCurrentItem(item);
  }
}

// Null when no row is current. The pointer leads into meters_ and must not be kept across a
// Refresh, which replaces the vector's contents.
const StoredMeter* TDataForm::ChosenMeter() const {
  const QListWidgetItem* item = lbMeters->currentItem();
  if (!item) return nullptr;
  return &meters_[item->data(Qt::UserRole).toULongLong()];
}

ArchiveKind TDataForm::ChosenKind() const {
  return static_cast<ArchiveKind>(cbKind->currentData().toInt());
}

// Only meters that pass the filter get rows. Each of them costs a read per kind, so 20 meters and
// five kinds make 100 calls of DayCounts, and a narrower filter makes the map quicker to fill.
void TDataForm::FillMap() {
  if (!reader_) return;
  const QDate month = dtMonth->date();
  std::vector<CompletenessModel::Row> rows;
  for (int i = 0; i < lbMeters->count(); ++i) {
    const StoredMeter& meter = meters_[lbMeters->item(i)->data(Qt::UserRole).toULongLong()];
    for (const ArchiveKind kind : kArchiveKinds) {
      const std::optional<std::vector<int>> counts = reader_->DayCounts(meter.id, kind, month);
      // One failed read leaves the whole former map in place, as SetRows is reached only with
      // every row collected.
      if (!counts) return Fail(reader_->Problem());
      // A kind the meter has never given has no row; one that has a month
      // without records does.
      if (std::all_of(counts->begin(), counts->end(), [](int count) { return count == 0; }) &&
          !HasRecords(meter.id, kind))
        continue;
      rows.push_back({meter.id, MeterText(meter), kind, *counts});
    }
  }
  // Today's date is taken afresh at each filling, so a window left open past midnight judges the
  // days rightly after the next one.
  map_->SetRows(month, std::move(rows), QDate::currentDate());
}

// Uses store_ unchecked: FillMap calls it only with a reader_, which exists only for an opened
// store. It is asked only when the month's counts are all zero, which spares the read for kinds
// that have records.
bool TDataForm::HasRecords(qint64 meter, ArchiveKind kind) const {
  const std::optional<RecordPosition> last = store_->LastPosition(meter, kind);
  return last && last->IsSet();
}

void TDataForm::MapClicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  // A reference into the model's rows. ShowRecords may clear the filter, which fills the map anew
  // and replaces those rows, so the meter and kind are passed by value and row must not be used
  // after that call.
  const CompletenessModel::Row& row = map_->RowAt(index.row());
  const QDate day = map_->DayOf(index.column());
  const bool monthly = row.kind == ArchiveKind::Monthly || row.kind == ArchiveKind::IntegralMonthly;
  const QDate first(day.year(), day.month(), 1);
  // A monthly row opens its whole month whichever day was clicked: 14 February 2024 gives 1 to 29
  // February, the end being the day before 1 March. Other rows open the one day.
  ShowRecords(row.meter, row.kind, monthly ? first : day,
              monthly ? first.addMonths(1).addDays(-1) : day);
  // Tab 1 is the records page, by the order of the addTab calls in CreateControls.
  tbData->setCurrentIndex(1);
}

// Reads the meters again first, so that one stored since the last Refresh is found, and clears the
// filter, which could hide it. Both texts must match exactly; if no meter does, the selection is
// left alone.
void TDataForm::ShowMeter(const QString& model, const QString& factoryNumber) {
  Refresh();
  edFilter->clear();
  for (int i = 0; i < lbMeters->count(); ++i) {
    const StoredMeter& meter = meters_[lbMeters->item(i)->data(Qt::UserRole).toULongLong()];
    if (meter.model == model && meter.factoryNumber == factoryNumber)
      return lbMeters->setCurrentRow(i);
  }
}

void TDataForm::ShowRecords(qint64 meter, ArchiveKind kind, const QDate& from, const QDate& to) {
  {
    // Setting the kind, both dates and the meter would each start LoadRecords, up to four reads
    // with mixed choices. The signals are held back to the end of this block, and a single call
    // follows it.
    const QSignalBlocker quietKind(cbKind);
    const QSignalBlocker quietFrom(dtFrom);
    const QSignalBlocker quietTo(dtTo);
    const QSignalBlocker quietMeters(lbMeters);
    cbKind->setCurrentIndex(cbKind->findData(static_cast<int>(kind)));
    dtFrom->setDate(from);
    dtTo->setDate(to);
    if (const StoredMeter* chosen = ChosenMeter(); !chosen || chosen->id != meter) {
      // The meter wanted may be filtered out of the list. edFilter is not blocked, because its
      // signal is what rebuilds the list before the search below.
      edFilter->clear();
      for (int i = 0; i < lbMeters->count(); ++i)
        if (meters_[lbMeters->item(i)->data(Qt::UserRole).toULongLong()].id == meter)
          lbMeters->setCurrentRow(i);
    }
  }
  LoadRecords();
}

// Without a reader or a chosen meter the table and the chart keep what they show. Otherwise it
// reads by the kind's sort, entries for a journal, slots and records for the rest, and hands the
// result to records_.
void TDataForm::LoadRecords() {
  const StoredMeter* meter = ChosenMeter();
  if (!reader_ || !meter) return;
  const ArchiveKind kind = ChosenKind();
  const QDate from = dtFrom->date();
  const QDate to = dtTo->date();
  if (IsJournal(kind)) {
    const auto entries = reader_->Entries(meter->id, kind, from, to);
    if (!entries) return Fail(reader_->Problem());
    records_->SetEntries(kind, *entries);
  } else {
    const auto slotList = reader_->Slots(meter->id, to);
    // Records are read only once the slots have been, so a missing result stands for either
    // failure and one check covers both. Past that check slotList is known to hold a value.
    const auto records = slotList ? reader_->Records(meter->id, kind, from, to) : std::nullopt;
    if (!records) return Fail(reader_->Problem());
    records_->SetRecords(kind, meter->family, *slotList, *records);
  }
  // Clears an earlier message, and only here, after the reads have succeeded.
  Fail({});
  // The time column as wide as the longest time, without measuring every row.
  tvRecords->setColumnWidth(
      0, tvRecords->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00 ")) + 8);
  // The slots keep their ticks from one meter to the next, by name; new ones by
  // their quantity.
  QSet<QString> unticked;
  for (int i = 0; i < lbSlots->count(); ++i)
    if (lbSlots->item(i)->checkState() == Qt::Unchecked) unticked.insert(lbSlots->item(i)->text());
  {
    // Setting a check state emits itemChanged, which would redraw the chart for each item of a
    // list still being filled. DrawChart runs once at the end instead.
    const QSignalBlocker quiet(lbSlots);
    lbSlots->clear();
    for (const StoredSlot& slot : records_->Slots()) {
      // Flag words are not offered for the chart.
      if (QuantityOf(slot.kind) == Quantity::Flags) continue;
      auto* item = new QListWidgetItem(slot.name, lbSlots);
      // Rows of this list do not match positions in Slots() once flag words are left out, so
      // DrawChart finds a slot by its index.
      item->setData(Qt::UserRole, slot.index);
      item->setCheckState(DrawnAtFirst(slot.kind) && !unticked.contains(slot.name) ? Qt::Checked
                                                                                   : Qt::Unchecked);
    }
  }
  DrawChart();
}

// Collects the ticked slots in the order of the list and passes them on with the records already
// loaded. With nothing ticked Draw gets an empty list of slots.
void TDataForm::DrawChart() {
  std::vector<StoredSlot> drawn;
  for (int i = 0; i < lbSlots->count(); ++i) {
    if (lbSlots->item(i)->checkState() != Qt::Checked) continue;
    const int index = lbSlots->item(i)->data(Qt::UserRole).toInt();
    for (const StoredSlot& slot : records_->Slots())
      if (slot.index == index) drawn.push_back(slot);
  }
  chRecords->Draw(records_->Kind(), drawn, records_->Records());
}

// Writes the chosen meter, kind and period by asking the store again, not by copying the table.
// With no store or no meter it returns false without a message; later failures are shown through
// Fail.
bool TDataForm::ExportCsv(const QString& path) {
  const StoredMeter* meter = ChosenMeter();
  if (!store_ || !meter) return false;
  QString problem;
  const RecordStore::Meter named{meter->id, meter->model, meter->factoryNumber, meter->family};
  const std::optional<QStringList> lines =
      ExportLines(*store_, named, KindCode(ChosenKind()), dtFrom->date(), dtTo->date(), &problem);
  if (!lines) {
    Fail(QStringLiteral("Записи не сохранены: ") + problem);
    return false;
  }
  QByteArray bytes;
  // Every line ends with CR LF, the last one too.
  for (const QString& line : *lines) bytes += ToAnsi(line) + "\r\n";
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and puts it in place of the target only in commit, so a
  // failure on the way leaves an existing file untouched. The size comparison catches a write that
  // took only part of the bytes.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    Fail(QStringLiteral("Записи не сохранены: %1: %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

}  // namespace orbik
