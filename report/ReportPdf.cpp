/*
 * Renders a ReportLayout as a paginated PDF on landscape A4. WritePdf runs PdfPages twice over the
 * same layout: once without a painter to count the pages, then with one to draw them, so the
 * footer can state the total. Both runs must take the same measurements and advance y_ equally, so
 * only the drawing depends on painter_. Room decides on page breaks for the block methods. The
 * output goes to a ".part" file that replaces the target once it is complete.
 */
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <numeric>

#include "report/ReportFiles.h"

namespace orbik {
namespace {

// Used for the writer's resolution, the page area and Mm() alike; the three must agree or lengths
// and text go out of scale.
constexpr int kDpi = 300;
constexpr double kMarginMm = 12;
// A font with Cyrillic letters that Debian has everywhere; the writer embeds what it uses.
constexpr char kFamily[] = "DejaVu Sans";
constexpr double kTextPt = 8;
constexpr double kTitlePt = 13;
constexpr double kFooterPt = 7;

// Lays a layout out in pages and, on the second pass, draws it: the first pass counts the pages
// for "Страница N из M".
class PdfPages {
 public:
  PdfPages(QPdfWriter& writer, const ReportLayout& layout)
      : writer_(writer), layout_(layout), area_(writer.pageLayout().paintRectPixels(kDpi)) {
    text_ = QFont(QString::fromLatin1(kFamily));
    text_.setPointSizeF(kTextPt);
    bold_ = text_;
    bold_.setBold(true);
    title_ = bold_;
    title_.setPointSizeF(kTitlePt);
    footer_ = text_;
    footer_.setPointSizeF(kFooterPt);
    pad_ = Mm(1.2);
    // Content ends 3 mm above the footer line, which is kept free on each page.
    bottom_ = area_.height() - Height(footer_) - Mm(3);
  }

  // Lays out; draws on `painter` when it is given. The number of pages.
  int Run(QPainter* painter, int pageCount) {
    // The position and page number start afresh, so the drawing pass repeats the counting pass
    // exactly.
    painter_ = painter;
    pageCount_ = pageCount;
    page_ = 1;
    y_ = 0;
    for (const ReportBlock& block : layout_.blocks) {
      switch (block.kind) {
        case ReportBlock::Kind::Title:
          for (const ReportRow& row : block.rows) Line(title_, row.front().text, Mm(3));
          break;
        case ReportBlock::Kind::Fields:
          Fields(block);
          break;
        case ReportBlock::Kind::Table:
          Table(block);
          break;
        case ReportBlock::Kind::Signatures:
          Signatures(block);
          break;
      }
      y_ += Mm(3);
    }
    // Room draws a footer only on leaving a page, so the last page needs its own.
    Footer();
    return page_;
  }

 private:
  // 25.4 mm make an inch: the 1.2 mm padding is 1.2 * 300 / 25.4, about 14.2 pixels.
  double Mm(double mm) const { return mm * kDpi / 25.4; }
  // Measured against the writer, so the result is in its pixels and not the screen's.
  double Height(const QFont& font) const { return QFontMetricsF(font, &writer_).height(); }
  double Width(const QFont& font, const QString& text) const {
    return QFontMetricsF(font, &writer_).horizontalAdvance(text);
  }
  double WrappedHeight(const QFont& font, const QString& text, double width) const {
    // The height of 1e6 is practically unlimited, so only the width makes the text wrap.
    return QFontMetricsF(font, &writer_)
        .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text)
        .height();
  }

  void Room(double height) {
    // At the top of a page nothing is gained by breaking: content taller than a page starts there
    // instead of leaving a blank one.
    if (y_ + height <= bottom_ || y_ == 0) return;
    // The footer must be drawn before newPage(), while the painter is still on the page it belongs
    // to. page_ grows in both passes, which is how the first one counts.
    Footer();
    if (painter_) writer_.newPage();
    ++page_;
    y_ = 0;
  }

  void Footer() {
    if (!painter_) return;
    painter_->setFont(footer_);
    painter_->setPen(Qt::black);
    const QRectF line(0, area_.height() - Height(footer_), area_.width(), Height(footer_));
    painter_->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, layout_.name);
    painter_->drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("Страница %1 из %2").arg(page_).arg(pageCount_));
  }

  void Line(const QFont& font, const QString& text, double after) {
    const double height = WrappedHeight(font, text, area_.width());
    Room(height);
    if (painter_) {
      painter_->setFont(font);
      painter_->setPen(Qt::black);
      painter_->drawText(QRectF(0, y_, area_.width(), height), Qt::TextWordWrap, text);
    }
    y_ += height + after;
  }

  void Fields(const ReportBlock& block) {
    double labels = 0;
    // The widest label sets one width for the whole block, so the values start at the same x.
    for (const ReportRow& row : block.rows) labels = std::max(labels, Width(bold_, row[0].text));
    labels += Mm(4);
    for (const ReportRow& row : block.rows) {
      const QString value = row.size() > 1 ? row[1].text : QString();
      const double height =
          std::max(Height(bold_), WrappedHeight(text_, value, area_.width() - labels));
      Room(height);
      if (painter_) {
        painter_->setPen(Qt::black);
        painter_->setFont(bold_);
        painter_->drawText(QRectF(0, y_, labels, height), row[0].text);
        painter_->setFont(text_);
        if (row.size() > 1 && row[1].marked) painter_->setPen(Qt::red);
        painter_->drawText(QRectF(labels, y_, area_.width() - labels, height), Qt::TextWordWrap,
                           value);
      }
      y_ += height + Mm(0.5);
    }
  }

  // Column widths: each column's widest cell, the heading's longest word at least; scaled down to
  // the page's width when wider, the text then wraps.
  std::vector<double> Widths(const ReportBlock& block) const {
    std::size_t columns = 0;
    for (const ReportRow& row : block.rows) columns = std::max(columns, row.size());
    std::vector<double> widths(columns, Mm(12));
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
      const ReportRow& row = block.rows[r];
      // A short row's last cell spans the rest: it sets no width.
      const std::size_t measured = row.size() < columns ? row.size() - 1 : row.size();
      for (std::size_t c = 0; c < measured; ++c) {
        double width = 0;
        if (r == 0) {
          // Headings may wrap at spaces, so the longest word is enough; other cells are measured
          // whole.
          for (const QString& word : row[c].text.split(u' '))
            width = std::max(width, Width(bold_, word));
        } else {
          width = Width(text_, row[c].text);
        }
        // A hair more than the text: the drawn advance may round wider than the measured one.
        widths[c] = std::max(widths[c], width + 2 * pad_ + Mm(1));
      }
    }
    // Summed once before scaling, so one factor applies to all the columns: 4000 pixels on an area
    // of 3000 multiplies each width by 0.75.
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    if (total > area_.width())
      for (double& width : widths) width *= area_.width() / total;
    return widths;
  }

  double RowHeight(const ReportRow& row, const std::vector<double>& widths, bool heading) const {
    // Starts from one line of text, so a row of empty cells keeps a normal height.
    double height = Height(text_);
    for (std::size_t c = 0; c < row.size(); ++c) {
      const double width = CellWidth(row, widths, c);
      height =
          std::max(height, WrappedHeight(heading ? bold_ : text_, row[c].text, width - 2 * pad_));
    }
    return height + 2 * pad_;
  }

  static double CellWidth(const ReportRow& row, const std::vector<double>& widths, std::size_t c) {
    // The last cell takes what is left: with widths 100, 200 and 300, a row of two cells gets 100
    // and 500.
    if (c + 1 < row.size()) return widths[c];
    return std::accumulate(widths.begin() + static_cast<std::ptrdiff_t>(c), widths.end(), 0.0);
  }

  void Row(const ReportRow& row, const std::vector<double>& widths, bool heading, double height) {
    // Draws at y_ without moving it; Table advances y_ itself, so the counting pass moves on as
    // well.
    if (!painter_) return;
    double x = 0;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const double width = CellWidth(row, widths, c);
      const QRectF cell(x, y_, width, height);
      if (heading) painter_->fillRect(cell, QColor(230, 230, 230));
      painter_->setPen(QPen(Qt::black, Mm(0.15)));
      painter_->drawRect(cell);
      painter_->setFont(heading || row[c].marked ? bold_ : text_);
      painter_->setPen(row[c].marked ? Qt::red : Qt::black);
      // Numbers align right so their digits line up; heading cells stay left.
      const Qt::Alignment align =
          (row[c].number && !heading ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
      painter_->drawText(cell.adjusted(pad_, pad_, -pad_, -pad_), align | Qt::TextWordWrap,
                         row[c].text);
      x += width;
    }
  }

  void Table(const ReportBlock& block) {
    if (block.rows.empty()) return;
    const std::vector<double> widths = Widths(block);
    // Computed once and reused each time the heading is repeated on a new page.
    const double headingHeight = RowHeight(block.rows[0], widths, true);
    const double captionHeight = block.caption.isEmpty() ? 0 : Height(bold_) + Mm(1);
    // The caption, the heading and a first row stay together.
    Room(captionHeight + headingHeight +
         (block.rows.size() > 1 ? RowHeight(block.rows[1], widths, false) : 0));
    if (!block.caption.isEmpty()) Line(bold_, block.caption, Mm(1));
    Row(block.rows[0], widths, true, headingHeight);
    y_ += headingHeight;
    for (std::size_t r = 1; r < block.rows.size(); ++r) {
      const double height = RowHeight(block.rows[r], widths, false);
      if (y_ + height > bottom_) {
        // y_ is past the heading here, so asking for a full page's height is sure to break. The
        // caption is not repeated.
        Room(bottom_);  // a new page, the heading again
        Row(block.rows[0], widths, true, headingHeight);
        y_ += headingHeight;
      }
      Row(block.rows[r], widths, false, height);
      y_ += height;
    }
  }

  void Signatures(const ReportBlock& block) {
    const double line = Height(text_) * 2.5;
    // Space for the gap and all the lines is asked for at once, so the signatures are not split
    // between pages.
    Room(line * static_cast<double>(block.rows.size()) + Mm(6));
    y_ += Mm(6);
    double labels = 0;
    for (const ReportRow& row : block.rows) labels = std::max(labels, Width(text_, row[0].text));
    labels += Mm(6);
    for (const ReportRow& row : block.rows) {
      if (painter_) {
        painter_->setFont(text_);
        painter_->setPen(Qt::black);
        painter_->drawText(QRectF(0, y_, labels, line), Qt::AlignLeft | Qt::AlignBottom,
                           row[0].text);
        if (row.size() > 1)
          painter_->drawText(QRectF(labels, y_, area_.width() - labels, line),
                             Qt::AlignLeft | Qt::AlignBottom, row[1].text);
      }
      y_ += line;
    }
  }

  // The writer and the layout are held by reference and must outlive this object.
  QPdfWriter& writer_;
  const ReportLayout& layout_;
  QRectF area_;
  QFont text_, bold_, title_, footer_;
  double pad_ = 0;
  double bottom_ = 0;
  // Null during the counting pass.
  QPainter* painter_ = nullptr;
  int page_ = 1;
  int pageCount_ = 1;
  // The top of the next item, in pixels from the top of the page area; 0 means nothing has been
  // placed on the page yet.
  double y_ = 0;
};

}  // namespace

bool WritePdf(const ReportLayout& layout, const QString& path, QString* problem) {
  const QString partial = path + QStringLiteral(".part");
  {
    // The inner scope destroys the painter and the writer before PutInPlace, so the file is closed
    // when it is renamed.
    QPdfWriter writer(partial);
    writer.setResolution(kDpi);
    writer.setTitle(layout.name);
    writer.setCreator(QStringLiteral("orbik-report"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    PdfPages pages(writer, layout);
    // The page count passed here is not used, as footers are not drawn without a painter.
    const int count = pages.Run(nullptr, 0);
    QPainter painter;
    if (!painter.begin(&writer)) {
      *problem = QStringLiteral("файл \"%1\" не создан").arg(path);
      return false;
    }
    pages.Run(&painter, count);
    // Ending the painter completes the document; if that fails, the partial is removed and an
    // earlier file at `path` stays as it was.
    if (!painter.end()) {
      QFile::remove(partial);
      *problem = QStringLiteral("файл \"%1\" не записан").arg(path);
      return false;
    }
  }
  return PutInPlace(partial, path, problem);
}

}  // namespace orbik
