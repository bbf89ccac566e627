// What the report runtime needs from the layer that can draw: measuring text
// (to size controls of a default width and to wrap text areas) and printing
// finished pages. The view installs both at start; without it, text is
// measured by an estimate from the font size and printing is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ReportDefinition.h"
#include "platform/ReportPage.h"

namespace songloft::platform {

// A line of text is one and a half times its point size high.
inline constexpr int32_t kLineHeightPerCent = 150;

class ReportMeasure {
 public:
  virtual ~ReportMeasure() = default;
  // In thousandths of an inch; the font is resolved (a name and a size).
  virtual int32_t TextWidth(const ReportFont& font, std::string_view text) const = 0;
  virtual int32_t LineHeight(const ReportFont& font) const;
};

// Widths from the point size alone: the same on every machine, which is what
// tests of the layout want.
class EstimatedMeasure : public ReportMeasure {
 public:
  int32_t TextWidth(const ReportFont& font, std::string_view text) const override;
};

struct PrintOutcome {
  bool printed = false;
  std::string output_file;  // set when the pages went to a file, not a printer
  std::string message;      // what to tell the person: where the file is, or why nothing printed
};

class ReportPrinter {
 public:
  virtual ~ReportPrinter() = default;
  // May be called from any procedure thread.
  virtual PrintOutcome PrintPages(const PageSequence& pages, const std::string& job_name) = 0;
};

// Either may be null (back to the estimate, no printer). The objects must
// live until they are replaced.
void InstallReportServices(const ReportMeasure* measure, ReportPrinter* printer);
const ReportMeasure& CurrentReportMeasure();
ReportPrinter* CurrentReportPrinter();

}  // namespace songloft::platform
