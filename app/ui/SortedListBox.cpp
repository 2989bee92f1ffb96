/*
 * Fills a list in sorted order and reports mouse and keyboard choices through one signal.
 */
#include "app/ui/SortedListBox.h"

#include "modbus/LocaleFormats.h"

namespace orbik {

SortedListBox::SortedListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemClicked, this, &SortedListBox::Chosen);
}

void SortedListBox::SetEntries(QStringList texts) {
  SortAsOperator(texts);
  clear();
  addItems(texts);
}

void SortedListBox::keyPressEvent(QKeyEvent* event) {
  const QList<QListWidgetItem*> before = selectedItems();
  QListWidget::keyPressEvent(event);
  // Comparing the selection before and after keeps keys that change nothing, such as Up on the
  // first entry, from emitting.
  if (selectedItems() != before) emit Chosen();
}

}  // namespace orbik
