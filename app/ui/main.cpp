// The program's start: its command line and folder, the channel log and the transport, then the
// windows in their fixed order, the message dialog shown and hidden once, and the event loop until
// the main window is closed.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "Version_Def.h"
#include "app/ui/Key_Dlg.h"
#include "app/ui/Lic_Frm.h"
#include "app/ui/OrbikData_main.h"
#include "app/ui/WindowOptions.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/NativeFile.h"
#include "modbus/ProgramFolder.h"

namespace {

QStringList ArgumentsOf(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

int Fail(const QString& message, int code) {
  std::fprintf(stderr, "OrbikData: %s\n", qPrintable(message));
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  orbik::LetFileSizeLimitFailWrites();
  // Help and version are answered before the application object, which needs a display. Qt's own
  // options (-platform and the like) are still among the arguments here: errors wait until the
  // application object has taken them out.
  if (const orbik::WindowOptions early = orbik::ParseWindowOptions(ArgumentsOf(argc, argv));
      early.help || early.version) {
    std::fputs(
        early.help ? qPrintable(orbik::WindowHelpText()) : "OrbikData " ORBIK_VERSION_TEXT "\n",
        stdout);
    return 0;
  }
  QApplication application(argc, argv);
  const orbik::WindowOptions options = orbik::ParseWindowOptions(application.arguments().mid(1));
  if (!options.error.isEmpty()) return Fail(options.error + QStringLiteral(" (see --help)"), 2);
  QString error;
  const auto folder = orbik::ChooseProgramFolder(options.folder, &error);
  if (!folder) {
    // Started from the menu, the program has no terminal to say it on.
    QMessageBox::critical(nullptr, QStringLiteral("OrbikData"), error);
    return Fail(error, 1);
  }
  orbik::ChannelLog log(*folder);
  log.NameFolderInEachDay();
  orbik::TModBusdrv bus(log);

  orbik::TForm1 form(*folder, log, bus);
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
