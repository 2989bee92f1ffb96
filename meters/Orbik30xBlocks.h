// The ОРБИК-306/307/308 family's own blocks: where the meter keeps its own names for channels and
// counters, the text of its journal entries, and the names of the bits of its flag words. Every
// decoder reads only what the meter sent: an answer too short for it gives no result.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "meters/OrbikCommon.h"

namespace orbik::orbik30x {

inline constexpr std::uint16_t kCounterNameRegister = 1538;

// Where the meter keeps the name of a channel of a type-code group: the channel block of
// channel c + 1 is register `firstRegister` + c, its name starts at `offset`. None for a group
// whose names the meter does not keep in channel blocks.
struct ChannelNamePlace {
  std::uint16_t firstRegister = 0;
  int offset = 0;
};
std::optional<ChannelNamePlace> ChannelNamePlaceOf(int typeGroup);

// The names of the counter-name block follow one another at this distance, from byte 0.
inline constexpr int kNameBytes = 10;

// The name of at most 10 bytes at `offset`, ending before its first byte 0, trailing spaces
// removed (leading ones kept). None when the block ends before the name does.
std::optional<QString> NameAt(const QByteArray& block, int offset);

// The text of a journal entry from its contents: at most 220 characters up to the first byte 0
// or the end of the answer, with every ";" turned into "," so that the file's columns stay
// intact.
QString EntryText(const QByteArray& contents);

// The names of the bits of this family's flag words.
const orbikcommon::FlagNames& FlagNames30x();

}  // namespace orbik::orbik30x
