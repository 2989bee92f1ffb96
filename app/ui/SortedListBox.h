// Lists that keep their entries in alphabetical order without regard to case, as the profile list
// and the port list show them.
#pragma once

#include <QListWidget>
#include <QStringList>

namespace orbik {

void SortIgnoringCase(QStringList& texts);

class SortedListBox : public QListWidget {
  Q_OBJECT

 public:
  using QListWidget::QListWidget;

  // Replaces every entry with `texts`, in order.
  void SetEntries(QStringList texts);
  // Inserts `text` at its place in the order (after entries that compare equal); gives its row.
  int AddSorted(const QString& text);
};

}  // namespace orbik
