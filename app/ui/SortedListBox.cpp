#include "app/ui/SortedListBox.h"

#include "modbus/LocaleFormats.h"

namespace orbik {

void SortedListBox::SetEntries(QStringList texts) {
  SortAsOperator(texts);
  clear();
  addItems(texts);
}

}  // namespace orbik
