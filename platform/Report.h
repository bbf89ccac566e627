// The report layout engine: a report made from its definition lays detail
// bands down its report area, breaking pages when a band does not fit, with
// the page form and header at the start and the footer at the end of every
// page, group headers and footers where a break's variable changes, and page
// numbers. Each finished page becomes a page picture in the page store and an
// entry of the preview list. Closing the report prints the finished pages
// when asked to and removes them from the store.
//
// REQUIRES: one thread uses a report at a time; bound variables live while
// the report prints.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ReportDefinition.h"
#include "platform/ReportPage.h"
#include "platform/ReportServices.h"

namespace songloft::platform {

// The runtime's defaults for what a definition leaves open.
inline constexpr int kDefaultReportPoints = 10;
inline constexpr const char* kDefaultReportFontName = "Arial";
// The ticked square of a check box, and the gap before its text.
inline constexpr int32_t kCheckSquare = 125;
inline constexpr int32_t kCheckGap = 60;

class Report {
 public:
  // A null measure takes the installed one (CurrentReportMeasure).
  explicit Report(ReportDefinition definition, const ReportMeasure* measure = nullptr);
  ~Report();  // closes without printing
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void Open();
  bool IsOpen() const { return open_; }
  // Every page finished from now on is appended to the list (may be null).
  void SetPreviewList(PageList* list) { preview_list_ = list; }

  // Prints a detail band by its name or index. False (nothing printed) when
  // the report is not open or has no such band.
  bool PrintBand(std::string_view name);
  bool PrintBand(size_t detail);
  // Ends the groups (their footers) and the page being laid; a later band
  // starts a new page with new groups. Nothing happens without a page.
  void EndPage();

  // The property that sends the finished pages to the printer at Close.
  void SetPrintPreviewed(bool print) { print_previewed_ = print; }
  bool PrintPreviewed() const { return print_previewed_; }
  // Discards a page still being laid, prints when asked, and removes the
  // pages from the store. A closed report can be opened again, empty.
  PrintOutcome Close();

  // The page being laid, else the last finished one; 0 before the first.
  int32_t PageNumber() const { return page_number_; }
  // The finished pages, read back from the store.
  std::vector<PagePointer> Pages() const;

 private:
  struct LaidBand {
    int32_t height = 0;
    std::vector<DrawOperation> operations;  // relative to the band's origin
    bool breakable = false;                 // holds a text area of several lines
  };

  ReportFont Resolve(const ReportFont& base, bool own, const ReportFont& font) const;
  LaidBand Lay(const ReportBand& band, int32_t default_width) const;
  void LayControl(const ReportControl& control, const ReportFont& font, int32_t band_width,
                  LaidBand& laid) const;
  void Place(const LaidBand& laid, int32_t x, int32_t y);
  void PlaceFlowing(LaidBand laid);
  bool Fits(int32_t height) const;
  void StartPage();
  void FinishPage();
  void CloseGroups(size_t from);
  std::vector<uint8_t> Snapshot(const values::ValueDescriptor& variable) const;
  int32_t AreaX() const;
  int32_t AreaY() const;
  int32_t AreaWidth() const;
  int32_t AreaBottom() const;

  ReportDefinition definition_;
  const ReportMeasure& measure_;
  ReportFont report_font_;
  bool open_ = false;
  bool print_previewed_ = false;
  PageList* preview_list_ = nullptr;
  std::vector<std::string> names_;     // of the finished pages in the store
  std::unique_ptr<PagePicture> page_;  // the page being laid, or null
  int32_t page_number_ = 0;
  int32_t next_y_ = 0;
  bool groups_open_ = false;
  std::vector<std::vector<uint8_t>> group_values_;
};

// The text of a multi-line area cut into lines no wider than `width`: at line
// ends, then between words, then inside a word too long for a line.
std::vector<std::string> WrapText(std::string_view text, int32_t width, const ReportFont& font,
                                  const ReportMeasure& measure);

}  // namespace songloft::platform
