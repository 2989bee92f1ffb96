/*
 * Lays report sheets out as one workbook through libxlsxwriter, a worksheet per layout with its
 * blocks stacked downwards. The formats are made once and shared by the sheets, and the set of
 * taken names spans the whole workbook. Rows go to a file ending in ".part", which is handed to
 * PutInPlace only after workbook_close has succeeded. A failure returns false with the reason in
 * `*problem`.
 */
#include <xlsxwriter.h>

#include <QFile>
#include <QSet>
#include <algorithm>

#include "report/ReportFiles.h"

namespace orbik {
namespace {

// A sheet's name: at most 31 characters, none of []:*?/\, and unique in the workbook.
QString SheetName(const QString& name, QSet<QString>& taken) {
  QString plain = name;
  for (const QChar bad : QStringLiteral("[]:*?/\\")) plain.replace(bad, u'_');
  // Cut before the search below: names that differ only after the 31st character become equal here
  // and must still be told apart.
  plain = plain.left(31);
  QString unique = plain;
  // The suffix is paid for out of the 31 characters: a taken full-length name keeps 29 of them
  // before "~2" and 28 before "~10". Names are compared in lower case because Excel treats "Day"
  // and "day" as the same sheet.
  for (int n = 2; taken.contains(unique.toLower()); ++n)
    unique = plain.left(31 - 1 - QString::number(n).size()) + u'~' + QString::number(n);
  taken.insert(unique.toLower());
  return unique;
}

}  // namespace

bool WriteXlsx(const std::vector<ReportLayout>& sheets, const QString& path, QString* problem) {
  // Written beside and renamed when whole: a reader never sees half a workbook.
  const QString partial = path + QStringLiteral(".part");
  const QByteArray partialName = QFile::encodeName(partial);
  lxw_workbook* workbook = workbook_new(partialName.constData());
  if (!workbook) {
    *problem = QStringLiteral("файл \"%1\" не создан").arg(path);
    return false;
  }
  // Formats belong to the workbook and are freed with it by workbook_close.
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  lxw_format* title = workbook_add_format(workbook);
  format_set_bold(title);
  format_set_font_size(title, 14);
  lxw_format* heading = workbook_add_format(workbook);
  format_set_bold(heading);
  format_set_text_wrap(heading);
  format_set_border(heading, LXW_BORDER_THIN);
  lxw_format* cellFormat = workbook_add_format(workbook);
  format_set_border(cellFormat, LXW_BORDER_THIN);
  lxw_format* marked = workbook_add_format(workbook);
  format_set_border(marked, LXW_BORDER_THIN);
  format_set_bold(marked);
  format_set_font_color(marked, LXW_COLOR_RED);

  QSet<QString> taken;
  for (const ReportLayout& layout : sheets) {
    const QByteArray name = SheetName(layout.name, taken).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9);  // A4
    // One page wide; the 0 leaves the number of pages downwards free.
    worksheet_fit_to_pages(sheet, 1, 0);
    lxw_row_t r = 0;
    lxw_col_t widest = 0;
    for (const ReportBlock& block : layout.blocks) {
      if (!block.caption.isEmpty())
        worksheet_write_string(sheet, r++, 0, block.caption.toUtf8().constData(), bold);
      for (std::size_t i = 0; i < block.rows.size(); ++i) {
        const ReportRow& row = block.rows[i];
        for (std::size_t c = 0; c < row.size(); ++c) {
          const ReportCell& cell = row[c];
          lxw_format* format = nullptr;
          switch (block.kind) {
            case ReportBlock::Kind::Title:
              format = title;
              break;
            case ReportBlock::Kind::Table:
              // Row 0 is the heading even where its cell is marked.
              format = i == 0 ? heading : cell.marked ? marked : cellFormat;
              break;
            case ReportBlock::Kind::Fields:
            case ReportBlock::Kind::Signatures:
              format = c == 0 ? bold : cell.marked ? marked : nullptr;
              break;
          }
          const auto col = static_cast<lxw_col_t>(c);
          widest = std::max(widest, col);
          if (cell.number)
            worksheet_write_number(sheet, r, col, *cell.number, format);
          else
            worksheet_write_string(sheet, r, col, cell.text.toUtf8().constData(), format);
        }
        ++r;
      }
      // Leaves an empty row after the block: a caption and three rows from row 0 fill rows 0 to 3,
      // and the next block starts at row 5.
      ++r;
    }
    worksheet_set_column(sheet, 0, 0, 16, nullptr);
    // `widest` is the highest column index used by any block of the sheet; at 0 there are no
    // columns after the first to set.
    if (widest > 0) worksheet_set_column(sheet, 1, widest, 14, nullptr);
  }
  // The file is written here, and the workbook is freed even on an error, so neither it nor its
  // formats may be used afterwards.
  const lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR) {
    QFile::remove(partial);
    *problem = QStringLiteral("файл \"%1\" не записан: %2")
                   .arg(path, QString::fromUtf8(lxw_strerror(error)));
    return false;
  }
  return PutInPlace(partial, path, problem);
}

}  // namespace orbik
