// The print preview and its jump window.
#include "app/reports/ReportPreview.h"

#include <algorithm>

#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"
#include "values/TypeCodes.h"

namespace songloft::app {

using platform::ControlDefinition;
using platform::ControlKind;
using platform::MenuDefinition;
using platform::Property;

namespace {

// Shows a finished page list in one window and reports whether the person chose to print.
// REPORTPREVIEW owns the window and runs a Preview over it; its loop turns menu choices and clicks
// into changes of the current page and mode, and Redisplay then brings pictures, status texts and
// the paging items in line with that state. The window holds the controls of every mode at once,
// and changing mode hides some and shows others. Handlers therefore change the state first and
// call Redisplay last.
constexpr const char* kZoomInText = "&Zoom In!";
constexpr const char* kZoomInMessage = "Zoom in on a page of this report";
constexpr const char* kZoomOutText = "&Zoom Out!";
constexpr const char* kZoomOutToFacing = "Zoom out to facing page mode";
constexpr const char* kZoomOutToSingle = "Zoom out to full page mode";
constexpr const char* kFacingText = "&Facing Pages!";
constexpr const char* kFacingMessage = "View the report two pages at a time";
constexpr const char* kSingleText = "&Single Pages!";
constexpr const char* kSingleMessage = "View the report one page at a time";

// Zoomed is entered from either of the other two modes, and zoomed_from_facing_ remembers which
// one to go back to.
enum class Mode { Single = 0, Zoomed = 1, Facing = 2 };

// The frame, picture and click region of one page position, scaled with
// the others shown to fit a resized window.
void AddPageSet(std::vector<ControlDefinition>& controls, int x) {
  // The order frame, picture, region must match the field numbers in the preview namespace, where
  // each set counts up in the same order.
  for (const ControlKind kind : {ControlKind::Box, ControlKind::Image, ControlKind::Region}) {
    controls.push_back(platform::PlacedControl(kind, x, 2, 136, 176));
    controls.back().stretch = platform::Stretch::Fit;
  }
}

// Field numbers of the three controls that ShowSet shows or hides together.
struct PageSet {
  int frame;
  int picture;
  int region;
};

constexpr PageSet kLeft{preview::LeftFrame, preview::LeftPicture, preview::LeftRegion};
constexpr PageSet kRight{preview::RightFrame, preview::RightPicture, preview::RightRegion};
constexpr PageSet kCentre{preview::CentreFrame, preview::CentrePicture, preview::CentreRegion};

// Keeps references to the page list and the window, so both must outlive it. It needs at least one
// page: page_ starts at 1 and JumpToPage clamps to the range 1 to count_.
class Preview {
 public:
  Preview(const platform::PageList& pages, platform::Window& window)
      : pages_(pages), window_(window), count_(static_cast<int32_t>(pages.Count())) {}

  void Run();
  // Has its final value once Run has returned; closing the window in any way other than Print
  // leaves it false.
  bool printed() const { return print_; }

 private:
  void Redisplay();
  void ShowSet(const PageSet& set, bool shown, int32_t page);
  void SetIfChanged(int field, Property property, const platform::PropertyValue& value);
  // Pages count from 1, and the number goes to Entry unchanged. Callers must keep it within 1 to
  // count_, which in facing mode page_ itself may exceed by one.
  std::string PageName(int32_t page) const { return pages_.Entry(static_cast<size_t>(page)); }
  void ToggleZoom();
  void ToggleFacing();
  void JumpToPage();

  const platform::PageList& pages_;
  platform::Window& window_;
  const int32_t count_;
  // Between 1 and count_ in single and zoomed mode. In facing mode it is the right-hand page, odd
  // after Redisplay, and may be count_ + 1 when the last page stands alone on the left.
  int32_t page_ = 1;    // p
  // Set to page_ - 1 by Redisplay; in facing mode this is the left-hand page, with 0 meaning that
  // the left side is empty.
  int32_t before_ = 0;  // q
  Mode mode_ = Mode::Single;
  // Set on zooming in and read on zooming out, so it has a meaning only while the mode is Zoomed.
  bool zoomed_from_facing_ = false;
  bool print_ = false;
};

// Redisplay states the full wanted condition every time; comparing first means that a page turn
// writes only the properties that really differ.
void Preview::SetIfChanged(int field, Property property, const platform::PropertyValue& value) {
  if (window_.Get(field, property) != value) window_.Set(field, property, value);
}

// The page number is used only when the set is shown, so callers may pass 0 or a number past the
// end for a hidden one.
void Preview::ShowSet(const PageSet& set, bool shown, int32_t page) {
  SetIfChanged(set.frame, Property::Hidden, std::int64_t{!shown});
  SetIfChanged(set.picture, Property::Hidden, std::int64_t{!shown});
  SetIfChanged(set.region, Property::Enabled, std::int64_t{shown});
  // Hidden too, so that the pages shown alone are fitted to the window.
  SetIfChanged(set.region, Property::Hidden, std::int64_t{!shown});
  if (shown) SetIfChanged(set.picture, Property::Text, PageName(page));
}

// Every change of page or mode ends here. It also corrects page_ for facing mode, so handlers may
// leave an even number behind: in a five-page report, page 4 becomes 5 and pages 4 and 5 are
// shown.
void Preview::Redisplay() {
  const std::string of = " of " + std::to_string(count_);
  if (mode_ == Mode::Facing && page_ % 2 == 0) ++page_;
  // Must follow the rounding above, or the left side would show the wrong page.
  before_ = page_ - 1;
  switch (mode_) {
    case Mode::Single:
      ShowSet(kLeft, false, 0);
      ShowSet(kRight, false, 0);
      SetIfChanged(preview::ZoomPicture, Property::Hidden, std::int64_t{1});
      ShowSet(kCentre, true, page_);
      window_.SetStatusText(2, "");
      window_.SetStatusText(3, "Single Page");
      window_.SetStatusText(4, "Page " + std::to_string(page_) + of);
      break;
    case Mode::Zoomed:
      ShowSet(kLeft, false, 0);
      ShowSet(kRight, false, 0);
      ShowSet(kCentre, false, 0);
      SetIfChanged(preview::ZoomPicture, Property::Hidden, std::int64_t{0});
      SetIfChanged(preview::ZoomPicture, Property::Text, PageName(page_));
      window_.SetStatusText(2, "ZOOM");
      window_.SetStatusText(3, "Single Page");
      window_.SetStatusText(4, "Page " + std::to_string(page_) + of);
      break;
    case Mode::Facing: {
      SetIfChanged(preview::ZoomPicture, Property::Hidden, std::int64_t{1});
      ShowSet(kCentre, false, 0);
      // Page 1 stands alone on the right, with before_ at 0. With four pages the last view has
      // page_ 5 and before_ 4: the right side is hidden and the status reads "Page 4 of 4".
      ShowSet(kLeft, before_ != 0, before_);
      ShowSet(kRight, before_ != count_, page_);
      std::string shown;
      if (before_ == 0)
        shown = "Page " + std::to_string(page_) + of;
      else if (page_ <= count_)
        shown = "Pages " + std::to_string(before_) + " and " + std::to_string(page_) + of;
      else
        shown = "Page " + std::to_string(before_) + of;
      window_.SetStatusText(2, "");
      window_.SetStatusText(3, "Facing Pages");
      window_.SetStatusText(4, shown);
      break;
    }
  }
  SetIfChanged(preview::PreviousPage, Property::Enabled, std::int64_t{page_ != 1});
  // The next-page handler has no upper limit of its own and relies on this: from page 3 of 4 in
  // facing mode it steps to 5, and there the item is disabled.
  SetIfChanged(preview::NextPage, Property::Enabled, std::int64_t{page_ < count_});
}

void Preview::ToggleZoom() {
  if (mode_ == Mode::Zoomed) {
    window_.Enable(preview::FacingPages, true);
    window_.Set(preview::Zoom, Property::Text, std::string(kZoomInText));
    window_.Set(preview::Zoom, Property::Message, std::string(kZoomInMessage));
    // If paging while zoomed ended on an even page, the Redisplay below rounds it up again for
    // facing mode, and that page then appears on the left.
    mode_ = zoomed_from_facing_ ? Mode::Facing : Mode::Single;
  } else {
    // Facing Pages stays disabled while zoomed, as ToggleFacing has no branch for that mode.
    window_.Enable(preview::FacingPages, false);
    zoomed_from_facing_ = mode_ == Mode::Facing;
    // The lone last page of facing pages stands on the left: zoom on it,
    // not on the page after it.
    if (page_ > count_) page_ = before_;
    mode_ = Mode::Zoomed;
    window_.Set(preview::Zoom, Property::Text, std::string(kZoomOutText));
    window_.Set(preview::Zoom, Property::Message,
                std::string(zoomed_from_facing_ ? kZoomOutToFacing : kZoomOutToSingle));
  }
  Redisplay();
}

void Preview::ToggleFacing() {
  if (mode_ == Mode::Facing) {
    // Single mode needs a page that exists: with four pages, 5 goes back to 4. When both sides are
    // filled, the right-hand page is the one kept.
    if (page_ > count_) page_ = before_;
    mode_ = Mode::Single;
    window_.Set(preview::FacingPages, Property::Text, std::string(kFacingText));
    window_.Set(preview::FacingPages, Property::Message, std::string(kFacingMessage));
  } else if (mode_ == Mode::Single) {
    if (page_ % 2 == 0) ++page_;
    mode_ = Mode::Facing;
    window_.Set(preview::FacingPages, Property::Text, std::string(kSingleText));
    window_.Set(preview::FacingPages, Property::Message, std::string(kSingleMessage));
  }
  Redisplay();
}

void Preview::JumpToPage() {
  // Starts from a page that exists, even when page_ is one past the end. It is declared outside
  // the block because the window is bound to its address and must be gone before it is.
  int32_t jump_page = page_ > count_ ? before_ : page_;
  {
    platform::Window jump(JumpWindowDefinition());
    jump.Bind(jump::Page, {values::kTypeLong, values::kLongWidth, 0, &jump_page});
    jump.Open();
    // The definition carries a fixed upper limit of 100; the real page count is known only here.
    jump.Set(jump::Page, Property::RangeHigh, std::int64_t{count_});
    jump.Display();
    jump.Select(jump::Page);
    bool chosen = false;
    while (jump.Accept()) {
      if (jump.Event() != platform::Event::Accepted) continue;
      if (jump.Field() == jump::Ok) {
        chosen = true;
        jump.Post(platform::Event::CloseWindow);
      } else if (jump.Field() == jump::Cancel) {
        jump.Post(platform::Event::CloseWindow);
      }
    }
    jump.Close();
    // The spin control writes into jump_page even if the person then cancels, so page_ takes it
    // only after OK. The clamp holds whatever was typed within the report.
    if (chosen) page_ = std::clamp<int32_t>(jump_page, 1, count_);
  }
  Redisplay();
}

void Preview::Run() {
  window_.Open();
  if (count_ == 1) window_.Enable(preview::FacingPages, false);
  Redisplay();
  while (window_.Accept()) {
    // Menu items and controls arrive through the same Field call; their numbers cannot clash,
    // because menu items are negative and controls positive.
    if (window_.Event() != platform::Event::Accepted) continue;
    switch (window_.Field()) {
      case preview::Cancel:
        window_.Post(platform::Event::CloseWindow);
        break;
      case preview::Print:
        print_ = true;
        window_.Post(platform::Event::CloseWindow);
        break;
      case preview::Zoom:
        ToggleZoom();
        break;
      case preview::PreviousPage:
        // Facing mode moves by a pair so that page_ stays odd, as from 5 to 3; the limit below
        // keeps it from falling under page 1.
        page_ -= mode_ == Mode::Facing ? 2 : 1;
        page_ = std::max<int32_t>(page_, 1);
        Redisplay();
        break;
      case preview::NextPage:
        page_ += mode_ == Mode::Facing ? 2 : 1;
        Redisplay();
        break;
      case preview::Jump:
        JumpToPage();
        break;
      case preview::FacingPages:
        ToggleFacing();
        break;
      case preview::LeftRegion:
        // ToggleZoom enlarges page_, which is the right-hand page, so a click on the left must
        // first move it to before_. The other two regions already show page_.
        page_ = before_;
        ToggleZoom();
        break;
      case preview::RightRegion:
      case preview::CentreRegion:
        ToggleZoom();
        break;
      default:
        break;
    }
  }
  window_.Close();
}

}  // namespace

platform::WindowDefinition PreviewWindowDefinition() {
  platform::WindowDefinition definition;
  definition.label = kPreviewLabel;
  definition.caption = "Print Preview";
  definition.placement = platform::Placement::Centred;
  definition.width = 300;
  definition.height = 180;
  definition.frame = platform::FrameKind::Resizable;
  definition.system_menu = true;
  definition.maximise_box = true;
  definition.background = platform::Background::Grey;
  // Redisplay writes sections 2, 3 and 4 by number; adding or reordering sections means changing
  // those calls too.
  definition.status_sections = {200, 25, 50, -1};
  MenuDefinition previous = MenuDefinition::Item(preview::PreviousPage, "&Previous Page!",
                                                 "View the previous page(s) of this report");
  previous.key = platform::VirtualKey::PageUp;
  MenuDefinition next = MenuDefinition::Item(preview::NextPage, "&Next Page!",
                                             "View the next page(s) of this report");
  next.key = platform::VirtualKey::PageDown;
  // Ctrl+P prints and Ctrl+W closes, as in every desktop program.
  MenuDefinition cancel =
      MenuDefinition::Item(preview::Cancel, "&Cancel!", "Cancel the printing of this report");
  cancel.key = platform::DesktopKey::Close;
  MenuDefinition print = MenuDefinition::Item(preview::Print, "&Print!", "Print this report");
  print.key = platform::DesktopKey::Print;
  // The items are copied, so their keys are set beforehand. Zoom and Facing Pages start with their
  // single-page texts, which must agree with the initial mode_ in Preview.
  definition.menus = {
      cancel,
      print,
      MenuDefinition::Item(preview::Zoom, kZoomInText, kZoomInMessage),
      previous,
      next,
      MenuDefinition::Item(preview::Jump, "&Jump!", "Jump to a selected page of the report"),
      MenuDefinition::Item(preview::FacingPages, kFacingText, kFacingMessage),
  };
  // Left, right, centre, then the zoomed picture: this order matches field numbers 1 to 10 in the
  // preview namespace. The centre set overlaps the other two (84 to 220 against 9 to 145 and 155
  // to 291), so it is never shown together with them.
  AddPageSet(definition.controls, 9);
  AddPageSet(definition.controls, 155);
  AddPageSet(definition.controls, 84);
  ControlDefinition zoomed = platform::PlacedControl(ControlKind::Image, 0, 0, 300, 180);
  zoomed.horizontal_scroll = true;
  zoomed.vertical_scroll = true;
  zoomed.stretch = platform::Stretch::Grow;
  definition.controls.push_back(zoomed);
  return definition;
}

platform::WindowDefinition JumpWindowDefinition() {
  platform::WindowDefinition definition;
  definition.label = kJumpLabel;
  definition.caption = "Jump to a Report Page";
  definition.placement = platform::Placement::Centred;
  definition.width = 150;
  definition.height = 18;
  definition.frame = platform::FrameKind::Dialog;
  definition.font = {"MS Sans Serif", 8};
  definition.background = platform::Background::Grey;
  definition.status_sections = {-1};
  ControlDefinition prompt = platform::PlacedControl(ControlKind::Prompt, 4, 4,
                                                     platform::DefaultSize, platform::DefaultSize);
  prompt.text = "Page:";
  ControlDefinition spin = platform::PlacedControl(ControlKind::Spin, 27, 4, 32, 10);
  spin.format = "n5";
  spin.range_low = 1;
  spin.range_high = 100;
  spin.step = 1;
  spin.message = "Select a page of the report";
  ControlDefinition ok = platform::PlacedControl(ControlKind::Button, 74, 4, 32, 10);
  ok.text = "OK";
  ok.is_default = true;
  ok.message = "Jump to the selected page";
  ControlDefinition cancel = platform::PlacedControl(ControlKind::Button, 111, 4, 32, 10);
  cancel.text = "Cancel";
  cancel.message = "Cancel this selection";
  // The order matches the field numbers in the jump namespace, 1 for the prompt to 4 for Cancel.
  definition.controls = {prompt, spin, ok, cancel};
  return definition;
}

void REPORTPREVIEW(const platform::PageList& pages) {
  platform::ProcedureCall call;
  call.response = platform::Response::Cancelled;
  // Cancelled is set before the first return, so an empty list counts as a refusal to print and
  // opens no window.
  platform::SetGlobalResponse(platform::Response::Cancelled);
  if (pages.Count() == 0) {
    call.Finish();
    return;
  }
  bool print = false;
  {
    platform::Window window(PreviewWindowDefinition());
    Preview preview(pages, window);
    preview.Run();
    // Copied out because the Preview and its window end with this block, before the call is
    // finished.
    print = preview.printed();
  }
  call.response = print ? platform::Response::Completed : platform::Response::Cancelled;
  call.Finish();
}

}  // namespace songloft::app
