/*
 * Selects the matching entry; setCurrentIndex(-1) empties the edit field, so unlisted text is set
 * afterwards.
 */
#include "app/ui/ComboText.h"

#include <QComboBox>

namespace orbik {

void ShowComboText(QComboBox& box, const QString& text) {
  const int row = box.findText(text);
  box.setCurrentIndex(row);
  if (row < 0) box.setEditText(text);
}

}  // namespace orbik
