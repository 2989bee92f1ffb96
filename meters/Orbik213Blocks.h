// The ОРБИК-213 family's own tables: the names of the bits of its flag words and of the event
// codes its journal entries hold, and how an entry's codes become its text.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

#include "meters/OrbikCommon.h"

namespace orbik::orbik213 {

// The names of the bits of this family's flag words.
const orbikcommon::FlagNames& FlagNames213();

// The names of the event codes 0 to 19 by code; null for a code without a name. UTF-8.
inline constexpr int kNamedEventCodes = 20;
const std::array<const char*, kNamedEventCodes>& EventNames213();

// The text of a journal entry from its contents: up to 20 event codes, one byte each, the first
// byte 0 ending the list. Each code adds "," after a text that is not empty and then its name;
// a code from 0 to 19 without a name adds no name, a code from 20 up (which the name table does
// not cover) adds its number in decimal, so that no event the meter reports is lost.
QString EventText(const QByteArray& contents);

}  // namespace orbik::orbik213
