// The program's INI file, read and written the way the operator's Windows tools expect:
// Windows-1251 text with CR LF lines, section and key names matched without regard to case,
// sections and keys kept in the order they stand, an existing key replaced where it stands. The
// file is opened and closed for each operation and nothing is cached; a missing file reads as
// empty.
#pragma once

#include <QString>
#include <QStringList>

namespace orbik {

class IniFile {
 public:
  explicit IniFile(QString path);
  const QString& Path() const { return path_; }

  // Section names in the order they stand in the file.
  QStringList Sections() const;
  bool SectionExists(const QString& section) const;

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal after "0x" (either case); `def` when missing or not an integer.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // Any integer other than 0 is true; `def` when missing or not an integer.
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  // Writing creates the section or key where missing. A file that refuses the write throws
  // InputOutputError naming the file.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void EraseSection(const QString& section);

 private:
  QString path_;
};

}  // namespace orbik
