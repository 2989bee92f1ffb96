/*
 * Moves a Profile to and from its INI section, one key at a time. ForEachKey holds the single list
 * of key names and fields; LoadProfile and SaveProfile pass it a lambda, and the field's type
 * picks the Read or Write overload and so the IniFile method. Nothing is cached here, so each key
 * is a separate file operation.
 */
#include "tools/Profiles.h"

#include "modbus/LocaleFormats.h"

namespace orbik {
namespace {

// The keys in the order they are written, each with its field; `Profile` may be const.
template <typename P, typename Visit>
void ForEachKey(P& profile, Visit visit) {
  // Loading and saving share this list, so a field added to Profile but not here is neither read
  // nor saved. Changing a name cuts it off from values already in files.
  visit(QStringLiteral("cbCOM"), profile.cbCOM);
  visit(QStringLiteral("cbSpeed"), profile.cbSpeed);
  visit(QStringLiteral("cbTCP"), profile.cbTCP);
  visit(QStringLiteral("cbModem"), profile.cbModem);
  visit(QStringLiteral("cbEcho"), profile.cbEcho);
  visit(QStringLiteral("cbDevice"), profile.cbDevice);
  visit(QStringLiteral("edADDR"), profile.edADDR);
  visit(QStringLiteral("edAddress"), profile.edAddress);
  visit(QStringLiteral("edModem"), profile.edModem);
  visit(QStringLiteral("sePort"), profile.sePort);
  visit(QStringLiteral("cbArcHour"), profile.cbArcHour);
  visit(QStringLiteral("cbArcDay"), profile.cbArcDay);
  visit(QStringLiteral("cbArcMonth"), profile.cbArcMonth);
  visit(QStringLiteral("cbArcInt"), profile.cbArcInt);
  visit(QStringLiteral("cbArcEDay"), profile.cbArcEDay);
  visit(QStringLiteral("cbLog"), profile.cbLog);
  visit(QStringLiteral("cbLogZ"), profile.cbLogZ);
}

QString Read(const IniFile& ini, const QString& section, const QString& key, const QString& def) {
  return ini.ReadString(section, key, def);
}
int Read(const IniFile& ini, const QString& section, const QString& key, int def) {
  return ini.ReadInteger(section, key, def);
}
bool Read(const IniFile& ini, const QString& section, const QString& key, bool def) {
  return ini.ReadBool(section, key, def);
}

void Write(IniFile& ini, const QString& section, const QString& key, const QString& value) {
  ini.WriteString(section, key, value);
}
void Write(IniFile& ini, const QString& section, const QString& key, int value) {
  ini.WriteInteger(section, key, value);
}
void Write(IniFile& ini, const QString& section, const QString& key, bool value) {
  ini.WriteBool(section, key, value);
}

}  // namespace

Profile LoadProfile(const IniFile& ini, const QString& name) {
  Profile profile;  // its members' initial values are the defaults
  // Each field still holds its initial value when it is passed as the default, so a missing
  // section gives a profile of defaults.
  ForEachKey(profile,
             [&](const QString& key, auto& field) { field = Read(ini, name, key, field); });
  return profile;
}

void SaveProfile(IniFile& ini, const QString& name, const Profile& profile) {
  // Each key rewrites the file; a name that is no valid section throws std::invalid_argument at
  // the first key, before anything is written.
  ForEachKey(profile, [&](const QString& key, const auto& field) { Write(ini, name, key, field); });
}

void DeleteProfile(IniFile& ini, const QString& name) {
  ini.EraseSection(name);
}

QStringList ProfileNames(const IniFile& ini) {
  QStringList names = ini.Sections();
  names.removeIf(
      [](const QString& name) { return name.compare(kGeneralSection, Qt::CaseInsensitive) == 0; });
  SortAsOperator(names);
  return names;
}

QString ProfileNameProblem(const QString& name) {
  // Tested first because SectionNameProblem has its own message for an empty name.
  if (name.isEmpty()) return QStringLiteral("Нет имени для записи");
  return IniFile::SectionNameProblem(name);
}

}  // namespace orbik
