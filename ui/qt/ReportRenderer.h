// Drawing page pictures with QtGui: onto any painter (the printer), into an
// image at a zoom or fitted to a size (the preview), and the measure that
// sizes report text with the fonts that will draw it. A page is painted in
// thousandths of an inch through the painter's scale, so text sizes and
// positions keep their proportions at every zoom.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <string>

#include "platform/ReportPage.h"
#include "platform/ReportServices.h"

namespace songloft::ui {

inline constexpr int kScreenDotsPerInch = 96;  // what zoom 100 shows
inline constexpr int kMinimumZoom = 10;
inline constexpr int kMaximumZoom = 400;
// Images are kept below this many pixels a side, whatever the page claims.
inline constexpr int kMaximumImageSide = 8000;

// The report font matched to an installed one, sized for drawing in
// thousandths of an inch.
QFont ReportQFont(const platform::ReportFont& font);

// Paints the page with the painter's current transformation mapping one unit
// to a thousandth of an inch; `dots_per_inch` keeps hair lines visible.
void PaintPage(QPainter& painter, const platform::PagePicture& page, double dots_per_inch);

// The page on white at a zoom in percent (clamped to the limits above).
QImage RenderPage(const platform::PagePicture& page, int zoom_percent);
// The page scaled to fit inside `size`, keeping its proportions.
QImage RenderPageToFit(const platform::PagePicture& page, QSize size);

// A page of the page store by its page list name, as the preview's picture
// controls show it; a null image when no page has that name.
QImage RenderStoredPage(const std::string& name, int zoom_percent);
QImage RenderStoredPageToFit(const std::string& name, QSize size);

// Widths from the fonts that draw the page. Needs the application object.
class QtReportMeasure : public platform::ReportMeasure {
 public:
  int32_t TextWidth(const platform::ReportFont& font, std::string_view text) const override;
};

}  // namespace songloft::ui
