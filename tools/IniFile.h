// The program's INI file, read and written the way the operator's Windows tools expect:
// Windows-1251 text with CR LF lines, section and key names matched without regard to case,
// sections and keys kept in the order they stand, an existing key replaced where it stands. The
// file is opened and closed for each operation and nothing is cached; a missing file reads as
// empty.
//
// Reading: blanks (space, tab) around names and values are trimmed; a line whose first non-blank
// character is ";" is a comment; lines without "=" and keys before the first section are ignored;
// a section name is the text between "[" and the first "]". When a name occurs twice, the first
// occurrence counts. Every line the program does not change is written back as it was.
//
// No text may add, split or rename a section or key: a section or key name that would do so is
// refused with std::invalid_argument, and a line break in a value (CR LF, CR or LF) is written as
// one blank, since a value has to stay on its line.
#pragma once

#include <QString>
#include <QStringList>

namespace orbik {

class IniFile {
 public:
  explicit IniFile(QString path);
  const QString& Path() const { return path_; }

  // Section names in the order they stand in the file, each name once (the first spelling).
  QStringList Sections() const;
  bool SectionExists(const QString& section) const;

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal after "0x" (either case), with an optional sign; `def` when missing,
  // not an integer or outside the range of int.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // Any integer other than 0 is true; `def` when missing or not an integer.
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  // Writing creates the section or key where missing: a new key goes after the last non-blank
  // line of its section, a new section at the end of the file. A file that refuses the write, or
  // an existing file that cannot be read first, throws InputOutputError naming the file; the
  // file is replaced as a whole, so a failed write leaves the old file intact.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  // Written as 1 or 0.
  void WriteBool(const QString& section, const QString& key, bool value);
  // Removes every section of that name with all its lines; nothing is written when there is none.
  void EraseSection(const QString& section);

  // Why `name` cannot be a section name, as a message for the operator; empty text when it can.
  // Not valid: an empty name, "[" or "]", a line break or other control character, a blank at
  // either end, a character that Windows-1251 lacks.
  static QString SectionNameProblem(const QString& name);

 private:
  QString path_;
};

}  // namespace orbik
