// The welcome window and the loading of the README text behind it.
#include "app/shell/Splash.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/catalogue/StandardMessages.h"
#include "app/shell/StartUp.h"
#include "driver/FileControlBlock.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"
#include "text/AsciiDriver.h"
#include "values/PictureFormat.h"

namespace songloft::app {

namespace {

// The text file: one unnamed 255-character string a record.
struct ReadmeFile {
  // The block keeps a pointer into this buffer, so the vector must not be resized. A copied
  // ReadmeFile would still have its block pointing at the first one's buffer, which is why the
  // object is passed by reference.
  std::vector<std::uint8_t> record = std::vector<std::uint8_t>(kReadmeLineSize, ' ');
  driver::FileControlBlock block;

  // Sets up the block by hand and opens nothing; the caller does that through Call and must also
  // close the file.
  explicit ReadmeFile(const std::string& name) {
    text::RegisterAsciiDriver();
    block.dispatch = &text::AsciiDispatch;
    block.name = name;
    // The file keeps CR LF, but anyone editing it on Linux saves LF alone.
    block.option = "/LINEFEED=ON";
    block.record = record.data();
    block.record_length = kReadmeLineSize;
    // The driver gets the record's layout as a flat list: a group entry that says it has one
    // member, followed by that member. Both span the same 255 bytes.
    driver::FieldEntry group;
    group.type = driver::field_type::kGroup;
    group.element_size = kReadmeLineSize;
    group.member_count = 1;
    driver::FieldEntry line;
    line.type = driver::field_type::kString;
    line.element_size = kReadmeLineSize;
    line.string_length = kReadmeLineSize;
    block.fields = {group, line};
  }
  // The driver reports through the outcome: ok() tells success, and value carries a number such as
  // the size asked for with kBytes.
  driver::Outcome Call(std::int32_t code, driver::Arguments arguments = {}) {
    return driver::Perform(block, code, arguments);
  }
  // Takes the whole buffer whatever the length of the line read, so the text has 255 characters
  // every time.
  std::string Line() const { return std::string(record.begin(), record.end()); }
};

platform::ListRow LineRow(std::string line) {
  platform::ListRow row;
  row.cells.push_back(std::move(line));
  return row;
}

// The picture has room for three digits, enough for 100, the highest percentage ReadWithProgress
// passes.
std::string ProgressText(int percentage) {
  return values::Format(values::Value::FromInteger(percentage), "N3") + "% Completed";
}

// What the welcome window holds between events. loadedName is the path last tried, whether or not
// it could be read; Refresh compares it with the path wanted to decide on a load.
struct SplashState {
  std::string path;
  std::string loadedName;
  std::vector<platform::ListRow> lines;
};

// Loads the file in slices, one for each timer event, so that the progress window can redraw and
// take a Cancel in between. Expects the file open and leaves it open for LoadFile to close.
void ReadWithProgress(ReadmeFile& file, std::int64_t file_size, SplashState& state,
                      platform::Window& welcome) {
  platform::Window progress(ProgressDefinition());
  std::int64_t bytes_read = 0;
  int percentage = 0;
  int shown_percentage = 0;
  // 0 while reading, 1 once a read has failed, 2 once the window has been asked to close.
  int done = 0;
  progress.Open();
  progress.SetCaption("Reading File");
  progress.Set(progress::Line, platform::Property::Text, std::string("0% Completed"));
  progress.Set(progress::Heading, platform::Property::Text, std::string());
  while (progress.Accept()) {
    switch (progress.Event()) {
      case platform::Event::OpenWindow:
        // Starts the sequence from which the kNext calls below read.
        file.Call(driver::op::kSetFile);
        break;
      case platform::Event::Timer: {
        std::int64_t bytes_this_tick = 0;
        const std::size_t before = state.lines.size();
        // The limit is tested before a line is read, so a slice may run past it: at 19,990 bytes
        // one more line is still taken.
        while (bytes_this_tick < kBytesPerTick && done == 0) {
          // Any failed read ends the loading, the normal end of the file included.
          if (!file.Call(driver::op::kNext).ok()) {
            done = 1;
            break;
          }
          // After a kNext, kBytes gives the size of the record just read; LoadFile asks the same
          // right after opening to get the size of the file.
          const std::int64_t line_bytes = file.Call(driver::op::kBytes).value;
          bytes_this_tick += line_bytes;
          bytes_read += line_bytes;
          state.lines.push_back(LineRow(file.Line()));
        }
        // The list is handed over whole, once a slice and not once a line, and not at all when the
        // slice added nothing.
        if (state.lines.size() != before) welcome.SetRows(welcome::List, state.lines);
        // With 20,100 of 80,000 bytes read the result is 25, as the division drops the fraction.
        // The cap keeps it at 100 if the lines' sizes add up to more than the file's.
        if (percentage < 100) {
          percentage =
              file_size > 0
                  ? static_cast<int>(std::min<std::int64_t>(bytes_read * 100 / file_size, 100))
                  : 100;
          // Redraws only when the whole percentage has moved, so small steps in a large file cost
          // no drawing.
          if (percentage != shown_percentage) {
            shown_percentage = percentage;
            progress.Set(progress::Bar, platform::Property::Value, std::int64_t{shown_percentage});
            progress.Set(progress::Line, platform::Property::Text, ProgressText(percentage));
            progress.Display(progress::Bar);
            progress.Display(progress::Line);
          }
        }
        if (done == 1) {
          // Moving on to 2 keeps a further timer event from posting a second close.
          done = 2;
          progress.Post(platform::Event::CloseWindow);
        }
        break;
      }
      case platform::Event::Accepted:
        // Cancelling takes effect only after the question is answered with OK. The lines read so
        // far stay in the list.
        if (progress.Field() == progress::Cancel &&
            ShowStandardMessage(message::kCancelRequest, kReadmeName) == platform::Button::Ok) {
          progress.Post(platform::Event::CloseWindow);
        }
        break;
      default:
        break;
    }
  }
  progress.Close();
}

// Empties the list first, so no lines of an earlier file remain when this one cannot be shown. The
// list ends up disabled for a blank path, a failed open or an empty file; the last two also show a
// message.
void LoadFile(SplashState& state, platform::Window& welcome) {
  state.lines.clear();
  welcome.SetRows(welcome::List, {});
  // True for an empty path as well as for one made of spaces only.
  if (state.path.find_first_not_of(' ') == std::string::npos) {
    welcome.Enable(welcome::List, false);
    return;
  }
  welcome.Enable(welcome::List, true);
  ReadmeFile file(state.path);
  if (!file.Call(driver::op::kOpen, {kReadOnlyDenyAll}).ok()) {
    welcome.Enable(welcome::List, false);
    ShowStandardMessage(message::kFileLoadError, kReadmeName);
    return;
  }
  const std::int64_t file_size = file.Call(driver::op::kBytes).value;
  // The file is already open here, so this early return has to close it itself. It also keeps a
  // size of 0 away from the percentage.
  if (file_size == 0) {
    file.Call(driver::op::kClose);
    welcome.Enable(welcome::List, false);
    ShowStandardMessage(message::kFileEmpty, kReadmeName);
    return;
  }
  ReadWithProgress(file, file_size, state, welcome);
  file.Call(driver::op::kClose);
}

// Runs at opening and at each gain of focus, but loads only when the path differs from the last
// one tried.
void Refresh(SplashState& state, platform::Window& welcome, const std::string& readme_path) {
  if (welcome.InAcceptAll()) return;
  if (readme_path != state.loadedName) {
    state.path = readme_path;
    LoadFile(state, welcome);
    // Set even after a failed load; otherwise the error message would come back each time the
    // window gains focus.
    state.loadedName = readme_path;
  }
  welcome.Display();
}

}  // namespace

// The controls' order gives their field numbers: the list comes first as welcome::List (1), the
// button second as welcome::Continue (2). A control put before them would shift both.
platform::WindowDefinition WelcomeDefinition() {
  using platform::ControlDefinition;
  using platform::ControlKind;
  platform::WindowDefinition definition;
  definition.label = kWelcomeLabel;
  definition.caption = "WELCOME";
  definition.kind = platform::WindowKind::TopLevel;
  definition.placement = platform::Placement::Centred;
  definition.width = 260;
  definition.height = 147;
  definition.system_menu = true;
  definition.maximise_box = true;
  definition.background = platform::Background::Grey;
  ControlDefinition list;
  list.kind = ControlKind::List;
  list.x = 8;
  list.y = 42;
  list.width = 244;
  list.height = 72;
  list.horizontal_scroll = true;
  list.vertical_scroll = true;
  list.font = {"FixedSys", 9};
  ControlDefinition button;
  button.kind = ControlKind::Button;
  button.x = 107;
  button.y = 127;
  button.text = "CONTINUE";
  definition.controls = {list, button};
  return definition;
}

platform::WindowDefinition ProgressDefinition() {
  return ProgressWindowDefinition(kProgressLabel, true);
}

// If the program's path is empty, the result is the bare file name, which is looked up in the
// current directory.
std::string ReadmePathBesideProgram() {
  const std::filesystem::path program = ProgramPath();
  return (program.parent_path() / kReadmeName).string();
}

// Returns only when the window has closed, which holds up the caller for as long as the person
// reads.
void RunSplash(const std::string& readme_path) {
  SplashState state;
  platform::Window welcome(WelcomeDefinition());
  platform::ProcedureCall call;
  bool first_open_handled = false;
  welcome.Open();
  while (welcome.Accept()) {
    switch (welcome.Event()) {
      case platform::Event::OpenWindow:
        // The first opening event loads the text; later ones only select the list again.
        if (!first_open_handled) {
          first_open_handled = true;
          Refresh(state, welcome, readme_path);
        }
        welcome.Select(welcome::List);
        break;
      case platform::Event::GainFocus:
        Refresh(state, welcome, readme_path);
        break;
      case platform::Event::Accepted:
        // Posts a close instead of leaving the loop, so the window ends through its own event
        // handling.
        if (welcome.Field() == welcome::Continue) welcome.Post(platform::Event::CloseWindow);
        break;
      default:
        break;
    }
  }
  welcome.Close();
  call.Finish();
}

void ShowSplash() {
  RunSplash(ReadmePathBesideProgram());
}

}  // namespace songloft::app
