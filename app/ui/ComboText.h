// The text shown in an editable combo box, with its list's selection to match.
#pragma once

#include <QString>

class QComboBox;

namespace orbik {

// Selects the entry whose text is `text`, so that the open list highlights it and the arrow keys
// step on from it; a text that no entry has (a typed port or speed) is shown with no entry
// selected.
void ShowComboText(QComboBox& box, const QString& text);

}  // namespace orbik
