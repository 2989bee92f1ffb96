// A whole program for end-to-end reading runs: the main window over a temporary program folder,
// its message dialog answered as an operator would, and a simulated line of meters.
#pragma once

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/ui/Key_Dlg.h"
#include "app/ui/OrbikData_main.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "tests/support/SimProcess.h"

namespace orbik {

class RunBench {
 public:
  // Over a temporary program folder, or over `programFolder` (ending in '/') when one is given.
  explicit RunBench(const QString& programFolder = {});
  ~RunBench();

  // Starts the simulator with `family` and the scenario text (none when empty) and any further
  // arguments, on a pseudo-terminal or a TCP port, and points the window at it.
  bool StartMeters(bool overPty, const QString& family, const QString& scenario,
                   const QStringList& extra = {});

  // Presses "Читать" and returns when the run has ended.
  void Read();

  // Called for every pass of the operator's watch during a run (every 20 ms): the test may press
  // buttons here.
  std::function<void()> OnTick;

  // The texts of the messages shown, in order; each was answered with its first button.
  QStringList Messages;

  // Today's log lines and the pane's lines, without their time prefixes and without the channel's
  // own lines.
  QStringList LogLines() const;
  QStringList PaneLines() const;

  // The meter's folder for today and a file in it by its suffix ("H0.csv").
  QString MeterFolder(const QString& model, const QString& factoryNumber) const;
  QString FilePath(const QString& model, const QString& factoryNumber, const QString& suffix) const;
  // The file's lines decoded from Windows-1251; each must end with CR LF.
  QStringList FileLines(const QString& path) const;

  QTemporaryDir folder;  // the program folder unless another was given; the scenario file's
  const QString programFolder;
  ChannelLog log;
  TModBusdrv bus;
  TForm1 form;
  TKeyDlg dialog;
  SimProcess sim;

 private:
  void Watch();
  QTimer watch_;
};

}  // namespace orbik
