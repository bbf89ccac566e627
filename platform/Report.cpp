// Laying bands onto pages.
#include "platform/Report.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "values/PictureFormat.h"

namespace songloft::platform {

namespace {

// Turns bands of controls into drawing operations and stacks them down numbered pages. Lay
// measures a band from its own origin, reading bound variables at that moment; PlaceFlowing finds
// room for it at next_y_, and Place shifts its operations onto the current page. PrintBand works
// only after Open and compares break values with those of the previous detail to close and open
// groups. Finished pages go to the shared PageStore under names kept here. EndPage finishes the
// last page; Close drops an unfinished one, prints if the flag is set and removes the stored
// pages.
int32_t Or(int32_t value, int32_t fallback) {
  return value == kReportDefault ? fallback : value;
}

// Definitions are the program's own, but a sum past the 32-bit range would
// wrap: it stops at the edge of the range instead.
int32_t Sum(int64_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

bool Bound(const values::ValueDescriptor& variable) {
  return variable.address != nullptr && variable.size > 0;
}

std::string FieldText(const values::ValueDescriptor& variable, const std::string& picture) {
  if (!Bound(variable)) return {};
  values::Value value = values::ReadVariable(variable);
  return TrimRight(picture.empty() ? value.ToText() : values::Format(value, picture));
}

// A page number is never cut: one with more digits than its picture holds
// ("s4" on page 33,334) is printed whole.
std::string PageNumberText(int32_t page, const std::string& picture) {
  std::string text = TrimRight(
      values::Format(values::Value::FromInteger(page), picture.empty() ? "@n9" : picture));
  const std::string digits = std::to_string(page);
  const auto shown =
      std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The minus sign of a negative page is not a digit, so it is taken off the count. If the picture
  // leaves 4 digits of page 33334, 4 is less than 5 and the plain number is returned.
  return static_cast<size_t>(shown) < digits.size() - (page < 0 ? 1 : 0) ? digits : text;
}

// An unbound variable is unticked. Text counts as ticked when anything but blanks remains, so the
// text "0" is ticked while the number 0 is not.
bool Ticked(const values::ValueDescriptor& variable) {
  if (!Bound(variable)) return false;
  values::Value value = values::ReadVariable(variable);
  if (value.kind() == values::Value::Kind::Text) return !TrimRight(value.text()).empty();
  return !value.IsZero();
}

}  // namespace

// Fills each paragraph greedily, word by word. With one unit a character and a width of 5, "aa bb
// cc" gives "aa bb" and "cc". An empty text gives no lines.
std::vector<std::string> WrapText(std::string_view text, int32_t width, const ReportFont& font,
                                  const ReportMeasure& measure) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string paragraph(text.substr(start, end - start));
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    paragraph = TrimRight(paragraph);
    std::string line;
    size_t at = 0;
    bool any = false;
    while (at < paragraph.size()) {
      size_t word_end = paragraph.find(' ', at);
      if (word_end == std::string::npos) word_end = paragraph.size();
      std::string word = paragraph.substr(at, word_end - at);
      at = word_end < paragraph.size() ? word_end + 1 : word_end;
      // Two blanks in a row yield an empty word, which keeps the extra blank inside a line.
      // Leading blanks vanish, because the line is still empty when they are met.
      std::string joined = line.empty() ? word : line + " " + word;
      if (measure.TextWidth(font, joined) <= width) {
        line = std::move(joined);
        continue;
      }
      if (!line.empty()) {
        lines.push_back(line);
        any = true;
        line.clear();
      }
      // A word wider than the line is cut where it no longer fits, keeping
      // at least one character a line so the loop always moves on.
      while (measure.TextWidth(font, word) > width && word.size() > 1) {
        size_t fit = 1;
        while (fit < word.size() && measure.TextWidth(font, word.substr(0, fit + 1)) <= width)
          ++fit;
        lines.push_back(word.substr(0, fit));
        any = true;
        word.erase(0, fit);
      }
      line = std::move(word);
    }
    // A paragraph that produced nothing still adds one empty line, so blank lines between
    // paragraphs keep their height.
    if (!line.empty() || !any) lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  // No trailing empty lines: they would only grow the band.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

Report::Report(ReportDefinition definition, const ReportMeasure* measure)
    : definition_(std::move(definition)),
      measure_(measure != nullptr ? *measure : CurrentReportMeasure()) {
  // Completing the name and size here gives Resolve a full base: a band or control font that lacks
  // either takes it from the level above, and this is the last level.
  report_font_ = definition_.font;
  if (report_font_.name.empty()) report_font_.name = kDefaultReportFontName;
  if (report_font_.points <= 0) report_font_.points = kDefaultReportPoints;
}

Report::~Report() {
  // Clearing the flag first keeps destruction from printing; Close then just discards the pages.
  print_previewed_ = false;
  Close();
}

void Report::Open() {
  // Opening an open report changes nothing, so its page number and group values survive.
  if (open_) return;
  open_ = true;
  page_number_ = 0;
  groups_open_ = false;
  group_values_.clear();
}

int32_t Report::AreaX() const {
  return Or(definition_.area.x, 0);
}
int32_t Report::AreaY() const {
  return Or(definition_.area.y, 0);
}
int32_t Report::AreaWidth() const {
  // Without a width of its own the area runs to the page's right edge: a page of 600 with x at 50
  // gives 550. The offset is widened before it is negated, since the smallest 32-bit value has no
  // 32-bit negative.
  return std::max(0, Or(definition_.area.width, Sum(definition_.page_width, -int64_t{AreaX()})));
}
int32_t Report::AreaBottom() const {
  const int32_t height =
      Or(definition_.area.height, Sum(definition_.page_height, -int64_t{AreaY()}));
  return Sum(AreaY(), std::max(0, height));
}

ReportFont Report::Resolve(const ReportFont& base, bool own, const ReportFont& font) const {
  if (!own) return base;
  ReportFont resolved = font;
  if (resolved.name.empty()) resolved.name = base.name;
  if (resolved.points <= 0) resolved.points = base.points;
  return resolved;
}

// Adds one control's operations in band coordinates and stretches the band's height to the
// control's bottom edge. It does not touch the page, so a band can be measured before a place is
// chosen.
void Report::LayControl(const ReportControl& control, const ReportFont& band_font,
                        int32_t band_width, LaidBand& laid) const {
  const ReportFont font = Resolve(band_font, control.own_font, control.font);
  const int32_t x = Or(control.at.x, 0);
  const int32_t y = Or(control.at.y, 0);
  const int32_t line_height = measure_.LineHeight(font);
  int32_t bottom = 0;
  auto text_operation = [&](std::string text, int32_t at_y, bool clip) {
    DrawOperation operation;
    operation.kind = DrawKind::Text;
    operation.x = x;
    operation.y = at_y;
    // An unset width is measured from the text, which must happen before the text is moved into
    // the operation below.
    operation.width = control.at.width == kReportDefault ? measure_.TextWidth(font, text)
                                                         : std::max(0, control.at.width);
    operation.height = Or(control.at.height, line_height);
    // A text area becomes one operation a line, so each gets the line height rather than the whole
    // area's; PlaceFlowing relies on this to split between lines.
    if (control.kind == ReportControlKind::Text) operation.height = line_height;
    operation.text = std::move(text);
    operation.font = font;
    operation.alignment = control.alignment;
    operation.clip = clip && control.at.width != kReportDefault;
    return operation;
  };

  switch (control.kind) {
    case ReportControlKind::String:
    case ReportControlKind::Field:
    case ReportControlKind::PageNumber: {
      std::string text = control.kind == ReportControlKind::String ? control.text
                         : control.kind == ReportControlKind::Field
                             ? FieldText(control.variable, control.picture)
                             : PageNumberText(page_number_, control.picture);
      // The height is counted even when the text is empty, so a blank field still takes up its
      // room.
      bottom = Sum(y, Or(control.at.height, line_height));
      if (!text.empty())
        laid.operations.push_back(
            text_operation(std::move(text), y, control.kind != ReportControlKind::String));
      break;
    }
    case ReportControlKind::Text: {
      const int32_t width = Or(control.at.width, Sum(band_width, -int64_t{x}));
      std::string content;
      if (Bound(control.variable)) content = values::ReadVariable(control.variable).ToText();
      // A set height then keeps whole lines only: 50 with a line height of 12 leaves 4 lines.
      std::vector<std::string> lines = WrapText(content, std::max(width, 1), font, measure_);
      // The area grows with its text up to its own height.
      if (control.at.height != kReportDefault && line_height > 0)
        lines.resize(
            std::min<size_t>(lines.size(), static_cast<size_t>(std::max(0, control.at.height)) /
                                               static_cast<size_t>(line_height)));
      int32_t at_y = y;
      if (lines.size() > 1) laid.breakable = true;
      for (std::string& line : lines) {
        // An empty line draws nothing but still moves the next one down.
        if (!line.empty()) laid.operations.push_back(text_operation(std::move(line), at_y, true));
        at_y = Sum(at_y, line_height);
      }
      bottom = at_y;
      break;
    }
    case ReportControlKind::Line:
    case ReportControlKind::Box: {
      DrawOperation operation;
      operation.kind = control.kind == ReportControlKind::Line ? DrawKind::Line : DrawKind::Box;
      operation.x = x;
      operation.y = y;
      operation.width = Or(control.at.width, 0);
      operation.height = Or(control.at.height, 0);
      operation.font = font;
      bottom = Sum(y, std::max(0, operation.height));
      laid.operations.push_back(std::move(operation));
      break;
    }
    case ReportControlKind::Check: {
      DrawOperation operation;
      operation.kind = DrawKind::Check;
      operation.x = x;
      operation.y = y;
      operation.width =
          Or(control.at.width, kCheckSquare + kCheckGap + measure_.TextWidth(font, control.text));
      operation.height = Or(control.at.height, line_height);
      operation.text = control.text;
      operation.font = font;
      operation.checked = Ticked(control.variable);
      bottom = Sum(y, operation.height);
      laid.operations.push_back(std::move(operation));
      break;
    }
  }
  laid.height = std::max(laid.height, bottom);
}

Report::LaidBand Report::Lay(const ReportBand& band, int32_t default_width) const {
  LaidBand laid;
  const ReportFont font = Resolve(report_font_, band.own_font, band.font);
  const int32_t width = Or(band.at.width, default_width);
  for (const ReportControl& control : band.controls) LayControl(control, font, width, laid);
  // A set height is a minimum: a band of 40 whose controls reach 55 is 55 high.
  if (band.at.height != kReportDefault) laid.height = std::max(laid.height, band.at.height);
  return laid;
}

void Report::Place(const LaidBand& laid, int32_t x, int32_t y) {
  for (DrawOperation operation : laid.operations) {
    operation.x = Sum(operation.x, x);
    operation.y = Sum(operation.y, y);
    page_->operations.push_back(std::move(operation));
  }
}

// A band ending exactly on the area's bottom fits. At the top of the area any height does, which
// ends the loop in PlaceFlowing after a page change.
bool Report::Fits(int32_t height) const {
  // A band taller than the whole area still goes on a page of its own.
  return int64_t{next_y_} + height <= AreaBottom() || next_y_ == AreaY();
}

void Report::StartPage() {
  page_ = std::make_unique<PagePicture>();
  // The number is raised before the form and header are laid, because their page number controls
  // read page_number_.
  page_->number = ++page_number_;
  page_->width = definition_.page_width;
  page_->height = definition_.page_height;
  const ReportBand& form = definition_.form;
  Place(Lay(form, definition_.page_width), Or(form.at.x, 0), Or(form.at.y, 0));
  const ReportBand& header = definition_.page_header;
  Place(Lay(header, AreaWidth()), Or(header.at.x, AreaX()), Or(header.at.y, 0));
  // Form and header do not push the flow down; bands start at the area's top whatever those two
  // occupy.
  next_y_ = AreaY();
}

void Report::FinishPage() {
  const ReportBand& footer = definition_.page_footer;
  // The footer is laid when the page ends, so its variables show their values at that moment. It
  // must be placed before the page is stored.
  Place(Lay(footer, AreaWidth()), Or(footer.at.x, AreaX()), Or(footer.at.y, AreaBottom()));
  std::string name = PageStore::Instance().Add(*page_);
  names_.push_back(name);
  page_.reset();
  if (preview_list_ != nullptr) preview_list_->Append(name);
}

void Report::PlaceFlowing(LaidBand laid) {
  if (page_ == nullptr) StartPage();
  while (!Fits(laid.height)) {
    // A band with a text area keeps the lines that fit on this page and
    // carries the rest to the next; any other band moves whole.
    const int32_t room = Sum(AreaBottom(), -int64_t{next_y_});
    // The cut is the highest top among the operations that cross the bottom. With a room of 30 and
    // lines of 12 at 0, 12 and 24, the third ends at 36, so the cut is 24.
    int32_t cut = laid.height;
    if (laid.breakable) {
      for (const DrawOperation& operation : laid.operations)
        if (int64_t{operation.y} + std::max(0, operation.height) > room)
          cut = std::min(cut, operation.y);
    }
    const bool any_fits =
        std::any_of(laid.operations.begin(), laid.operations.end(),
                    [cut](const DrawOperation& operation) { return operation.y < cut; });
    // The band moves whole if it has no multi-line text, if nothing starts above the cut, or if
    // only its empty lower part crosses the bottom.
    if (!laid.breakable || !any_fits || cut >= laid.height) {
      FinishPage();
      StartPage();
      break;
    }
    LaidBand first;
    LaidBand rest;
    first.height = cut;
    rest.height = laid.height - cut;
    rest.breakable = true;
    for (DrawOperation& operation : laid.operations) {
      if (operation.y < cut) {
        first.operations.push_back(std::move(operation));
      } else {
        // The rest is shifted to start at 0 again: the line at 24 moves to 0, and the height left
        // is 36 - 24 = 12.
        operation.y -= cut;
        rest.operations.push_back(std::move(operation));
      }
    }
    Place(first, AreaX(), next_y_);
    FinishPage();
    StartPage();
    laid = std::move(rest);
  }
  const int32_t x = AreaX();
  Place(laid, x, next_y_);
  next_y_ = Sum(next_y_, laid.height);
}

// Copies the raw bytes, so any differing byte starts a new group. An unbound variable gives an
// empty copy each time and never causes a break.
std::vector<uint8_t> Report::Snapshot(const values::ValueDescriptor& variable) const {
  if (!Bound(variable)) return {};
  const auto* bytes = static_cast<const uint8_t*>(variable.address);
  return std::vector<uint8_t>(bytes, bytes + variable.size);
}

// Prints footers from the innermost level outwards, leaving the first `from` levels open. With 3
// breaks and from at 1, the footers at index 2 and then 1 are printed.
void Report::CloseGroups(size_t from) {
  for (size_t level = definition_.breaks.size(); level > from; --level) {
    const ReportBand& footer = definition_.breaks[level - 1].footer;
    PlaceFlowing(Lay(footer, AreaWidth()));
  }
}

bool Report::PrintBand(std::string_view name) {
  for (size_t detail = 0; detail < definition_.details.size(); ++detail)
    if (definition_.details[detail].name == name) return PrintBand(detail);
  return false;
}

bool Report::PrintBand(size_t detail) {
  if (!open_ || detail >= definition_.details.size()) return false;
  const std::vector<ReportBreak>& breaks = definition_.breaks;
  // Index of the outermost break whose value differs; it and all levels inside it restart, even
  // those with equal values. It stays 0 when no groups are open, so every header prints, and
  // equals the number of breaks when nothing changed.
  size_t changed = 0;
  if (groups_open_) {
    while (changed < breaks.size() && Snapshot(breaks[changed].variable) == group_values_[changed])
      ++changed;
    CloseGroups(changed);
  }
  // The new groups' headers stay on the page of their first detail band.
  std::vector<LaidBand> laid;
  int32_t together = 0;
  for (size_t level = changed; level < breaks.size(); ++level) {
    laid.push_back(Lay(breaks[level].header, AreaWidth()));
    together += laid.back().height;
  }
  laid.push_back(Lay(definition_.details[detail], AreaWidth()));
  together += laid.back().height;
  // More than one laid band means a header is about to open. Headers and detail are tested as one
  // height, so a header is not left alone at the foot of a page.
  if (page_ != nullptr && laid.size() > 1 && !Fits(together)) {
    FinishPage();
    StartPage();
  }
  for (LaidBand& band : laid) PlaceFlowing(std::move(band));
  group_values_.resize(breaks.size());
  for (size_t level = changed; level < breaks.size(); ++level)
    group_values_[level] = Snapshot(breaks[level].variable);
  groups_open_ = true;
  return true;
}

void Report::EndPage() {
  if (!open_) return;
  // Group footers may themselves start a new page, so they come before the page is finished. The
  // next PrintBand prints all headers again, and page numbers run on.
  if (groups_open_) CloseGroups(0);
  groups_open_ = false;
  if (page_ != nullptr) FinishPage();
}

std::vector<PagePointer> Report::Pages() const {
  std::vector<PagePointer> pages;
  for (const std::string& name : names_) pages.push_back(PageStore::Instance().Find(name));
  return pages;
}

PrintOutcome Report::Close() {
  PrintOutcome outcome;
  // A page not yet finished is dropped here; EndPage must run first for it to be printed.
  page_.reset();
  if (print_previewed_ && !names_.empty()) {
    if (ReportPrinter* printer = CurrentReportPrinter(); printer != nullptr)
      outcome = printer->PrintPages(PageSequence::OfStored(names_), definition_.label);
    else
      outcome.message = "No printer is available";
  }
  // Removal follows printing, because the printer's sequence is made from these stored names.
  for (const std::string& name : names_) PageStore::Instance().Remove(name);
  names_.clear();
  open_ = false;
  print_previewed_ = false;
  page_number_ = 0;
  groups_open_ = false;
  group_values_.clear();
  return outcome;
}

}  // namespace songloft::platform
