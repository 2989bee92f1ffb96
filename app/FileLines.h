// The lines of the output files, built from the run's tables; each line without its CR LF. The
// meter's texts in them stay on their line and in their column (app/MeterText.h).
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include "app/ValueText.h"
#include "meters/MeterDriver.h"

namespace orbik {

// "Дата;" and, for every slot with a kind, its name and ";": the columns that the archive rows
// give values for. A name on a slot without a kind has no column.
QString HeaderRow(const RunTables& tables);
// How many slots have a kind: the value columns of HeaderRow and of every archive row.
int ColumnCount(const RunTables& tables);

// The lines every file begins with: the model name, the factory number and the title.
QStringList CommonHeader(const RunTables& tables, const QString& title);

// The word of a slot's kind in the configuration file; empty for a code without a word.
QString KindWord(std::uint16_t kind);

// Line 4 and then "index;word;name" for every slot with a kind.
QStringList ConfigurationLines(const RunTables& tables);

// The record's time in its kind's format, ";", and the value text and ";" of every slot with a
// kind.
QString ArchiveRow(ArchiveKind kind, const RunTables& tables, const FlagsText& flagsText);

// The entry's time in its kind's format, ";", the entry text and ";".
QString JournalRow(ArchiveKind kind, const RunTables& tables);

// Line 4 of a journal file.
inline constexpr QStringView kJournalHeader = u"Дата;События;";

}  // namespace orbik
