// A combo box that tells when its list is about to open, so that the list can be refilled first.
#pragma once

#include <QComboBox>

namespace orbik {

class DropDownComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override;

 signals:
  void DropDown();
};

}  // namespace orbik
