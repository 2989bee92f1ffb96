/*
 * Builds two name tables once, on first use, and turns the code bytes of a journal entry into
 * comma-separated text. The tables are sparse: a place that is not assigned stays null, so a name
 * must be tested before it is used. EventText does that for the event table; the flag table is
 * handed out for the shared flag-text routine to read.
 */
#include "meters/Orbik213Blocks.h"

#include "meters/LittleEndian.h"

namespace orbik::orbik213 {
namespace {

constexpr int kMaxEventCodes = 20;

}  // namespace

const orbikcommon::FlagNames& FlagNames213() {
  // "Авария Тdt" and "НС Тdt" with a Cyrillic Т; "Uбат" with a Latin U.
  static const orbikcommon::FlagNames kNames = [] {
    orbikcommon::FlagNames names{};
    names[2] = "Авария Gvtp";
    names[3] = "Авария V";
    names[4] = "НС Vmin";
    names[5] = "НС Vmax";
    names[8] = "Авария Tmin";
    names[9] = "Авария Tmax";
    names[10] = "Авария T";
    names[11] = "Авария Тdt";
    names[12] = "НС Tmin";
    names[13] = "НС Tmax";
    names[15] = "НС Тdt";
    names[16] = "Авария Qgtp";
    names[17] = "Авария Uбат";
    names[18] = "Авария теплосчетчика";
    names[21] = "НС Uбат";
    names[28] = "Установка времени";
    names[30] = "Очистка архивов";
    names[31] = "Включение прибора";
    return names;
  }();
  return kNames;
}

const std::array<const char*, kNamedEventCodes>& EventNames213() {
  static const std::array<const char*, kNamedEventCodes> kNames = [] {
    std::array<const char*, kNamedEventCodes> names{};
    names[5] = "Vmin";
    names[6] = "Vmax";
    names[7] = "Verr";
    names[8] = "T1min";
    names[9] = "T1max";
    names[10] = "T2min";
    names[11] = "T2max";
    names[12] = "T1err";
    names[13] = "T2err";
    names[14] = "Tdtmax";
    names[15] = "Tdtmin";
    names[16] = "Tdt<3";
    return names;
  }();
  return kNames;
}

QString EventText(const QByteArray& contents) {
  QString text;
  for (int at = 0; at < kMaxEventCodes && at < contents.size(); ++at) {
    const std::uint8_t code = ByteAt(contents, at);
    if (code == 0) break;
    if (!text.isEmpty()) text += QLatin1Char(',');
    // The range test comes first because a code of 20 or more would index past the table. Codes 5,
    // 25 give "Vmin,25"; codes 5, 17 give "Vmin,", as 17 has no name.
    if (code >= kNamedEventCodes)
      text += QString::number(code);
    else if (const char* name = EventNames213()[code])
      text += QString::fromUtf8(name);
  }
  return text;
}

}  // namespace orbik::orbik213
