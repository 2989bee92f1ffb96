#include "app/ui/UiFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace orbik {
namespace {

bool HasCyrillic(const QString& family) {
  return QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic);
}

QString ChooseFamily() {
  // Narrow faces first: the captions are sized for Tahoma, and DejaVu Sans is too wide for some.
  const QStringList preferred = {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                                 QStringLiteral("DejaVu Sans"), QStringLiteral("FreeSans")};
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : preferred) {
    if (installed.contains(family, Qt::CaseInsensitive) && HasCyrillic(family)) return family;
  }
  for (const QString& family : QFontDatabase::families(QFontDatabase::Cyrillic)) {
    if (!QFontDatabase::isFixedPitch(family)) return family;
  }
  return QFont().family();
}

}  // namespace

QFont UiFont(int pixelSize) {
  static const QString family = ChooseFamily();  // the font database does not change at run time
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace orbik
