/*
 * Shows the agreement in a read-only text with a decline and an accept button below it. The
 * buttons end exec() with Rejected or Accepted, and the main window's FormActivate ends the
 * program on anything but Accepted. Enter is handled here so that it cannot accept or decline
 * unless one of the buttons has the focus.
 */
#include "app/ui/Lic_Frm.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "app/ui/UiFonts.h"

namespace orbik {
namespace {

constexpr int kWidth = 536;
constexpr int kHeight = 576;
constexpr int kButtonStrip = 41;

QPushButton* MakeButton(QWidget* parent, const QString& caption, int left) {
  auto* button = new QPushButton(caption, parent);
  // Centres the 35-pixel button in the strip below the text: 576 - 41 + 3 puts its top at 538,
  // with 3 pixels left under it.
  button->setGeometry(left, kHeight - kButtonStrip + (kButtonStrip - 35) / 2, 105, 35);
  button->setFont(UiFont(16));
  // Not a candidate for the dialog's default button, which would take Enter pressed in the text.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TLicForm::TLicForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QStringLiteral("Лицензионное соглашение"));
  setFont(UiFont(11));
  setFixedSize(kWidth, kHeight);
  const QRect desktop = QGuiApplication::primaryScreen()->geometry();
  // Centres by the client size on the whole primary screen, task bar included. On 1920 by 1080 the
  // centre is 959, 539, so the dialog goes to 691, 251.
  move(desktop.center() - QPoint(kWidth / 2, kHeight / 2));

  memText = new QPlainTextEdit(this);
  memText->setGeometry(0, 0, kWidth, kHeight - kButtonStrip);
  memText->setReadOnly(true);
  memText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memText->setPlainText(AgreementText());

  btnDecline = MakeButton(this, QStringLiteral("Отклонить"), 96);
  btnAccept = MakeButton(this, QStringLiteral("Принять"), 320);
  connect(btnDecline, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnAccept, &QPushButton::clicked, this, &QDialog::accept);
}

void TLicForm::keyPressEvent(QKeyEvent* event) {
  // Neither button is the default: Enter presses only a button that has the focus.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter) {
    // With the focus in the text the cast gives null and the key is swallowed, so it never reaches
    // the base class's search for a default button.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
    return;
  }
  // Escape goes on to QDialog, which rejects the dialog, so it counts as declining.
  QDialog::keyPressEvent(event);
}

// Static, so the text can be had without creating a dialog. The adjacent literals join into one
// string: a line ends only where \n is written, and a piece that runs on into the next needs its
// own trailing space.
QString TLicForm::AgreementText() {
  return QStringLiteral(
      "ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ С КОНЕЧНЫМ ПОЛЬЗОВАТЕЛЕМ\n"
      "программы чтения данных \"ОРБИК ДАТА\"\n"
      "\n"
      "Перед началом работы внимательно прочитайте это соглашение. Нажимая кнопку "
      "\"Принять\", вы соглашаетесь с его условиями. Если вы не согласны, нажмите "
      "\"Отклонить\": программа завершит работу.\n"
      "\n"
      "1. Назначение. Программа предназначена для чтения архивов и журналов из "
      "теплосчётчиков по протоколу Modbus RTU через последовательный порт, сетевой шлюз или "
      "модем и для сохранения прочитанных данных в текстовые файлы.\n"
      "\n"
      "2. Право использования. Вам предоставляется неисключительное право устанавливать "
      "программу и пользоваться ею для обслуживания приборов учёта. Изменять, "
      "декомпилировать и распространять программу от своего имени запрещено.\n"
      "\n"
      "3. Данные. Программа только читает данные из приборов и не изменяет их настроек, "
      "за исключением указания начальной позиции чтения архива. Файлы с данными, протоколы "
      "обмена и файл настроек создаются в папке программы; ответственность за их хранение "
      "и передачу третьим лицам несёт пользователь.\n"
      "\n"
      "4. Ограничение ответственности. Программа поставляется \"как есть\". "
      "Правообладатель не отвечает за убытки, вызванные неправильным подключением "
      "оборудования, сбоями линии связи или использованием программы не по назначению. "
      "Правильность прочитанных данных следует проверять по показаниям прибора.\n"
      "\n"
      "5. Срок действия. Соглашение действует, пока программа установлена на вашем "
      "компьютере. Чтобы прекратить его действие, удалите программу и все её копии.\n");
}

}  // namespace orbik
