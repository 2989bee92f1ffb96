// The profile list: its entries in the order of the operator's language, without regard to
// case, and one signal for the operator's choice of an entry by mouse or keyboard.
#pragma once

#include <QListWidget>
#include <QStringList>

namespace orbik {

class SortedListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit SortedListBox(QWidget* parent = nullptr);

  // Replaces every entry with `texts`, sorted.
  void SetEntries(QStringList texts);

 signals:
  // A click on an entry, or a change of the selection by the keyboard (arrow keys, Home, End,
  // typing the start of a name), as the list box of the operator's platform reports a click.
  void Chosen();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orbik
