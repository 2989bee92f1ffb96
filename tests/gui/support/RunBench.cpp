/*
 * Drives the main window through a reading run with nobody at the screen. StartMeters launches the
 * simulator and copies its port into the form, then Read clicks the button and stays in that click
 * until the run is over. Meanwhile the timer calls Watch from the event loop, so messages are
 * answered and OnTick runs in the midst of Read. The line readers report a bad file as marker text
 * in the list, so a failed comparison shows the cause.
 */
#include "tests/gui/support/RunBench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include "app/ui/DropDownComboBox.h"
#include "app/ui/LogMemo.h"
#include "modbus/Ansi.h"

namespace orbik {

// Members are built in declaration order, so folder exists before programFolder takes its path.
// The parameter hides the member and may be empty, hence this->. The slash is added because paths
// are later joined by plain concatenation.
RunBench::RunBench(const QString& programFolder)
    : programFolder(programFolder.isEmpty() ? folder.path() + u'/' : programFolder),
      log(this->programFolder),
      bus(log),
      form(this->programFolder, log, bus),
      dialog(&form) {
  form.UseMessages(dialog);
  form.show();
  watch_.setInterval(20);
  QObject::connect(&watch_, &QTimer::timeout, [this] { Watch(); });
  watch_.start();
}

RunBench::~RunBench() {
  watch_.stop();
}

bool RunBench::StartMeters(bool overPty, const QString& family, const QString& scenario,
                           const QStringList& extra) {
  QStringList arguments = {overPty ? QStringLiteral("--pty") : QStringLiteral("--tcp"),
                           QStringLiteral("--family"), family};
  // Gives "--tcp 0 --family ..."; the port actually in use is read from sim.TcpPort() below.
  if (!overPty) arguments.insert(1, QStringLiteral("0"));
  if (!scenario.isEmpty()) {
    const QString path = folder.filePath(QStringLiteral("scenario.txt"));
    // Closed at the end of this block, so the text is flushed before the simulator starts.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario.toUtf8()) < 0) return false;
    arguments << QStringLiteral("--scenario") << path;
  }
  arguments << extra;
  if (!sim.Start(arguments)) return false;
  form.cbTCP->setChecked(!overPty);
  // setChecked emits no clicked signal, so the handler is called directly.
  form.cbTCPClick();
  if (overPty) {
    form.cbCOM->setCurrentText(sim.PtyPath());
    form.cbSpeed->setCurrentText(QStringLiteral("19200"));
  } else {
    form.edADDR->setText(QStringLiteral("127.0.0.1"));
    form.sePort->setValue(sim.TcpPort());
  }
  return true;
}

void RunBench::Read() {
  form.btnDoDevice->click();
}

void RunBench::Watch() {
  // Other modal windows are left alone. The text is taken before the click that answers the
  // message, and OnTick is skipped for that tick.
  if (QApplication::activeModalWidget() == &dialog && dialog.isVisible()) {
    Messages.append(dialog.Label1->text());
    (dialog.OKBtn->isVisible() ? dialog.OKBtn : dialog.btnYes)->click();
    return;
  }
  if (OnTick) OnTick();
}

namespace {

// Lines without their time prefixes, the channel's own lines left out.
QStringList RunLines(const QStringList& lines) {
  static const QRegularExpression kPrefix(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: "));
  QStringList kept;
  for (QString line : lines) {
    line.remove(kPrefix);
    if (line.startsWith(QStringLiteral("открытие порта")) ||
        line.startsWith(QStringLiteral("закрытие порта")))
      continue;
    kept.append(line);
  }
  return kept;
}

}  // namespace

QStringList RunBench::LogLines() const {
  return RunLines(FileLines(log.FileName(QDateTime::currentDateTime())));
}

QStringList RunBench::PaneLines() const {
  QStringList lines;
  for (int i = 0; i < form.memLog->LineCount(); ++i) lines.append(form.memLog->Line(i));
  return RunLines(lines);
}

QString RunBench::MeterFolder(const QString& model, const QString& factoryNumber) const {
  return programFolder + QStringLiteral("Data/") +
         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + u'/' + model + u'/' +
         factoryNumber;
}

QString RunBench::FilePath(const QString& model, const QString& factoryNumber,
                           const QString& suffix) const {
  return MeterFolder(model, factoryNumber) + u'/' +
         QDate::currentDate().toString(QStringLiteral("MMdd")) + suffix;
}

QStringList RunBench::FileLines(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file %1>").arg(path)};
  QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return {};
  if (!bytes.endsWith("\r\n")) return {QStringLiteral("<no CR LF at the end>")};
  // Without this, "a\r\nb\r\n" would split into a, b and an empty third line.
  bytes.chop(2);
  return FromAnsi(bytes).split(QStringLiteral("\r\n"));
}

}  // namespace orbik
