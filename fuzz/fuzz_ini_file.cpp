// The INI file: any file content, then one write, integer or flag write, or section removal, with
// names and values the input gives (Windows-1251 text) or names that the file already holds.
//
// Properties: what was written reads back (a value's line breaks as blanks, the blanks at its
// ends trimmed; integers and flags exactly); every other key of every section reads as before;
// the sections are those before, with the written one added at the end when it was new, or
// without the removed one; a name the file cannot hold is refused and leaves the file as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "modbus/Ansi.h"
#include "tools/IniFile.h"

using namespace orbik;
using orbik::fuzz::Require;

namespace {

struct Entry {
  QString section;
  QString key;
  QString value;  // as read before the change
};

const QString kMissing = QStringLiteral("\x01missing");

bool SameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The (section, key) pairs that the file seems to hold, found without the reader's help.
std::vector<Entry> EntriesOf(const IniFile& ini, const QString& text) {
  std::vector<Entry> entries;
  static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
  QString section;
  bool inSection = false;
  for (const QString& raw : text.split(lineEnd)) {
    const QString line = raw.trimmed();
    if (line.startsWith(u'[') && line.contains(u']')) {
      section = line.mid(1, line.indexOf(u']') - 1).trimmed();
      inSection = true;
    } else if (inSection && !line.startsWith(u';') && line.contains(u'=')) {
      const QString key = line.left(line.indexOf(u'=')).trimmed();
      entries.push_back({section, key, ini.ReadString(section, key, kMissing)});
    }
  }
  return entries;
}

QString AnsiText(FuzzedDataProvider& input, std::size_t most) {
  return FromAnsi(QByteArray::fromStdString(input.ConsumeRandomLengthString(most)));
}

// A name from the file now and then, so that existing sections and keys are written to.
QString Name(FuzzedDataProvider& input, const std::vector<Entry>& entries, bool section) {
  if (!entries.empty() && input.ConsumeBool()) {
    const Entry& entry = entries[input.ConsumeIntegralInRange<std::size_t>(0, entries.size() - 1)];
    return section ? entry.section : entry.key;
  }
  return AnsiText(input, 16);
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString ValueAsRead(QString value) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  value.replace(lineBreak, QStringLiteral(" "));
  static const QRegularExpression endBlanks(QStringLiteral("^[ \t]+|[ \t]+$"));
  return value.remove(endBlanks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("OrbikData.ini"));
  FuzzedDataProvider input(bytes, size);
  const QByteArray original = QByteArray::fromStdString(input.ConsumeRandomLengthString(2048));
  {
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the INI file cannot be made");
    file.write(original);
  }
  IniFile ini(path);
  const QStringList sectionsBefore = ini.Sections();
  const std::vector<Entry> entries = EntriesOf(ini, FromAnsi(original));
  const int operation = input.ConsumeIntegralInRange(0, 3);
  const QString section = Name(input, entries, true);
  const QString key = operation == 3 ? QString() : Name(input, entries, false);
  const bool existed = ini.SectionExists(section);
  try {
    switch (operation) {
      case 0: {
        const QString value = AnsiText(input, 64);
        ini.WriteString(section, key, value);
        Require(ini.ReadString(section, key, kMissing) == ValueAsRead(value),
                "a value does not read back", section + u'/' + key + u'=' + value);
        break;
      }
      case 1: {
        const int value = input.ConsumeIntegral<int>();
        ini.WriteInteger(section, key, value);
        Require(ini.ReadInteger(section, key, value ^ 1) == value, "an integer does not read back");
        break;
      }
      case 2: {
        const bool value = input.ConsumeBool();
        ini.WriteBool(section, key, value);
        Require(ini.ReadBool(section, key, !value) == value, "a flag does not read back");
        break;
      }
      case 3:
        ini.EraseSection(section);
        Require(!ini.SectionExists(section), "a removed section is still there", section);
        break;
    }
  } catch (const std::invalid_argument&) {
    Require(Contents(path) == original, "a refused name changed the file");
    return 0;
  }
  for (const Entry& entry : entries) {
    const bool changed =
        SameName(entry.section, section) && (operation == 3 || SameName(entry.key, key));
    if (!changed)
      Require(ini.ReadString(entry.section, entry.key, kMissing) == entry.value,
              "another key changed", entry.section + u'/' + entry.key);
  }
  QStringList expected = sectionsBefore;
  if (operation == 3)
    expected.removeIf([&section](const QString& name) { return SameName(name, section); });
  else if (!existed)
    expected.append(section);
  Require(ini.Sections() == expected, "the sections changed",
          sectionsBefore.join(u'|') + QStringLiteral(" -> ") + ini.Sections().join(u'|'));
  return 0;
}
