#include "app/SafeFolderName.h"

namespace orbik {
namespace {

bool IsForbidden(QChar ch) {
  const char16_t code = ch.unicode();
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;  // C0, DEL and C1 controls
  return QStringView(u"/\\<>:\"|?*").contains(ch);
}

bool IsDeviceName(const QString& name) {
  // Windows takes the part before the first dot, blanks at its end dropped, as the device.
  QString base = name.left(name.indexOf(u'.')).toUpper();
  while (base.endsWith(u' ')) base.chop(1);
  if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL" || base == u"CONIN$" ||
      base == u"CONOUT$")
    return true;
  // COM0 to COM9 and LPT0 to LPT9, the superscript digits ¹ ² ³ included.
  return base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT")) &&
         ((base[3] >= u'0' && base[3] <= u'9') || QStringView(u"¹²³").contains(base[3]));
}

}  // namespace

QString SafeFolderName(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("_");
  QString name = text;
  for (QChar& ch : name)
    if (IsForbidden(ch)) ch = u'_';
  for (qsizetype i = name.size() - 1; i >= 0 && (name[i] == u'.' || name[i] == u' '); --i)
    name[i] = u'_';
  if (IsDeviceName(name)) name.prepend(u'_');
  return name;
}

}  // namespace orbik
