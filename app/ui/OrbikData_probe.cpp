// The main window's side of the register probe: the small blank button left of the register box.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "app/ui/OrbikData_main.h"
#include "tools/RegisterProbe.h"

namespace orbik {

void TForm1::SpeedButton2Click() {
  // One user of the channel at a time: a run's exchanges are never disturbed by a probe.
  if (RunInProgress() || probeInProgress_ || !messages_) return;
  ProbeRequest request;
  request.ShowLog = cbShowLog->isChecked();
  request.AddressText = edAddress->text();
  request.StartRegister = SpinEdit1->value();
  request.Connection = Connection();

  probeInProgress_ = true;
  btnDoDevice->setEnabled(false);
  SpeedButton2->setEnabled(false);
  RunRegisterProbe(bus_, log_, *messages_, request, closeWhenProbeEnds_);
  probeInProgress_ = false;
  btnDoDevice->setEnabled(true);
  SpeedButton2->setEnabled(true);
  if (closeWhenProbeEnds_) {
    closeWhenProbeEnds_ = false;
    close();
  }
}

}  // namespace orbik
