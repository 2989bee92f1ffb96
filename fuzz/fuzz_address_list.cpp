// The address list of a run, from any text of the address field.
//
// Properties: either a list and no message, or no list and exactly one of the list's messages; a
// list holds at most 200 addresses, each at most 250, and every number written in the text among
// them; no list is made from a text with a character other than a digit, blank, "," or "-"
// before its last digit (such a character is never skipped silently); TakeNumber takes a
// number no larger than kTooLargeNumber and leaves a tail of the text.
#include <QRegularExpression>
#include <algorithm>

#include "app/AddressList.h"
#include "fuzz/FuzzChecks.h"
#include "tests/support/RecordedMessages.h"

using namespace orbik;
using orbik::fuzz::Require;

namespace {

const QStringList kMessages = {
    QStringLiteral("Нет допустимых адресов"),
    QStringLiteral("Адрес не может быть больше 250"),
    QStringLiteral("Нет допустимого адреса после \"-\""),
    QStringLiteral("Адрес после \"-\" должен быть больше"),
    QStringLiteral("Допустимы символы \",\" и \"-\""),
    QStringLiteral("Слишком много адресов: в списке может быть не больше 200 адресов"),
};

bool IsDigit(QChar ch) {
  return ch >= u'0' && ch <= u'9';
}

void CheckList(const QString& text) {
  RecordedMessages messages;
  const std::optional<AddressList> list = ParseAddressList(text, messages);
  if (!list) {
    Require(messages.errors.size() == 1 && kMessages.contains(messages.errors.front()),
            "a list refused without one of its messages", messages.errors.join(u'|'));
    return;
  }
  Require(messages.errors.isEmpty() && messages.others.isEmpty(), "a list made with a message");
  Require(list->size() <= kMaxAddresses, "more than 200 addresses");
  for (const std::uint8_t address : *list) Require(address <= kMaxAddress, "an address above 250");
  const qsizetype lastDigit = [&text] {
    for (qsizetype i = text.size() - 1; i >= 0; --i)
      if (IsDigit(text[i])) return i;
    return qsizetype{-1};
  }();
  for (qsizetype i = 0; i < lastDigit; ++i)
    Require(IsDigit(text[i]) || QStringView(u" ,-").contains(text[i]),
            "a stray character before a number skipped", text);
  static const QRegularExpression number(QStringLiteral("[0-9]+"));
  for (const QRegularExpressionMatch& match : number.globalMatch(text)) {
    QStringView digits = match.capturedView();
    while (digits.size() > 1 && digits.front() == u'0') digits = digits.mid(1);
    Require(digits.size() <= 3, "a number above 250 taken", text);
    const int value = digits.toInt();
    Require(value <= kMaxAddress && std::find(list->begin(), list->end(), value) != list->end(),
            "a number written in the text is not in the list", text);
  }
}

void CheckTakeNumber(const QString& text) {
  QString rest = text;
  int number = -1;
  bool stray = false;
  if (!TakeNumber(rest, number, &stray)) {
    Require(rest.isEmpty() && std::none_of(text.begin(), text.end(), IsDigit),
            "no number found in a text with a digit", text);
    return;
  }
  Require(number >= 0 && number <= kTooLargeNumber, "a number out of its range");
  const qsizetype firstDigit = std::find_if(text.begin(), text.end(), IsDigit) - text.begin();
  Require(stray == std::any_of(text.begin(), text.begin() + firstDigit,
                               [](QChar ch) { return !QStringView(u" ,-").contains(ch); }),
          "a stray character before the number not told", text);
  Require(text.endsWith(rest) && rest.size() < text.size(), "TakeNumber left no tail of the text");
  Require(rest.isEmpty() || !IsDigit(rest.front()) || text[text.size() - rest.size() - 1] == u' ',
          "a number split", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // Most bytes as they are, so that digits, blanks, "," and "-" are frequent; UTF-8 above ASCII.
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes),
                                         static_cast<qsizetype>(std::min<std::size_t>(size, 4096)));
  CheckList(text);
  CheckTakeNumber(text);
  return 0;
}
