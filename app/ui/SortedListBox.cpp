#include "app/ui/SortedListBox.h"

#include <algorithm>

namespace orbik {
namespace {

bool LessIgnoringCase(const QString& a, const QString& b) {
  return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

void SortIgnoringCase(QStringList& texts) {
  std::stable_sort(texts.begin(), texts.end(), LessIgnoringCase);
}

void SortedListBox::SetEntries(QStringList texts) {
  SortIgnoringCase(texts);
  clear();
  addItems(texts);
}

int SortedListBox::AddSorted(const QString& text) {
  int row = 0;
  while (row < count() && !LessIgnoringCase(text, item(row)->text())) ++row;
  insertItem(row, text);
  return row;
}

}  // namespace orbik
