// A report's layout written as a file: CSV of the run's format (Windows-1251, ";", CR LF), an
// XLSX workbook (numbers as numbers; one sheet per layout) or a PDF (A4 landscape, the fonts
// embedded, page numbers). Each gives false, with `problem` set, when the file cannot be written.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "report/ReportBlocks.h"

namespace orbik {

QByteArray CsvBytes(const ReportLayout& layout);
bool WriteCsv(const ReportLayout& layout, const QString& path, QString* problem);
bool WriteXlsx(const std::vector<ReportLayout>& sheets, const QString& path, QString* problem);
// Needs a QGuiApplication (for the fonts).
bool WritePdf(const ReportLayout& layout, const QString& path, QString* problem);

// Puts the finished file `partial` in the place of `path` in one step, so that a report made again
// never leaves neither; false, with `partial` removed and `problem` set, when it cannot.
bool PutInPlace(const QString& partial, const QString& path, QString* problem);

}  // namespace orbik
