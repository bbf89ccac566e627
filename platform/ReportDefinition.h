// Report definitions as data: what a report procedure hands the report
// runtime — the report area, its font, the page header, detail, group and
// page footer bands and the controls inside them. Positions and sizes are in
// thousandths of an inch; a coordinate of kReportDefault takes the runtime's
// default. Page headers, footers and the page form sit at page positions;
// detail and group bands flow down the report area and their controls sit
// relative to the band.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "values/Value.h"

namespace songloft::platform {

inline constexpr int32_t kReportDefault = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kThousandthsPerInch = 1000;
inline constexpr int32_t kPointsPerInch = 72;
// US letter; the printer prints what fits of it on its own paper.
inline constexpr int32_t kLetterWidth = 8500;
inline constexpr int32_t kLetterHeight = 11000;

struct ReportRect {
  int32_t x = kReportDefault;
  int32_t y = kReportDefault;
  int32_t width = kReportDefault;
  int32_t height = kReportDefault;
};

struct ReportFont {
  std::string name;  // empty: the report's font, else "Arial"
  int points = 0;    // 0: the report's size, else 10
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const ReportFont&) const = default;
};

enum class ReportAlignment { Left, Centre, Right };

enum class ReportControlKind {
  String,      // a fixed text
  Field,       // a variable shown through its picture
  PageNumber,  // the number of the page being printed, through its picture
  Text,        // a multi-line text area: a variable (or nothing) wrapped to its width
  Line,        // from (x, y) to (x + width, y + height)
  Box,         // an outlined rectangle
  Check,       // a check box with its text, ticked when the variable is not blank or zero
};

struct ReportControl {
  ReportControlKind kind = ReportControlKind::String;
  ReportRect at;
  std::string text;                  // String and Check: the caption
  std::string picture;               // Field, PageNumber: the display picture ("n_6", "@s50")
  values::ValueDescriptor variable;  // Field, Text, Check; an empty address binds nothing
  bool own_font = false;             // false: the band's font
  ReportFont font;
  ReportAlignment alignment = ReportAlignment::Left;

  static ReportControl String(ReportRect at, std::string text) {
    ReportControl control;
    control.at = at;
    control.text = std::move(text);
    return control;
  }
  static ReportControl Field(ReportRect at, const values::ValueDescriptor& variable,
                             std::string picture) {
    ReportControl control;
    control.kind = ReportControlKind::Field;
    control.at = at;
    control.variable = variable;
    control.picture = std::move(picture);
    return control;
  }
  static ReportControl PageNumber(ReportRect at, std::string picture) {
    ReportControl control;
    control.kind = ReportControlKind::PageNumber;
    control.at = at;
    control.picture = std::move(picture);
    return control;
  }
  static ReportControl TextArea(ReportRect at, const values::ValueDescriptor& variable = {}) {
    ReportControl control;
    control.kind = ReportControlKind::Text;
    control.at = at;
    control.variable = variable;
    return control;
  }
  static ReportControl Line(ReportRect at) {
    ReportControl control;
    control.kind = ReportControlKind::Line;
    control.at = at;
    return control;
  }
  static ReportControl Box(ReportRect at) {
    ReportControl control;
    control.kind = ReportControlKind::Box;
    control.at = at;
    return control;
  }
  static ReportControl Check(ReportRect at, std::string text,
                             const values::ValueDescriptor& variable) {
    ReportControl control;
    control.kind = ReportControlKind::Check;
    control.at = at;
    control.text = std::move(text);
    control.variable = variable;
    return control;
  }
  ReportControl& WithFont(ReportFont with) {
    own_font = true;
    font = std::move(with);
    return *this;
  }
};

struct ReportBand {
  std::string name;  // how the procedure names a detail band when it prints it
  ReportRect at;     // a default height is the extent of the controls
  bool own_font = false;
  ReportFont font;
  std::vector<ReportControl> controls;
};

// A group: its header is printed before the first detail band of each run of
// equal values of the variable, its footer after the last.
struct ReportBreak {
  values::ValueDescriptor variable;
  ReportBand header;
  ReportBand footer;
};

struct ReportDefinition {
  std::string label;  // "PRINTREC:REFERENCE$REPORT"
  ReportRect area;    // where detail and group bands flow
  ReportFont font;    // the report font; empty name and size take Arial 10
  int32_t page_width = kLetterWidth;
  int32_t page_height = kLetterHeight;
  ReportBand form;  // drawn first on every page, at page positions
  ReportBand page_header;
  ReportBand page_footer;
  std::vector<ReportBreak> breaks;  // outermost first; they enclose every detail band
  std::vector<ReportBand> details;
};

}  // namespace songloft::platform
