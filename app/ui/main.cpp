// The program's start: the channel log and the transport, then the windows in their fixed order,
// the message dialog shown and hidden once, and the event loop until the main window is closed.
#include <QApplication>

#include "app/ui/Key_Dlg.h"
#include "app/ui/Lic_Frm.h"
#include "app/ui/OrbikData_main.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/ProgramFolder.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QString folder = orbik::ProgramFolder();
  orbik::ChannelLog log(folder);
  orbik::TModBusdrv bus(log);

  orbik::TForm1 form(folder, log, bus);
  orbik::TKeyDlg keyDlg(&form);
  form.UseMessages(keyDlg);
  orbik::TLicForm licForm;
  // Declining hides the window and ends the event loop as soon as control returns to it (queued,
  // so that it also ends a loop that has not started yet).
  form.UseAgreement(licForm, [&form] {
    form.hide();
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });

  keyDlg.ShowAndHideAtStartUp();
  form.show();
  return application.exec();
}
