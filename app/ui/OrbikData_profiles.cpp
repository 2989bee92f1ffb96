// The main window's side of the saved profiles: loading a profile by a click on its name or its
// selection by the keyboard, saving the settings under the typed name, deleting the selected
// profile, and the profile list.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <optional>

#include "app/Messages.h"
#include "app/ui/ComboText.h"
#include "app/ui/DropDownComboBox.h"
#include "app/ui/OrbikData_main.h"
#include "app/ui/SortedListBox.h"
#include "modbus/RunErrors.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

namespace orbik {
namespace {

constexpr int kFamilyCount = 3;

Profile ProfileOfWindow(const TForm1& form) {
  Profile p;
  p.cbCOM = form.cbCOM->currentText();
  p.cbSpeed = form.cbSpeed->currentText();
  p.cbTCP = form.cbTCP->isChecked();
  p.cbModem = form.cbModem->isChecked();
  p.cbEcho = form.cbEcho->isChecked();
  p.cbDevice = form.cbDevice->currentIndex();
  p.edADDR = form.edADDR->text();
  p.edAddress = form.edAddress->text();
  p.edModem = form.edModem->text();
  p.sePort = form.sePort->value();
  p.cbArcHour = form.cbArcHour->isChecked();
  p.cbArcDay = form.cbArcDay->isChecked();
  p.cbArcMonth = form.cbArcMonth->isChecked();
  p.cbArcInt = form.cbArcInt->isChecked();
  p.cbArcEDay = form.cbArcEDay->isChecked();
  p.cbLog = form.cbLog->isChecked();
  p.cbLogZ = form.cbLogZ->isChecked();
  return p;
}

// Sets the controls only; the rules that follow a load are the caller's. A family number that
// names no family leaves the family list without a choice.
void ShowProfile(TForm1& form, const Profile& p) {
  ShowComboText(*form.cbCOM, p.cbCOM);
  ShowComboText(*form.cbSpeed, p.cbSpeed);
  form.cbTCP->setChecked(p.cbTCP);
  form.cbModem->setChecked(p.cbModem);
  form.cbEcho->setChecked(p.cbEcho);
  form.cbDevice->setCurrentIndex(p.cbDevice >= 0 && p.cbDevice < kFamilyCount ? p.cbDevice : -1);
  form.edADDR->setText(p.edADDR);
  form.edAddress->setText(p.edAddress);
  form.edModem->setText(p.edModem);
  form.sePort->setValue(p.sePort);
  form.cbArcHour->setChecked(p.cbArcHour);
  form.cbArcDay->setChecked(p.cbArcDay);
  form.cbArcMonth->setChecked(p.cbArcMonth);
  form.cbArcInt->setChecked(p.cbArcInt);
  form.cbArcEDay->setChecked(p.cbArcEDay);
  form.cbLog->setChecked(p.cbLog);
  form.cbLogZ->setChecked(p.cbLogZ);
}

bool ListHolds(const SortedListBox& list, const QString& name) {
  for (int row = 0; row < list.count(); ++row)
    if (list.item(row)->text().compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The name selected in the list, if any. A hand-edited file may hold a section with an empty
// (or blank) name; it is listed as an empty name, loaded and deleted like any other.
std::optional<QString> SelectedName(const SortedListBox& list) {
  const QList<QListWidgetItem*> selected = list.selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  return selected.front()->text();
}

}  // namespace

void TForm1::FillProfileList() {
  lbIni->SetEntries(ProfileNames(IniFile(IniPath())));
}

void TForm1::lbIniClick() {
  const std::optional<QString> name = SelectedName(*lbIni);
  if (!name) return;
  ShowProfile(*this, LoadProfile(IniFile(IniPath()), *name));
  edConf->setText(*name);  // saved again under its own name without typing
  loadedProfile_ = *name;
  cbEchoClick();  // EchoMode follows the loaded "M-Bus"
  cbTCPClick();
  cbDeviceChange();
}

void TForm1::btnSaveClick() {
  if (!messages_) return;
  const QString name = edConf->text();
  if (const QString problem = ProfileNameProblem(name); !problem.isEmpty()) {
    messages_->ShowError(problem);
    return;
  }
  if (ListHolds(*lbIni, name) &&
      messages_->ShowConf(QStringLiteral("Вы действительно хотите перезаписать\r") + name +
                          QStringLiteral(" ?")) != kResultYes)
    return;
  try {
    IniFile ini(IniPath());
    SaveProfile(ini, name, ProfileOfWindow(*this));
  } catch (const InputOutputError& error) {
    messages_->ShowError(error.Message());
    return;
  }
  FillProfileList();
}

void TForm1::btnDelClick() {
  if (!messages_) return;
  const std::optional<QString> name = SelectedName(*lbIni);
  if (!name) return;
  if (messages_->ShowConf(QStringLiteral("Вы действительно хотите удалить\r") + *name +
                          QStringLiteral(" ?")) != kResultYes)
    return;
  try {
    IniFile ini(IniPath());
    DeleteProfile(ini, *name);
  } catch (const InputOutputError& error) {
    messages_->ShowError(error.Message());
    return;
  }
  FillProfileList();
}

}  // namespace orbik
