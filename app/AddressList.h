// The meter addresses of a run, taken from the address field: "1 3 6-11 18".
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orbik {

class Messages;

// In the order written, ranges ascending at their place, duplicates kept; each 0 to 250.
using AddressList = std::vector<std::uint8_t>;
inline constexpr int kMaxAddress = 250;
inline constexpr std::size_t kMaxAddresses = 200;

// What TakeNumber gives for a number too long for any address (the value itself when smaller).
inline constexpr int kTooLargeNumber = 1000;

// Removes the next number (every digit of the run, leading zeros included) from the front of
// `text`, with whatever stands before it and the blanks after it; a value above kTooLargeNumber
// gives kTooLargeNumber. `strayBefore`, when given, tells whether a character other than a
// blank, "," or "-" stood before the number. False, with `text` emptied, when no digit is left.
bool TakeNumber(QString& text, int& number, bool* strayBefore = nullptr);

// The list, or nothing after the first error has been shown with ShowError. An empty field gives
// an empty list without a message.
std::optional<AddressList> ParseAddressList(QString text, Messages& messages);

}  // namespace orbik
