// Painting page pictures.
#include "ui/qt/ReportRenderer.h"

#include <QFontMetricsF>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "platform/Report.h"
#include "ui/qt/Cp1252.h"
#include "ui/qt/DialogUnits.h"

namespace songloft::ui {

namespace {

// Left leaves the switch and shares the final return, so a value outside the enum also lands on
// the left. DrawText adds the vertical part.
Qt::Alignment Horizontal(platform::ReportAlignment alignment) {
  switch (alignment) {
    case platform::ReportAlignment::Centre:
      return Qt::AlignHCenter;
    case platform::ReportAlignment::Right:
      return Qt::AlignRight;
    case platform::ReportAlignment::Left:
      break;
  }
  return Qt::AlignLeft;
}

// Matching a font is slow and a page uses a handful. A page's painting keeps
// the fonts it matched; a thread measuring text keeps its metrics (report
// procedures measure on their own threads, which end before the program).
using FontKey = std::tuple<std::string, int, bool, bool, bool>;
using FontCache = std::map<FontKey, QFont>;

// Holds the fields ReportQFont reads, so fonts with equal keys match the same face. A field that
// ReportQFont starts to read has to join the key, or the caches would hand out the wrong font.
FontKey KeyOf(const platform::ReportFont& font) {
  return {font.name, font.points, font.bold, font.italic, font.underline};
}

// The reference stays valid while `fonts` lives, since a map does not move its entries when others
// are added.
const QFont& CachedFont(FontCache& fonts, const platform::ReportFont& font) {
  auto found = fonts.find(KeyOf(font));
  if (found == fonts.end()) found = fonts.emplace(KeyOf(font), ReportQFont(font)).first;
  return found->second;
}

// One map per thread, so measuring needs no lock; the reference lasts until the calling thread
// ends.
const QFontMetricsF& CachedMetrics(const platform::ReportFont& font) {
  thread_local std::map<FontKey, QFontMetricsF> metrics;
  auto found = metrics.find(KeyOf(font));
  if (found == metrics.end())
    found = metrics.emplace(KeyOf(font), QFontMetricsF(ReportQFont(font))).first;
  return found->second;
}

void DrawText(QPainter& painter, FontCache& fonts, const QRectF& box,
              const platform::DrawOperation& operation) {
  const QFont& font = CachedFont(fonts, operation.font);
  // The font is set before the save below, so it outlasts the restore and the next text in the
  // same font skips this call.
  if (painter.font() != font) painter.setFont(font);
  const int flags = static_cast<int>(Horizontal(operation.alignment) | Qt::AlignTop) |
                    Qt::TextSingleLine | (operation.clip ? 0 : Qt::TextDontClip);
  // The save and restore undo the clip, which would otherwise cut off the operations painted after
  // this one.
  painter.save();
  if (operation.clip) painter.setClipRect(box, Qt::IntersectClip);
  painter.drawText(box, flags, FromWindowsText(operation.text));
  painter.restore();
}

}  // namespace

QFont ReportQFont(const platform::ReportFont& font) {
  platform::FontDefinition definition;
  definition.name = font.name.empty() ? platform::kDefaultReportFontName : font.name;
  definition.bold = font.bold;
  definition.italic = font.italic;
  QFont matched = MatchFont(definition, QFont());
  // Report positions are made for Arial's widths: prefer the faces that share them.
  if (QString::fromLatin1(definition.name).compare(QStringLiteral("arial"), Qt::CaseInsensitive) ==
      0)
    matched.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                         QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"),
                         QStringLiteral("DejaVu Sans")});
  // Zero or negative points take the default. At 72 points to the inch, 36 points become a pixel
  // size of 500, half an inch in page units.
  const int points = font.points > 0 ? font.points : platform::kDefaultReportPoints;
  // One pixel of this font is one thousandth of an inch.
  matched.setPixelSize(std::max(
      1, static_cast<int>(std::lround(static_cast<double>(points) * platform::kThousandthsPerInch /
                                      platform::kPointsPerInch))));
  matched.setUnderline(font.underline);
  matched.setKerning(false);  // widths add up the same when measured and when drawn
  return matched;
}

// Paints the operations in list order, so later ones cover earlier ones. The painter keeps the
// pen, brush and font set here after the return.
void PaintPage(QPainter& painter, const platform::PagePicture& page, double dots_per_inch) {
  using platform::DrawKind;
  // A hair line is a hundredth of an inch, never thinner than a dot.
  const double pen_width =
      std::max(10.0, dots_per_inch > 0 ? platform::kThousandthsPerInch / dots_per_inch : 10.0);
  // At 96 dots per inch 1000/96 is about 10.4 units, so the pen is one dot wide; at 300 the 10
  // units win, which is three dots.
  QPen pen(Qt::black, pen_width);
  // Lines end exactly at their end points; Qt's default square cap would lengthen them by half the
  // pen width.
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  FontCache fonts;
  for (const platform::DrawOperation& operation : page.operations) {
    const QRectF box(operation.x, operation.y, operation.width, operation.height);
    switch (operation.kind) {
      case DrawKind::Text:
        DrawText(painter, fonts, box, operation);
        break;
      case DrawKind::Line:
        // Width and height are the offset to the other end. The sums are made in double, so large
        // coordinates cannot overflow an integer.
        painter.drawLine(QPointF(operation.x, operation.y),
                         QPointF(static_cast<double>(operation.x) + operation.width,
                                 static_cast<double>(operation.y) + operation.height));
        break;
      case DrawKind::Box:
        painter.drawRect(box);
        break;
      case DrawKind::Check: {
        // A box lower than the standard square shrinks the square to its own height; the square
        // sits at the left edge, centred vertically.
        const double side = std::min<double>(platform::kCheckSquare, box.height());
        const QRectF square(box.x(), box.center().y() - side / 2, side, side);
        painter.drawRect(square);
        if (operation.checked) {
          painter.drawLine(square.topLeft(), square.bottomRight());
          painter.drawLine(square.topRight(), square.bottomLeft());
        }
        // The operation is const, so a copy carries the change: without the clip a label may run
        // past its box.
        platform::DrawOperation label = operation;
        label.clip = false;
        const double text_x = box.x() + side + platform::kCheckGap;
        // A box narrower than the square and gap gives a width of 0, not a negative one; the
        // unclipped label is still drawn.
        DrawText(painter, fonts,
                 QRectF(text_x, box.y(), std::max(0.0, box.right() - text_x), box.height()), label);
        break;
      }
    }
  }
}

namespace {

QImage Render(const platform::PagePicture& page, double dots_per_inch) {
  const double scale = dots_per_inch / platform::kThousandthsPerInch;
  // At 96 dots per inch a side of 8500 thousandths becomes 816 pixels. Negative sides count as 0
  // and give 1 pixel. The upper limit cuts the picture off, since the scale stays the same.
  auto side = [&](int32_t thousandths) {
    return std::clamp(static_cast<int>(std::lround(std::max(0, thousandths) * scale)), 1,
                      kMaximumImageSide);
  };
  QImage image(side(page.width), side(page.height), QImage::Format_RGB32);
  // A new QImage has undefined pixels, and PaintPage paints no background.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Gives PaintPage the mapping it requires, one unit to a thousandth of an inch.
  painter.scale(scale, scale);
  PaintPage(painter, page, dots_per_inch);
  return image;
}

}  // namespace

QImage RenderPage(const platform::PagePicture& page, int zoom_percent) {
  const int zoom = std::clamp(zoom_percent, kMinimumZoom, kMaximumZoom);
  // Zoom 150 gives 144 dots per inch.
  return Render(page, static_cast<double>(kScreenDotsPerInch) * zoom / 100);
}

QImage RenderPageToFit(const platform::PagePicture& page, QSize size) {
  // Keeps the divisions below from a zero page side. The result is then a tiny image at one dot
  // per inch, not a null one.
  if (size.width() <= 0 || size.height() <= 0 || page.width <= 0 || page.height <= 0)
    return Render(page, 1);
  const double across =
      static_cast<double>(size.width()) * platform::kThousandthsPerInch / page.width;
  const double down =
      static_cast<double>(size.height()) * platform::kThousandthsPerInch / page.height;
  // The smaller resolution fits both ways: a page of 8500 by 11000 in 850 by 550 pixels allows 100
  // across and 50 down, so 50 is used and the image is 425 by 550.
  return Render(page, std::min(across, down));
}

QImage RenderStoredPage(const std::string& name, int zoom_percent) {
  platform::PagePointer page = platform::PageStore::Instance().Find(name);
  return page == nullptr ? QImage() : RenderPage(*page, zoom_percent);
}

QImage RenderStoredPageToFit(const std::string& name, QSize size) {
  platform::PagePointer page = platform::PageStore::Instance().Find(name);
  return page == nullptr ? QImage() : RenderPageToFit(*page, size);
}

int32_t QtReportMeasure::TextWidth(const platform::ReportFont& font, std::string_view text) const {
  // Rounded up, so a box of this width is not narrower than its text. The font's pixel is a
  // thousandth of an inch, so the advance needs no conversion.
  return static_cast<int32_t>(
      std::ceil(CachedMetrics(font).horizontalAdvance(FromWindowsText(text))));
}

}  // namespace songloft::ui
