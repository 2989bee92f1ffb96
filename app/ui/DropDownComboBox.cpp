/*
 * Emits DropDown before the base call, so a directly connected slot finishes refilling the list
 * before it opens.
 */
#include "app/ui/DropDownComboBox.h"

namespace orbik {

void DropDownComboBox::showPopup() {
  emit DropDown();
  QComboBox::showPopup();
}

}  // namespace orbik
