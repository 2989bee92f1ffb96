#include "app/ui/Data_Frm.h"

namespace orbik {

TDataForm::TDataForm(QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), programFolder_(std::move(programFolder)) {
  setWindowTitle(QStringLiteral("Данные"));
  resize(1100, 680);
}

TDataForm::~TDataForm() = default;

void TDataForm::ShowMeter(const QString&, const QString&) {}

}  // namespace orbik
