/*
 * Decodes the blocks peculiar to this family: it maps a type group to the place of its channel
 * names, cuts a fixed-width name out of a block, and turns an entry's bytes into text. The
 * functions keep no state, and the ones that read bytes check the block's size before each access.
 */
#include "meters/Orbik30xBlocks.h"

#include <algorithm>

#include "meters/LittleEndian.h"
#include "modbus/Ansi.h"

namespace orbik::orbik30x {
namespace {

constexpr int kMaxEntryText = 220;

}  // namespace

std::optional<ChannelNamePlace> ChannelNamePlaceOf(int typeGroup) {
  switch (typeGroup) {
    case orbikcommon::kGroupVolume:
      return ChannelNamePlace{513, 19};
    case orbikcommon::kGroupMass:
      return ChannelNamePlace{545, 11};
    case orbikcommon::kGroupTemperature:
      return ChannelNamePlace{769, 15};
    case orbikcommon::kGroupPressure:
      return ChannelNamePlace{1025, 23};
    case orbikcommon::kGroupHeatEnergy:
      return ChannelNamePlace{1281, 2};
    default:
      return std::nullopt;
  }
}

std::optional<QString> NameAt(const QByteArray& block, int offset) {
  QByteArray name;
  for (int at = offset; at < offset + kNameBytes; ++at) {
    // The size is tested per byte, not once for all 10, so a name closed by a byte 0 near the end
    // of a short block is still accepted. With offset 15 and 20 bytes, a 0 at byte 18 gives a
    // three-byte name; without a 0 the loop reaches byte 20 and gives none.
    if (at >= block.size()) return std::nullopt;
    if (block[at] == '\0') break;
    name.append(block[at]);
  }
  while (name.endsWith(' ')) name.chop(1);
  return FromAnsi(name);
}

QString EntryText(const QByteArray& contents) {
  QString text;
  const qsizetype end = std::min<qsizetype>(contents.size(), kMaxEntryText);
  // The limit counts bytes, each of which adds one character. The semicolon is replaced before
  // conversion; other bytes go through AnsiChar.
  for (qsizetype at = 0; at < end && contents[at] != '\0'; ++at)
    text.append(contents[at] == ';' ? QChar(',')
                                    : AnsiChar(ByteAt(contents, static_cast<int>(at))));
  return text;
}

const orbikcommon::FlagNames& FlagNames30x() {
  static constexpr orbikcommon::FlagNames kNames = {
      "Авария Vmin", "Авария Vmax", "Авария V",    "Авария Gvtp",  // bits 0 to 3
      "НС Vmin",     "НС Vmax",     "НС V",        "НС G",         // 4 to 7
      "Авария Tmin", "Авария Tmax", "Авария T",    "Авария Тdt",   // 8 to 11
      "НС Tmin",     "НС Tmax",     "НС T",        "НС Тdt",       // 12 to 15
      "Авария Pmin", "Авария Pmax", "Авария P",    nullptr,        // 16 to 19
      "НС Pmin",     "НС Pmax",     "НС P",        nullptr,        // 20 to 23
      nullptr,       nullptr,       "Авария Qgtp", nullptr,        // 24 to 27
      nullptr,       nullptr,       "НС Q",        nullptr,        // 28 to 31
  };
  return kNames;
}

}  // namespace orbik::orbik30x
