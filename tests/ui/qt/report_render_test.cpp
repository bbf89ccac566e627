// Page pictures drawn with QtGui: into images at two zooms, and printed to a
// PDF whose text holds what the pages hold.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Report.h"
#include "support/QtTestApplication.h"
#include "ui/qt/Printing.h"
#include "ui/qt/QtView.h"
#include "ui/qt/ReportRenderer.h"
#include "values/TypeCodes.h"

namespace songloft::ui {
namespace {

using platform::DrawKind;
using platform::DrawOperation;
using platform::PagePicture;

// Positions and sizes are in thousandths of an inch, so x = 1000 lies one inch from the left edge.
// The font is Arial 10 unless the caller replaces it afterwards; clipping and alignment keep their
// defaults.
DrawOperation Operation(DrawKind kind, int32_t x, int32_t y, int32_t width, int32_t height,
                        std::string text = {}, bool checked = false) {
  DrawOperation operation;
  operation.kind = kind;
  operation.x = x;
  operation.y = y;
  operation.width = width;
  operation.height = height;
  operation.text = std::move(text);
  operation.font = {"Arial", 10};
  operation.checked = checked;
  return operation;
}

// Tells whether there is ink at a point given in inches. At 48 dots per inch, 1.5 inches is dot
// 72, and dots 71 to 73 are looked at in both directions. Neighbours outside the image are
// skipped.
bool Dark(const QImage& image, double x_inches, double y_inches, double dots_per_inch) {
  const int x = static_cast<int>(x_inches * dots_per_inch);
  const int y = static_cast<int>(y_inches * dots_per_inch);
  // Anti-aliasing spreads a thin line over two dots: look at both.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (image.valid(x + dx, y + dy) && qGray(image.pixel(x + dx, y + dy)) < 160) return true;
  return false;
}

// The ink of a region: dark dots between two corners, in inches.
int Ink(const QImage& image, QRectF inches, double dots_per_inch) {
  // Unlike Dark(), this looks at no neighbours, so a region must keep its distance from lines that
  // should not count. Both corners belong to the region: 1.1 to 2.9 inches at 48 dots per inch is
  // columns 52 to 139. Dots outside the image are ignored.
  int dark = 0;
  const QRect dots(QPoint(static_cast<int>(inches.left() * dots_per_inch),
                          static_cast<int>(inches.top() * dots_per_inch)),
                   QPoint(static_cast<int>(inches.right() * dots_per_inch),
                          static_cast<int>(inches.bottom() * dots_per_inch)));
  for (int y = dots.top(); y <= dots.bottom(); ++y)
    for (int x = dots.left(); x <= dots.right(); ++x)
      if (image.valid(x, y) && qGray(image.pixel(x, y)) < 160) ++dark;
  return dark;
}

// A box, a line, a text and a ticked and a clear check box.
PagePicture SamplePage() {
  PagePicture page;
  // The order matters to the stored page test, which changes the font of operations[2], the text.
  page.operations = {
      Operation(DrawKind::Box, 1000, 1000, 2000, 1000),
      Operation(DrawKind::Line, 1000, 3000, 5000, 0),
      Operation(DrawKind::Text, 1000, 4000, 4000, 208, "MASTER TRACK LISTING"),
      Operation(DrawKind::Check, 1000, 5000, 1200, 208, "STEREO", true),
      Operation(DrawKind::Check, 4000, 5000, 1200, 208, "STEREO", false),
  };
  return page;
}

TEST(ReportRender, PageIsDrawnWhereItsOperationsSayAtEveryZoom) {
  EnsureApplication();
  const PagePicture page = SamplePage();
  for (int zoom : {50, 150}) {
    SCOPED_TRACE(zoom);
    // Zoom 50 gives half the screen's dots per inch and zoom 150 one and a half times as many. The
    // checks below stay in inches, so the same positions serve both zooms.
    const double dpi = kScreenDotsPerInch * zoom / 100.0;
    QImage image = RenderPage(page, zoom);
    // When the variable is set, its value is used as a prefix for the file name and the zoom is
    // appended. The checks do not depend on it.
    if (const char* save = std::getenv("SONGLOFT_SAVE_REPORT_PAGE"))
      image.save(QString::fromLocal8Bit(save) + QString::number(zoom) + ".png");
    EXPECT_EQ(image.width(), static_cast<int>(std::lround(8.5 * dpi)));
    EXPECT_EQ(image.height(), static_cast<int>(std::lround(11 * dpi)));
    // The box's four sides, and nothing inside it.
    EXPECT_TRUE(Dark(image, 1.0, 1.5, dpi));
    EXPECT_TRUE(Dark(image, 3.0, 1.5, dpi));
    EXPECT_TRUE(Dark(image, 2.0, 1.0, dpi));
    EXPECT_TRUE(Dark(image, 2.0, 2.0, dpi));
    // The region starts 0.1 inch inside the sides, which run at 1.0 and 3.0 across and at 1.0 and
    // 2.0 down, so the sides' own ink is not counted.
    EXPECT_EQ(Ink(image, QRectF(1.1, 1.1, 1.8, 0.8), dpi), 0);
    // The line along its length, and not beyond its end.
    EXPECT_TRUE(Dark(image, 1.5, 3.0, dpi));
    EXPECT_TRUE(Dark(image, 5.5, 3.0, dpi));
    // The line starts at 1.0 and is 5.0 long, so it ends at 6.0; the blank region begins 0.1 inch
    // later.
    EXPECT_EQ(Ink(image, QRectF(6.1, 2.9, 1.0, 0.2), dpi), 0);
    // The text inks its box's left part; blank above and below it.
    EXPECT_GT(Ink(image, QRectF(1.0, 4.0, 2.0, 0.208), dpi), 0);
    EXPECT_EQ(Ink(image, QRectF(1.0, 3.6, 4.0, 0.3), dpi), 0);
    // The text's box ends at 4.208 and the check boxes begin at 5.0, so the strip from 4.3 to 4.6
    // must be blank.
    EXPECT_EQ(Ink(image, QRectF(1.0, 4.3, 4.0, 0.3), dpi), 0);
    // A ticked square has ink at its centre, a clear one none; both labelled.
    const double centre = 0.0625, middle = 5.104;
    // The centre lies 0.0625 inch from the left edge and 5.104 is half of the height 0.208 below
    // 5.0. At 48 dots per inch the centre is 3 dots in, so the one-dot tolerance of Dark() does
    // not reach the left side of the clear square.
    EXPECT_TRUE(Dark(image, 1.0 + centre, middle, dpi));
    EXPECT_FALSE(Dark(image, 4.0 + centre, middle, dpi));
    // Starts 0.2 inch into the control, past the square, so the ink counted is that of the label.
    EXPECT_GT(Ink(image, QRectF(1.2, 5.0, 0.9, 0.208), dpi), 0);
    EXPECT_GT(Ink(image, QRectF(4.2, 5.0, 0.9, 0.208), dpi), 0);
    // Nothing in the margins.
    EXPECT_EQ(Ink(image, QRectF(0, 0, 8.5, 0.9), dpi), 0);
    EXPECT_EQ(Ink(image, QRectF(0, 5.5, 8.5, 5.4), dpi), 0);
  }
}

TEST(ReportRender, PageReadBackFromTheStoreDrawsTheSameAsThePageAdded) {
  EnsureApplication();
  PagePicture page = SamplePage();
  // Sets a different size and switches on the three font flags, so that a font value lost in the
  // store would change the picture.
  page.operations[2].font = {"Arial", 18, true, true, true};
  DrawOperation clipped =
      Operation(DrawKind::Text, 1000, 4300, 900, 208, "Caf\xe9 clipped at its box");
  // Clipping and right alignment are not set by Operation(), so this entry checks that they too
  // survive being stored.
  clipped.clip = true;
  clipped.alignment = platform::ReportAlignment::Right;
  page.operations.push_back(clipped);
  const std::string name = platform::PageStore::Instance().Add(page);
  for (int zoom : {50, 100}) {
    SCOPED_TRACE(zoom);
    const QImage shown = RenderStoredPage(name, zoom);
    // Without this, two null images would compare equal and the next check would prove nothing.
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, RenderPage(page, zoom));
  }
  EXPECT_EQ(RenderStoredPageToFit(name, QSize(204, 264)), RenderPageToFit(page, QSize(204, 264)));
  platform::PageStore::Instance().Remove(name);
  // A name whose page has been removed gives a null image, not an error.
  EXPECT_TRUE(RenderStoredPage(name, 100).isNull());
}

TEST(ReportRender, FittedPageKeepsItsProportionsAndOddSizesStayBounded) {
  EnsureApplication();
  PagePicture page;
  page.operations = {Operation(DrawKind::Box, 0, 0, 8500, 11000)};
  // The page is taller than wide, so the height fills the square and the width follows: 340 * 8.5
  // / 11 is 262.7, rounded to 263.
  QImage fitted = RenderPageToFit(page, QSize(340, 340));
  EXPECT_EQ(fitted.height(), 340);
  EXPECT_EQ(fitted.width(), 263);  // 8.5 / 11 of 340
  PagePicture huge;
  // This width at zoom 100000 comes to far more dots than a 32-bit int can hold, and the height is
  // negative. The picture must still be at most kMaximumImageSide wide and at least one dot high.
  huge.width = 2000000000;
  huge.height = -5;
  QImage bounded = RenderPage(huge, 100000);
  EXPECT_LE(bounded.width(), kMaximumImageSide);
  EXPECT_GE(bounded.height(), 1);
  EXPECT_FALSE(RenderPageToFit(page, QSize(0, -3)).isNull());
}

TEST(ReportRender, StoredPageIsFoundByItsPageListName) {
  EnsureApplication();
  platform::ReportDefinition definition;
  platform::ReportBand band;
  band.controls = {platform::ReportControl::Box({0, 0, 1000, 1000})};
  definition.details = {band};
  // Declared outside the block so that it outlives the report: its entry can still be read
  // afterwards, although the page it names is gone.
  platform::PageList list;
  {
    platform::Report report(definition);
    report.Open();
    report.SetPreviewList(&list);
    report.PrintBand(size_t{0});
    report.EndPage();
    ASSERT_EQ(list.Count(), 1u);
    // Entries are counted from 1. The size is 8.5 by 11 inches at 96 dots per inch, and the fitted
    // size below is a quarter of it with the same proportions, so it fills its box exactly.
    EXPECT_EQ(RenderStoredPage(list.Entry(1), 100).size(), QSize(816, 1056));
    EXPECT_EQ(RenderStoredPageToFit(list.Entry(1), QSize(204, 264)).size(), QSize(204, 264));
  }
  // The report is gone, and its pages with it.
  EXPECT_TRUE(RenderStoredPage(list.Entry(1), 100).isNull());
  EXPECT_TRUE(RenderStoredPageToFit("NOT A PAGE", QSize(10, 10)).isNull());
}

TEST(ReportRender, MeasuredTextEndsAtTheEdgeOfItsBox) {
  EnsureApplication();
  QtReportMeasure measure;
  struct Case {
    platform::ReportFont font;
    const char* text;
  } cases[] = {
      {{"Arial", 10}, "RECORDING NUMBER :"},
      {{"Arial", 12, true, true, true}, "MASTER LIST OF RECORDINGS IN TITLE ORDER"},
      {{"Arial", 9, true}, "TRACK"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    PagePicture page;
    // The box is made exactly as wide as the measured text. If measuring and drawing disagree, the
    // last ink lands away from the box's right edge.
    DrawOperation text = Operation(DrawKind::Text, 500, 1000,
                                   measure.TextWidth(test.font, test.text), 300, test.text);
    text.font = test.font;
    page.operations = {text};
    const double dpi = 2 * kScreenDotsPerInch;
    QImage image = RenderPage(page, 200);
    // Stays at -1 if no ink is found, which fails the lower limit below.
    int right = -1;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 160) right = std::max(right, x);
    const double box_right = (500.0 + text.width) * dpi / 1000;
    // The ink may pass the edge by two dots and may stop short of it by 5% of the text's width.
    // For a width of 2000 at 192 dots per inch that is 384 dots, with about 19 dots of slack.
    EXPECT_LE(right, box_right + 2);
    EXPECT_GE(right, box_right - 0.05 * text.width * dpi / 1000);
  }
}

// The record behind the listing. The report's fields hold pointers into it, so it must outlive the
// report. The two arrays have no initial value and must be filled with Put() before a band is
// printed.
struct Row {
  int32_t reference = 0;
  char title[50];
  char stereo[1];
};

template <size_t N>
void Put(char (&variable)[N], const std::string& text) {
  // Fills the array with blanks and copies at most N characters over them, so longer text is cut
  // and no terminating zero is written. An empty text leaves the array blank.
  std::memset(variable, ' ', N);
  std::memcpy(variable, text.data(), std::min(N, text.size()));
}

platform::ReportDefinition Listing(Row& row) {
  using platform::ReportControl;
  using platform::ReportRect;
  platform::ReportDefinition report;
  report.label = "PRINTREC:TITLES$REPORT";
  // The area starts at 2000, just where the page header ends (1000 + 1000), and reaches down to
  // 10479 on a page 11000 high.
  report.area = {1000, 2000, 6000, 8479};
  report.font = {"Arial", 10};
  report.page_header.at = {1000, 1000, 6000, 1000};
  report.page_header.controls = {
      ReportControl::String({73, 271}, "MASTER LIST OF RECORDINGS IN TITLE ORDER")
          .WithFont({"Arial", 12, true, true, true}),
      ReportControl::String({4760, 656}, "PAGE:"),
      ReportControl::PageNumber({5302, 656, 396, 208}, "s4"),
  };
  platform::ReportBand detail;
  detail.name = "DETAIL";
  // Positions are relative to the band. The band gives no height of its own; the line at 2385 is
  // its lowest control and sets the height of a record.
  detail.controls = {
      ReportControl::String({208, 31, 1604, 208}, "RECORDING NUMBER :")
          .WithFont({"Arial", 10, true, true}),
      ReportControl::Field({1948, 31}, {values::kTypeLong, 4, 0, &row.reference}, "n_6"),
      ReportControl::String({208, 240}, "TITLE:").WithFont({"Arial", 10, true, true}),
      ReportControl::Field({1948, 240, 3927, 208}, {values::kTypeString, 50, 0, row.title}, "s50"),
      ReportControl::Check({1948, 1906, 1198, 208}, "STEREO",
                           {values::kTypeString, 1, 0, row.stereo})
          .WithFont({"Arial", 10, true, true}),
      ReportControl::Line({198, 2385, 5531, 0}),
  };
  report.details = {detail};
  return report;
}

// Turns each run of blanks, tabs and line ends into one blank and drops those at either end: "
// TITLE:   Aja \n" becomes "TITLE: Aja". This lets printed text be compared without regard to its
// spacing.
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (char character : text) {
    if (character == ' ' || character == '\n' || character == '\t') {
      if (!squeezed.empty() && squeezed.back() != ' ') squeezed += ' ';
    } else {
      squeezed += character;
    }
  }
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

TEST(ReportRender, PrintedPdfHoldsTheTextOfEveryPage) {
  EnsureApplication();
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is needed";
  QtReportMeasure measure;
  Row row;
  // The report keeps using the row and the measure through pointers, so both are declared before
  // it and are destroyed after it.
  platform::Report report(Listing(row), &measure);
  report.Open();
  const char* titles[] = {"Abbey Road", "Kind of Blue", "Blue Train", "Rumours",
                          "Harvest",    "Horses",       "Aja"};
  for (int index = 0; index < 7; ++index) {
    // The band reads the row when it is printed, so the values must be in place before the call.
    // The stereo value alternates between blank and "1".
    row.reference = 100 + index;
    Put(row.title, titles[index]);
    Put(row.stereo, index % 2 ? "1" : "");
    ASSERT_TRUE(report.PrintBand("DETAIL"));
  }
  // Finishes the last page, which holds a single record: three records take 7155 of the area and a
  // fourth would need 9540, so seven records are split 3, 3 and 1.
  report.EndPage();
  // Three records of 2385 fit the area of 8479.
  ASSERT_EQ(report.Pages().size(), 3u);

  if (const char* save = std::getenv("SONGLOFT_SAVE_REPORT_PAGE"))
    RenderPage(*report.Pages()[0], 100).save(QString::fromLocal8Bit(save) + "listing.png");
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString file = folder.filePath(QStringLiteral("listing.pdf"));
  printer.setOutputFileName(file);
  platform::PrintOutcome outcome = PrintPages(printer, report.Pages(), "PRINTREC:TITLES$REPORT");
  ASSERT_TRUE(outcome.printed) << outcome.message;
  EXPECT_EQ(outcome.output_file, file.toStdString());
  EXPECT_NE(outcome.message.find(outcome.output_file), std::string::npos);

  QProcess process;
  // The final "-" sends the text to standard output, and -layout keeps the words of a line
  // together as they stand on the page.
  process.start(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")});
  ASSERT_TRUE(process.waitForFinished(60000));
  const std::string text = process.readAllStandardOutput().toStdString();
  std::vector<std::string> pages;
  size_t start = 0;
  // pdftotext ends a page with a form feed, so each one closes a page and whatever follows the
  // last is left out.
  for (size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1)
    pages.push_back(Squeezed(text.substr(start, end - start)));
  ASSERT_EQ(pages.size(), report.Pages().size());
  for (size_t index = 0; index < pages.size(); ++index) {
    SCOPED_TRACE(index + 1);
    // Both sides are squeezed, because the layout mode pads the gaps between controls with blanks.
    for (const std::string& shown : report.Pages()[index]->Texts())
      EXPECT_NE(pages[index].find(Squeezed(shown)), std::string::npos) << shown;
  }
  // Each record on the page it was laid on, and only there.
  EXPECT_NE(pages[0].find("Abbey Road"), std::string::npos);
  EXPECT_EQ(pages[2].find("Abbey Road"), std::string::npos);
  EXPECT_NE(pages[2].find("Aja"), std::string::npos);
  EXPECT_EQ(pages[0].find("Aja"), std::string::npos);
}

TEST(ReportRender, PrintingThatCannotStartIsReportedNotClaimed) {
  EnsureApplication();
  auto page = std::make_shared<platform::PagePicture>();
  page->operations = {Operation(DrawKind::Text, 1000, 1000, 2000, 208, "X")};
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Case {
    const char* name;
    QString file;
    // The first case has a page but no folder to write to; the second has a usable folder but no
    // pages. Both must fail with a message, name no output file and leave none behind.
    std::vector<platform::PagePointer> pages;
  } cases[] = {
      {"missing folder", folder.filePath(QStringLiteral("no/such/folder/out.pdf")), {page}},
      {"no pages", folder.filePath(QStringLiteral("empty.pdf")), {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(test.file);
    platform::PrintOutcome outcome = PrintPages(printer, test.pages, "JOB");
    EXPECT_FALSE(outcome.printed);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_TRUE(outcome.output_file.empty());
    EXPECT_FALSE(QFile::exists(test.file));
  }
}

TEST(ReportRender, ClosingAReportPrintsOnTheCurrentPrinterAndSaysWhereAFileWent) {
  EnsureApplication();
  InstallQtReportServices();
  // Whatever printers the machine has, the listing goes to the PDF file.
  QtView::PrintToFallbackFile();
  // A reference to the shared printer, not a copy, so the file name read after printing shows
  // whether the job changed it.
  QPrinter& current = QtView::CurrentPrinter();
  Row row;
  const platform::ReportDefinition listing = Listing(row);
  platform::Report report(listing);
  report.Open();
  row.reference = 1;
  Put(row.title, "Blue Train");
  Put(row.stereo, "1");
  report.PrintBand("DETAIL");
  report.EndPage();
  // Must be set before Close(), which does the printing here.
  report.SetPrintPreviewed(true);
  // Report procedures close their reports on threads of their own; the
  // painting is handed to the GUI thread.
  platform::PrintOutcome outcome;
  // Set after the outcome has been stored, so the waiting thread never sees it true before the
  // result is complete.
  std::atomic<bool> closed{false};
  std::thread procedure([&] {
    outcome = report.Close();
    closed = true;
  });
  // Close() needs this thread to do the painting, so events must be processed until it returns.
  // Joining straight away would leave both threads waiting for each other.
  const bool finished = ProcessEventsUntil([&] { return closed.load(); });
  // The thread is joined and the services are removed before the first assertion. An assertion
  // that returned earlier would destroy a joinable thread, which ends the program, and leave the
  // services installed.
  procedure.join();
  platform::InstallReportServices(nullptr, nullptr);
  ASSERT_TRUE(finished);
  ASSERT_TRUE(outcome.printed) << outcome.message;
  // Each report goes to a file of its own beside the one the printer
  // falls back to, which stays the printer's.
  const QString fallback = current.outputFileName();
  EXPECT_EQ(QString::fromStdString(outcome.output_file), ReportPdfFile(listing.label));
  EXPECT_EQ(QFileInfo(QString::fromStdString(outcome.output_file)).dir(),
            QFileInfo(fallback).dir());
  EXPECT_EQ(current.outputFileName(), fallback);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(outcome.output_file)));
  EXPECT_NE(outcome.message.find(outcome.output_file), std::string::npos);
  // The file lies beside the fallback file and not in a temporary folder, so the test deletes it
  // itself.
  QFile::remove(QString::fromStdString(outcome.output_file));
}

}  // namespace
}  // namespace songloft::ui
