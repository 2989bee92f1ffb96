// The profile list: its entries in the order of the operator's language, without regard to
// case.
#pragma once

#include <QListWidget>
#include <QStringList>

namespace orbik {

class SortedListBox : public QListWidget {
  Q_OBJECT

 public:
  using QListWidget::QListWidget;

  // Replaces every entry with `texts`, sorted.
  void SetEntries(QStringList texts);
};

}  // namespace orbik
