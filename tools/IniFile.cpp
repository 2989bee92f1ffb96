/*
 * Edits an INI file as a list of text lines. Each operation loads the whole file into Lines and
 * finds headers and keys by running Parse on one line after another; a write then puts the edited
 * list back through WriteLines. Readers go through ReadLines, which turns a failed read into an
 * empty list, while WriteString and EraseSection call ReadLinesForUpdate and let the error out.
 * Indices from FindSection, SectionEnd and FindKey hold only for the list they came from, and only
 * until it changes.
 */
#include "tools/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "modbus/Ansi.h"
#include "modbus/RunErrors.h"

namespace orbik {
namespace {

using Lines = QStringList;

bool IsBlank(QChar ch) {
  return ch == u' ' || ch == u'\t';
}

QString TrimBlanks(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin).toString();
}

bool IsBlankLine(const QString& line) {
  return TrimBlanks(line).isEmpty();
}

bool SameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file as the reader sees it.
struct ParsedLine {
  enum Kind { kOther, kHeader, kKey };
  Kind kind = kOther;
  QString name;
  QString value;
};

// The first non-blank character decides before "=" is looked for, so "[a=b" and ";a=b" are never
// keys. Only the first "=" splits: "a = b=c" gives the name "a" and the value "b=c".
ParsedLine Parse(const QString& line) {
  const QString text = TrimBlanks(line);
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(u']');
    if (close < 0) return {};
    return {ParsedLine::kHeader, TrimBlanks(QStringView(text).mid(1, close - 1)), {}};
  }
  if (text.startsWith(u';')) return {};
  const qsizetype equals = text.indexOf(u'=');
  if (equals < 0) return {};
  return {ParsedLine::kKey, TrimBlanks(QStringView(text).left(equals)),
          TrimBlanks(QStringView(text).mid(equals + 1))};
}

bool IsHeaderOf(const QString& line, const QString& section) {
  const ParsedLine parsed = Parse(line);
  return parsed.kind == ParsedLine::kHeader && SameName(parsed.name, section);
}

// The index of the section's first header line, or -1.
qsizetype FindSection(const Lines& lines, const QString& section) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (IsHeaderOf(lines[i], section)) return i;
  }
  return -1;
}

// The index of the next header after `header`, or the end of the file.
qsizetype SectionEnd(const Lines& lines, qsizetype header) {
  qsizetype i = header + 1;
  while (i < lines.size() && Parse(lines[i]).kind != ParsedLine::kHeader) ++i;
  return i;
}

// The index of the key's first line in the section that begins at `header`, or -1.
qsizetype FindKey(const Lines& lines, qsizetype header, const QString& key) {
  const qsizetype end = SectionEnd(lines, header);
  for (qsizetype i = header + 1; i < end; ++i) {
    const ParsedLine parsed = Parse(lines[i]);
    if (parsed.kind == ParsedLine::kKey && SameName(parsed.name, key)) return i;
  }
  return -1;
}

// CR LF, a lone LF or a lone CR.
const QRegularExpression& LineBreak() {
  // CR LF has to come first: with a lone CR tried before it, each CR LF would count as two breaks
  // and yield an extra empty line.
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  return lineBreak;
}

Lines SplitLines(const QByteArray& bytes) {
  Lines lines = FromAnsi(bytes).split(LineBreak());
  // Text that ends in a line break splits into one empty piece too many, which each write would
  // otherwise turn into another empty line at the end. An empty file gives a single empty piece
  // and so becomes no lines.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the last line's end
  return lines;
}

QString NativePath(const QString& path) {
  return QDir::toNativeSeparators(path);
}

InputOutputError FileError(const QString& path, const QString& reason) {
  return InputOutputError(QStringLiteral("Ошибка ввода/вывода: файл настроек \"%1\" (%2)")
                              .arg(NativePath(path), reason));
}

// A file that exists but cannot be read must not be replaced by one that holds only the change,
// so writers see the failure.
Lines ReadLinesForUpdate(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) throw FileError(path, file.errorString());
  const QByteArray bytes = file.readAll();
  // readAll returns whatever it got and reports a failure only through error(), so without this
  // check a partly read file would be written back cut short.
  if (file.error() != QFileDevice::NoError) throw FileError(path, file.errorString());
  return SplitLines(bytes);
}

// Readers see an unreadable file as empty, as Windows' profile functions do.
Lines ReadLines(const QString& path) {
  try {
    return ReadLinesForUpdate(path);
  } catch (const InputOutputError&) {
    return {};
  }
}

void WriteLines(const QString& path, const Lines& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += ToAnsi(line) + "\r\n";
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so stopping at
  // a failed open or a short write drops the new text.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw FileError(path, file.errorString());
  }
}

bool HasControl(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar ch) { return ch.category() == QChar::Other_Control; });
}

bool FitsCodePage(const QString& text) {
  return FromAnsi(ToAnsi(text)) == text;
}

bool HasOuterBlank(const QString& text) {
  return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// A key name written by the program itself; any other is a fault in the caller.
void RequireValidKey(const QString& key) {
  // "a=b" with the value 1 would read back as key "a" with the value "b=1", and a leading "[" or
  // ";" would stop the line from being a key at all.
  if (key.isEmpty() || key.contains(u'=') || key.startsWith(u'[') || key.startsWith(u';') ||
      HasControl(key) || HasOuterBlank(key) || !FitsCodePage(key)) {
    throw std::invalid_argument("not a valid INI key name: " + key.toStdString());
  }
}

void RequireValidSection(const QString& section) {
  const QString problem = IniFile::SectionNameProblem(section);
  if (!problem.isEmpty()) throw std::invalid_argument(problem.toStdString());
}

QString OnOneLine(const QString& value) {
  return QString(value).replace(LineBreak(), QStringLiteral(" "));
}

// The value of an ASCII digit in `base` (10 or 16), or -1.
int DigitValue(QChar ch, int base) {
  const char16_t c = ch.toLower().unicode();
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (base == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Builds the magnitude in 64 bits and applies the sign last, so "-0x10" gives -16. A text with no
// digits after the sign or prefix, or with any other character among them, gives nothing.
std::optional<int> ParseInteger(QStringView text) {
  const bool negative = text.startsWith(u'-');
  if (negative || text.startsWith(u'+')) text = text.mid(1);
  int base = 10;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    text = text.mid(2);
  }
  if (text.isEmpty()) return std::nullopt;
  // One above the largest int, since the smallest int has that magnitude: "-2147483648" passes,
  // while "2147483648" gets through the loop and is refused by the check after it.
  constexpr qint64 kLimit = qint64{std::numeric_limits<int>::max()} + 1;
  qint64 magnitude = 0;
  for (const QChar ch : text) {
    const int digit = DigitValue(ch, base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Checked after each digit, so the magnitude is at most 2147483648 before the next step and a
    // long row of digits cannot overflow it.
    if (magnitude > kLimit) return std::nullopt;
  }
  const qint64 value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QStringList IniFile::Sections() const {
  QStringList names;
  for (const QString& line : ReadLines(path_)) {
    const ParsedLine parsed = Parse(line);
    if (parsed.kind == ParsedLine::kHeader && !names.contains(parsed.name, Qt::CaseInsensitive)) {
      names.append(parsed.name);
    }
  }
  return names;
}

bool IniFile::SectionExists(const QString& section) const {
  return FindSection(ReadLines(path_), section) >= 0;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const Lines lines = ReadLines(path_);
  const qsizetype header = FindSection(lines, section);
  if (header < 0) return def;
  const qsizetype at = FindKey(lines, header, key);
  return at < 0 ? def : Parse(lines[at]).value;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  // The empty default makes a missing key look like an empty value; ParseInteger refuses both, so
  // both end in `def`.
  return ParseInteger(ReadString(section, key, QString())).value_or(def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  // Both names are checked before the file is read, so a refused name leaves it untouched.
  RequireValidSection(section);
  RequireValidKey(key);
  Lines lines = ReadLinesForUpdate(path_);
  const QString flat = OnOneLine(value);
  const qsizetype header = FindSection(lines, section);
  if (header < 0) {
    lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + flat;
  } else if (const qsizetype at = FindKey(lines, header, key); at >= 0) {
    lines[at] = Parse(lines[at]).name + QLatin1Char('=') + flat;  // the file's spelling stays
  } else {
    // The key goes above the blank lines that part this section from the next: with the header at
    // 0, a key at 1, a blank line at 2 and the next header at 3, `end` drops from 3 to 2.
    qsizetype end = SectionEnd(lines, header);
    while (end > header + 1 && IsBlankLine(lines[end - 1])) --end;
    lines.insert(end, key + QLatin1Char('=') + flat);
  }
  WriteLines(path_, lines);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteInteger(section, key, value ? 1 : 0);
}

void IniFile::EraseSection(const QString& section) {
  Lines lines = ReadLinesForUpdate(path_);
  bool erased = false;
  // Each removal shifts the later lines, so the search starts afresh; it ends because each pass
  // takes out at least the header it found.
  for (qsizetype header = FindSection(lines, section); header >= 0;
       header = FindSection(lines, section)) {
    lines.remove(header, SectionEnd(lines, header) - header);
    erased = true;
  }
  if (erased) WriteLines(path_, lines);
}

// The first failed test gives the message, so a trailing tab is reported as a control character,
// not as a blank. RequireValidSection asks here too, so WriteString refuses the same names.
QString IniFile::SectionNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("Имя раздела не может быть пустым");
  if (name.contains(u'[') || name.contains(u']')) {
    return QStringLiteral("Имя не может содержать символы \"[\" и \"]\"");
  }
  if (HasControl(name)) {
    return QStringLiteral("Имя не может содержать перевод строки и другие управляющие символы");
  }
  if (HasOuterBlank(name)) {
    return QStringLiteral("Имя не может начинаться или заканчиваться пробелом");
  }
  if (!FitsCodePage(name)) {
    return QStringLiteral("Имя содержит символы, которых нет в кодировке Windows-1251");
  }
  return {};
}

}  // namespace orbik
