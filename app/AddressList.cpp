/*
 * Turns the text of the address field into a list of addresses by consuming it from the front.
 * ParseAddressList calls TakeNumber in a loop and decides from the first character left after a
 * number whether that number stands alone or opens a range. Both work on the same shrinking text,
 * which is what brings the loop to its end.
 */
#include "app/AddressList.h"

#include <algorithm>

#include "app/Messages.h"

namespace orbik {
namespace {

bool IsDigit(const QString& text, qsizetype index) {
  return index < text.size() && text[index] >= u'0' && text[index] <= u'9';
}

}  // namespace

bool TakeNumber(QString& text, int& number, bool* strayBefore) {
  qsizetype start = 0;
  bool stray = false;
  for (; start < text.size() && !IsDigit(text, start); ++start)
    stray = stray || !QStringView(u" ,-").contains(text[start]);
  text.remove(0, start);
  if (text.isEmpty()) return false;
  if (strayBefore) *strayBefore = stray;
  // A long number is one number, too large for an address, never several addresses.
  qsizetype digits = 0;
  number = 0;
  // Capping at every digit keeps the product within int: "12345" runs 1, 12, 123, 1000, 1000, and
  // the caller then rejects 1000 as above kMaxAddress.
  for (; IsDigit(text, digits); ++digits)
    number = std::min(number * 10 + (text[digits].unicode() - u'0'), kTooLargeNumber);
  // The blanks go too, so that "6 - 11" leaves "-" in front for the range test and "1 3" leaves
  // "3".
  qsizetype end = digits;
  while (end < text.size() && text[end] == u' ') ++end;
  text.remove(0, end);
  return true;
}

std::optional<AddressList> ParseAddressList(QString text, Messages& messages) {
  AddressList list;
  const auto fail = [&messages](const QString& message) {
    messages.ShowError(message);
    return std::nullopt;
  };
  const QString tooLarge = QStringLiteral("Адрес не может быть больше 250");
  const auto add = [&list](int address) {
    // One more than the limit is enough to tell the operator; nothing beyond it is kept.
    if (list.size() <= kMaxAddresses) list.push_back(static_cast<std::uint8_t>(address));
  };
  const QString badCharacter = QStringLiteral("Допустимы символы \",\" и \"-\"");
  while (!text.isEmpty()) {
    int a = 0;
    bool stray = false;
    if (!TakeNumber(text, a, &stray)) {
      // A rest without digits, such as the blank in "1, ", ends a list that already has addresses;
      // a field of blanks alone is an error.
      if (!list.empty()) break;
      return fail(QStringLiteral("Нет допустимых адресов"));
    }
    if (stray) return fail(badCharacter);
    if (a > kMaxAddress) return fail(tooLarge);
    if (text.isEmpty()) {
      add(a);
      break;
    }
    const QChar next = text.front();
    if (next == u',') {
      text.remove(0, 1);
      add(a);
    } else if (IsDigit(text, 0)) {
      add(a);
    } else if (next == u'-') {
      int b = 0;
      if (!TakeNumber(text, b, &stray))
        return fail(QStringLiteral("Нет допустимого адреса после \"-\""));
      if (stray) return fail(badCharacter);
      if (b > kMaxAddress) return fail(tooLarge);
      if (b <= a) return fail(QStringLiteral("Адрес после \"-\" должен быть больше"));
      for (int address = a; address <= b; ++address) add(address);
    } else {
      return fail(badCharacter);
    }
  }
  // Tested only after the whole text is read: "0-250" stores 201 of its 251 addresses and fails
  // here.
  if (list.size() > kMaxAddresses)
    return fail(QStringLiteral("Слишком много адресов: в списке может быть не больше %1 адресов")
                    .arg(kMaxAddresses));
  return list;
}

}  // namespace orbik
