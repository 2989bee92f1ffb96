// Saved profiles: named sets of the main window's connection and reading settings, each a section
// of the INI file whose keys are the names of the window's controls. Every section but `General`
// is a profile. The window turns its controls into a Profile and back; these functions only move
// it to and from the file.
#pragma once

#include <QString>
#include <QStringList>

#include "tools/IniFile.h"

namespace orbik {

// The seventeen keys of a profile, in the order they are written. Missing keys and numbers that
// are no integers read as the defaults below.
struct Profile {
  QString cbCOM;
  QString cbSpeed;
  bool cbTCP = false;
  bool cbModem = false;
  bool cbEcho = false;
  int cbDevice = 0;  // the family's index; the file may hold any integer
  QString edADDR;
  QString edAddress;
  QString edModem;
  int sePort = 0;
  bool cbArcHour = false;
  bool cbArcDay = false;
  bool cbArcMonth = false;
  bool cbArcInt = false;
  bool cbArcEDay = false;
  bool cbLog = false;
  bool cbLogZ = false;

  friend bool operator==(const Profile&, const Profile&) = default;
};

// The section that holds the program-wide settings, never shown as a profile.
inline const QString kGeneralSection = QStringLiteral("General");

Profile LoadProfile(const IniFile& ini, const QString& name);
// Writes each key into the section `name`, creating it when missing; other keys of the section
// stay. A write failure throws InputOutputError, leaving the keys already written.
void SaveProfile(IniFile& ini, const QString& name, const Profile& profile);
void DeleteProfile(IniFile& ini, const QString& name);

// Every section name but `General` (ignoring case), in the operator's order (SortAsOperator).
QStringList ProfileNames(const IniFile& ini);

// Why a profile cannot be saved under the typed name, as the message to show; empty text when
// it can. An empty name gives "Нет имени для записи".
QString ProfileNameProblem(const QString& name);

}  // namespace orbik
