/*
 * Shows one fixed-width dialog in four guises. ShowModal stores the kind and the text, has LayOut
 * size and dress the controls from them, places the window and runs exec(), which returns the
 * value that a button, Ctrl+Break or a system close gave to done(). The order matters: LayOut
 * reads kind_ and the text of Label1, and the placing needs the final size. The controls carry
 * over from one message to the next, so LayOut sets visibility, captions and colour afresh.
 */
#include "app/ui/Key_Dlg.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <climits>

#include "app/ui/UiFonts.h"

namespace orbik {
namespace {

constexpr int kWidth = 344;
// The height for a message of up to two lines; LayOut adds to this and to kButtonTop by the same
// amount, which keeps the 6 pixels below the 25-pixel buttons (106 - 75 - 25).
constexpr int kBaseHeight = 106;
constexpr int kLeftPanelWidth = 80;
constexpr int kButtonTop = 75;
constexpr int kGapAboveMainBottom = 20;

// The three pictures lie on the same spot and start hidden; LayOut shows the one that suits the
// kind.
QLabel* MakePicture(QWidget* parent, QStyle::StandardPixmap which) {
  auto* picture = new QLabel(parent);
  picture->setGeometry(10, 10, 70, 70);
  picture->setScaledContents(true);
  picture->setPixmap(parent->style()->standardIcon(which).pixmap(70, 70));
  picture->hide();
  return picture;
}

QPushButton* MakeButton(QWidget* parent, int left, int width) {
  auto* button = new QPushButton(parent);
  button->setGeometry(left, kButtonTop, width, 25);
  button->setFont(UiFont(13));
  return button;
}

// A CR in a message starts a new line.
QString WithLineBreaks(QString text) {
  // The pair goes first: replacing single CRs first would turn one CR LF into two line breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

}  // namespace

TKeyDlg::TKeyDlg(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      mainWindow_(mainWindow) {
  setFont(UiFont(11));
  setFixedSize(kWidth, kBaseHeight);

  leftPanel = new QWidget(this);
  leftPanel->setGeometry(0, 0, kLeftPanelWidth, kBaseHeight);
  imgError = MakePicture(leftPanel, QStyle::SP_MessageBoxCritical);
  imgInf = MakePicture(leftPanel, QStyle::SP_MessageBoxInformation);
  imgConf = MakePicture(leftPanel, QStyle::SP_MessageBoxQuestion);

  rightPanel = new QWidget(this);
  rightPanel->setGeometry(kLeftPanelWidth, 0, kWidth - kLeftPanelWidth, kBaseHeight);
  Label2 = new QLabel(rightPanel);
  Label2->setGeometry(0, 0, rightPanel->width(), 13);
  Label1 = new QLabel(rightPanel);
  // Keeps a message that contains angle brackets or tags from being read as rich text.
  Label1->setTextFormat(Qt::PlainText);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setFont(UiFont(16));

  btnYes = MakeButton(rightPanel, 24, 65);
  btnNo = MakeButton(rightPanel, 118, 71);
  OKBtn = MakeButton(rightPanel, 195, 59);
  OKBtn->setText(QStringLiteral("Закрыть"));
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(kResultOk); });
  connect(btnYes, &QPushButton::clicked, this, [this] { done(kResultYes); });
  connect(btnNo, &QPushButton::clicked, this, [this] { done(kResultNo); });

  // Comes last because LayOut touches the panels, labels, pictures and buttons made above.
  LayOut();
}

int TKeyDlg::ShowError(const QString& text) {
  return ShowModal(Kind::Error, text);
}
int TKeyDlg::ShowConf(const QString& text) {
  return ShowModal(Kind::Confirmation, text);
}
int TKeyDlg::ShowInf(const QString& text) {
  return ShowModal(Kind::Information, text);
}
// Gives the same results as ShowConf, kResultYes or kResultNo; only the title and the captions of
// the two buttons differ.
int TKeyDlg::ShowCont(const QString& text) {
  return ShowModal(Kind::ContinueRequest, text);
}

int TKeyDlg::ShowModal(Kind kind, const QString& text) {
  kind_ = kind;
  Label1->setText(WithLineBreaks(text));
  LayOut();
  PlaceOverMainWindow();
  return exec();
}

// Places the dialog through CentreInWorkArea and not over the main window. It never enters exec(),
// so it gives no result.
void TKeyDlg::ShowAndHideAtStartUp() {
  kind_ = Kind::Error;
  LayOut();
  CentreInWorkArea();
  show();
  CentreInWorkArea();  // the frame's size may be known only once the dialog is shown
  hide();
}

void TKeyDlg::CentreInWorkArea() {
  const QRect area = screen()->availableGeometry();
  const QSize outer = frameGeometry().size();
  // The area's own left and top are added because a work area need not begin at 0. In an area of
  // 1920 by 1040 at the origin, a dialog of 350 by 135 goes to 785, 452.
  move(area.left() + (area.width() - outer.width()) / 2,
       area.top() + (area.height() - outer.height()) / 2);
}

void TKeyDlg::LayOut() {
  // Two lines of the message fit the design height; each further line makes the dialog taller.
  const QFontMetrics metrics(Label1->font());
  const QRect wrapArea(0, 0, rightPanel->width(), INT_MAX);
  const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
  // Measured with the same flags and font as the message, so the two heights can be compared.
  const int twoLines = metrics.boundingRect(wrapArea, flags, QStringLiteral("X\nX")).height();
  const int textHeight = Label1->text().isEmpty()
                             ? metrics.height()
                             : metrics.boundingRect(wrapArea, flags, Label1->text()).height();
  // If two lines take 40 pixels and the message takes 80, extra is 40: the dialog becomes 146 high
  // and the buttons move to 115. A shorter or empty message gives 0, never a smaller dialog.
  const int extra = std::max(0, textHeight - twoLines);

  const int height = kBaseHeight + extra;
  setFixedSize(kWidth, height);
  leftPanel->resize(kLeftPanelWidth, height);
  rightPanel->resize(kWidth - kLeftPanelWidth, height);
  Label1->setGeometry(0, Label2->height(), rightPanel->width(), textHeight);
  // Counted from the design position and not from the current one, so repeated calls do not push
  // the buttons further down.
  for (QPushButton* button : {btnYes, btnNo, OKBtn}) button->move(button->x(), kButtonTop + extra);

  // Both asking kinds share the picture and the Yes and No buttons; the other two kinds show only
  // OKBtn. FocusedButton repeats this test and must stay in step with it.
  const bool question = kind_ == Kind::Confirmation || kind_ == Kind::ContinueRequest;
  switch (kind_) {
    case Kind::Error:
      setWindowTitle(QStringLiteral("Ошибка"));
      break;
    case Kind::Confirmation:
      setWindowTitle(QStringLiteral("Подтверждение"));
      break;
    case Kind::Information:
      setWindowTitle(QStringLiteral("Информация"));
      break;
    case Kind::ContinueRequest:
      setWindowTitle(QStringLiteral("Запрос"));
      break;
  }
  if (kind_ == Kind::ContinueRequest) {
    btnYes->setText(QStringLiteral("Дальше"));
    btnNo->setText(QStringLiteral("Отменить"));
  } else {
    btnYes->setText(QStringLiteral("Да"));
    btnNo->setText(QStringLiteral("Нет"));
  }
  btnYes->setVisible(question);
  btnNo->setVisible(question);
  OKBtn->setVisible(!question);
  imgError->setVisible(kind_ == Kind::Error);
  imgInf->setVisible(kind_ == Kind::Information);
  imgConf->setVisible(question);

  QPalette palette = Label1->palette();
  // Black has to be set again explicitly, or a message after an error would stay red.
  palette.setColor(QPalette::WindowText, kind_ == Kind::Error ? Qt::red : Qt::black);
  Label1->setPalette(palette);
}

void TKeyDlg::PlaceOverMainWindow() {
  if (!mainWindow_) return;
  const QRect main = mainWindow_->frameGeometry();
  if (main.left() <= 0) return;  // stays where it was shown last
  const QSize outer = frameGeometry().size();
  // Centred across and 20 pixels above the bottom edge: over a main window of 775 by 650 at 100,
  // 100, a dialog of 350 by 135 goes to 312, 595 and ends at 730, where the window ends at 750.
  move(main.left() + (main.width() - outer.width()) / 2,
       main.top() + main.height() - outer.height() - kGapAboveMainBottom);
}

QPushButton* TKeyDlg::FocusedButton() const {
  return kind_ == Kind::Confirmation || kind_ == Kind::ContinueRequest ? btnYes : OKBtn;
}

// The focus is set at each showing, since the button that had it last may be hidden for the
// present kind.
void TKeyDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FocusedButton()->setFocus(Qt::OtherFocusReason);
}

// Ctrl+Break may arrive as Key_Cancel or as Pause with Ctrl held, so both are accepted. It ends
// the dialog through done(), because reject() is empty here.
void TKeyDlg::keyPressEvent(QKeyEvent* event) {
  const bool ctrlBreak =
      event->key() == Qt::Key_Cancel ||
      (event->key() == Qt::Key_Pause && event->modifiers() & Qt::ControlModifier);
  if (ctrlBreak) {
    done(kResultCancel);
    return;
  }
  QDialog::keyPressEvent(event);
}

// No button cancels: Escape does nothing.
void TKeyDlg::reject() {}

// There is no close box; a close by the system counts as Ctrl+Break.
void TKeyDlg::closeEvent(QCloseEvent* event) {
  // The base handler is not called: it closes through reject(), which does nothing here, and would
  // then refuse the close. A dialog already hidden keeps its result.
  if (isVisible()) done(kResultCancel);
  event->accept();
}

}  // namespace orbik
