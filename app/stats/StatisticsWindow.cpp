// The statistics window (see StatisticsWindow.h).
#include "app/stats/StatisticsWindow.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/UsageCounts.h"
#include "app/stats/CatalogueStatistics.h"
#include "platform/Chart.h"
#include "platform/FileDialog.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

namespace songloft::app {
namespace {

using platform::ChartFigure;
using platform::ControlDefinition;
using platform::ControlKind;
using platform::PlacedControl;
using platform::Property;
namespace Event = platform::Event;
namespace field = statistics_window;

// Shows the catalogue's figures as charts on tabs, and saves or prints the chart chosen. Each
// refresh gathers the figures anew, turns them into a title and rows for each chart, and stores
// these in the window's controls. Saving and printing read them back from there, so they give what
// the window holds without reading the catalogue again. A chart's number, counted from 0, links
// its names, contents, tab and control, so these must all keep the same order. Both files stay in
// use around the whole event loop, because any refresh may read them.
constexpr const char* kCaption = "Catalogue Statistics";

// The tab's caption, and the file name offered when saving; without its extension the latter also
// names the print job.
struct ChartName {
  const char* tab;
  const char* picture;
};

// Rows follow the order in which Charts fills its contents. Changing one without the other would
// put a chart under the wrong tab and file name.
constexpr ChartName kChartNames[field::Charts] = {
    {"By Format", "STATISTICS_FORMAT.png"}, {"By Category", "STATISTICS_CATEGORY.png"},
    {"By Year", "STATISTICS_YEAR.png"},     {"Playing Time", "STATISTICS_PLAYING_TIME.png"},
    {"Price", "STATISTICS_PRICE.png"},      {"Artists", "STATISTICS_ARTISTS.png"},
};

// Plain digits without separators, which lets it serve for years too: 1998 stays "1998".
std::string Count(int64_t count) {
  return std::to_string(count);
}

// Each figure carries its name, the number to draw and the text to show for it. The tally's order
// is kept, as it is already the order of the chart.
std::vector<ChartFigure> CountFigures(const Tally<std::string>& tally) {
  std::vector<ChartFigure> figures;
  for (const auto& [name, count] : tally)
    figures.push_back({name, static_cast<double>(count), Count(count)});
  return figures;
}

struct ChartContents {
  std::string title;
  std::vector<ChartFigure> figures;
};

// Turns the gathered figures into one title and one list of figures a chart, at the fixed
// positions 0 to 5. An empty tally gives a chart with a title and no figures.
std::vector<ChartContents> Charts(const CatalogueStatistics& statistics) {
  std::vector<ChartContents> charts(field::Charts);
  charts[0] = {"Recordings by format", CountFigures(statistics.by_format)};
  charts[1] = {"Recordings by category", CountFigures(statistics.by_category)};
  ChartContents& years = charts[2];
  years.title = "Recordings by year of purchase";
  // The year 0 stands for recordings without a purchase date, so it is shown in words.
  for (const auto& [year, count] : statistics.by_year) {
    years.figures.push_back({year == kYearNotKnown ? std::string("not known") : Count(year),
                             static_cast<double>(count), Count(count)});
  }
  ChartContents& time = charts[3];
  time.title = "Playing time by format, in hours: " + PlayingTimeText(statistics.playing_seconds) +
               " in all";
  // The drawn value is in hours, the text in full: 5400 seconds are drawn as 1.5 and labelled
  // "1:30:00".
  for (const auto& [format, seconds] : statistics.seconds_by_format)
    time.figures.push_back({format, static_cast<double>(seconds) / 3600, PlayingTimeText(seconds)});
  ChartContents& price = charts[4];
  price.title = "Price by format: " + MoneyText(statistics.price_cents) + " in all, " +
                MoneyText(statistics.AverageCents()) + " on average";
  // Drawn in whole units of money and fractions of them: 123450 cents are drawn as 1234.5 and
  // labelled "1,234.50".
  for (const auto& [format, cents] : statistics.cents_by_format)
    price.figures.push_back({format, static_cast<double>(cents) / 100, MoneyText(cents)});
  charts[5] = {"Artists with most recordings", CountFigures(statistics.top_artists)};
  return charts;
}

// The average covers only recordings with a price, so their number is given beside it; it can be
// lower than the count at the start of the sentence.
std::string SummaryText(const CatalogueStatistics& statistics) {
  return Count(statistics.recordings) +
         (statistics.recordings == 1 ? " recording" : " recordings") + "; playing time " +
         PlayingTimeText(statistics.playing_seconds) + "; price " +
         MoneyText(statistics.price_cents) + " in all, " + MoneyText(statistics.AverageCents()) +
         " on average over the " + Count(statistics.priced) + " with a price";
}

// Handles the events of one open statistics window. It keeps no figures of its own, since the
// window's controls hold them, and only refers to the window, which must outlive it.
class StatisticsRun {
 public:
  explicit StatisticsRun(platform::Window& window) : window_(window) {}
  void Loop();

 private:
  bool Refresh();
  int ChosenChart() const;
  platform::ChartPicture Picture(int chart) const;
  void Save();
  void Print();

  platform::Window& window_;
};

// Runs until the window closes. Field 0 marks events of the window itself, which are dealt with
// first; what remains concerns a control, and only accepted buttons matter there.
void StatisticsRun::Loop() {
  while (window_.Accept()) {
    const int event = window_.Event();
    if (window_.Field() == 0) {
      // Gaining focus gathers the figures again, so changes made in other windows show up on
      // return. If the files cannot be read, the window closes after the message.
      if ((event == Event::OpenWindow || event == Event::GainFocus) && !Refresh())
        window_.Post(Event::CloseWindow);
      continue;
    }
    if (event != Event::Accepted) continue;
    switch (window_.Field()) {
      case field::Save:
        Save();
        break;
      case field::Print:
        Print();
        break;
      case field::Close:
        window_.Post(Event::CloseWindow);
        break;
      default:
        break;
    }
  }
}

// Gathers everything before it touches the window, so a failed read leaves the earlier figures in
// place. False tells Loop to close the window.
bool StatisticsRun::Refresh() {
  CatalogueStatistics statistics;
  std::string file;
  if (GatherStatistics(statistics, file) != 0) {
    ShowStandardMessage(message::kRecordRetrievalError, file);
    return false;
  }
  const std::vector<ChartContents> charts = Charts(statistics);
  // Fills all the charts, not just the one in front, so changing tabs needs no further reading.
  for (int chart = 0; chart < field::Charts; ++chart) {
    const ChartContents& contents = charts[static_cast<std::size_t>(chart)];
    window_.Set(field::FirstChart + chart, Property::Text, contents.title);
    window_.SetRows(field::FirstChart + chart, platform::ChartRows(contents.figures));
  }
  window_.Set(field::Summary, Property::Text, SummaryText(statistics));
  window_.Display();
  return true;
}

// The sheet counts its tabs from 1, the charts here count from 0: tab 3 gives chart 2. A value
// outside the tabs gives chart 0, which keeps the index into kChartNames within range.
int StatisticsRun::ChosenChart() const {
  const int tab =
      static_cast<int>(platform::AsInteger(window_.Get(field::Sheet, Property::Selected)));
  return tab >= 1 && tab <= field::Charts ? tab - 1 : 0;
}

// Rebuilds the chart from its control's title and rows, the reverse of what Refresh stored there.
platform::ChartPicture StatisticsRun::Picture(int chart) const {
  platform::ChartPicture picture;
  picture.title = platform::AsText(window_.Get(field::FirstChart + chart, Property::Text));
  picture.figures = platform::ChartFigures(window_.Rows(field::FirstChart + chart));
  return picture;
}

// Tells the person how it ended, except when they cancel the file dialog.
void StatisticsRun::Save() {
  const int chart = ChosenChart();
  platform::ChartOutput* output = platform::CurrentChartOutput();
  // Checked before the dialog, so nobody picks a file that could not be written anyway.
  if (output == nullptr) {
    platform::Message("Charts cannot be saved here", kCaption, platform::MessageIcon::Exclamation);
    return;
  }
  // The person chooses where, starting in their documents folder.
  platform::FileDialogRequest request;
  request.mode = platform::FileDialogMode::Save;
  request.caption = "Save the chart as PNG";
  request.start = platform::StartFolder::Documents;
  // Only a suggestion; the path used below is the one that comes back from the dialog.
  request.file_name = kChartNames[chart].picture;
  request.filters = {"PNG picture (*.png)"};
  const std::optional<platform::FileChoice> choice = platform::ChooseFile(std::move(request));
  if (!choice) return;
  const std::string& path = choice->path;
  // An empty string means success; any other text is the reason, which is passed on to the person.
  const std::string failure = output->SavePicture(Picture(chart), path);
  if (failure.empty()) {
    platform::Message("The chart was saved to " + path, kCaption,
                      platform::MessageIcon::Information);
  } else {
    platform::Message("The chart could not be saved: " + failure, kCaption,
                      platform::MessageIcon::Exclamation);
  }
}

void StatisticsRun::Print() {
  const int chart = ChosenChart();
  platform::ChartOutput* output = platform::CurrentChartOutput();
  if (output == nullptr) {
    platform::Message("No printer is available", kCaption, platform::MessageIcon::Exclamation);
    return;
  }
  std::string job = kChartNames[chart].picture;
  // Each chart prints to a file of its own where there is no printer.
  job = job.substr(0, job.find('.'));
  // Three endings are told apart: a failure shows the reason or a general sentence, output to a
  // file shows the message that came with it, and a print without an output file says nothing.
  const platform::PrintOutcome printed = output->Print(Picture(chart), job);
  if (!printed.printed) {
    platform::Message(printed.message.empty() ? "The chart could not be printed" : printed.message,
                      kCaption, platform::MessageIcon::Exclamation);
  } else if (!printed.output_file.empty()) {
    platform::Message(printed.message, kCaption, platform::MessageIcon::Information);
  }
}

}  // namespace

// The enumeration's values serve directly as row numbers, so they must follow the order of
// kChartNames.
const char* StatisticsPictureName(StatisticsChart chart) {
  return kChartNames[static_cast<int>(chart)].picture;
}

// The order in which controls are added must agree with the field constants used throughout: the
// sheet, the tabs, the charts, the summary line, then Save, Print and Close.
platform::WindowDefinition StatisticsWindowDefinition() {
  platform::WindowDefinition definition;
  definition.label = kStatisticsLabel;
  definition.caption = kCaption;
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Centred;
  definition.width = 440;
  definition.height = 262;
  definition.frame = platform::FrameKind::Resizable;
  definition.system_menu = true;
  definition.background = platform::Background::Grey;
  definition.font = {"MS Sans Serif", 8};

  definition.controls.push_back(PlacedControl(ControlKind::Sheet, 6, 4, 428, 218));
  // One tab for each row of names, all added before the first chart so that the tabs' field
  // numbers run on without a gap.
  for (const ChartName& name : kChartNames) {
    ControlDefinition tab = PlacedControl(ControlKind::Tab, 0, 0, platform::DefaultSize,
                                          platform::DefaultSize, name.tab);
    tab.parent = field::Sheet;
    definition.controls.push_back(tab);
  }
  // The charts share one place and size, but each belongs to its own tab, so the chosen tab
  // decides which is seen.
  for (int chart = 0; chart < field::Charts; ++chart) {
    ControlDefinition control = PlacedControl(ControlKind::Chart, 12, 22, 416, 194);
    control.parent = field::FirstTab + chart;
    definition.controls.push_back(control);
  }
  definition.controls.push_back(PlacedControl(ControlKind::Text, 8, 226, 424, 10));
  ControlDefinition save = PlacedControl(ControlKind::Button, 8, 242, 80, 14, "&Save as PNG");
  save.message = "Save the chart shown as a picture";
  ControlDefinition print = PlacedControl(ControlKind::Button, 96, 242, 80, 14, "&Print chart");
  print.message = "Print the chart shown";
  definition.controls.push_back(save);
  definition.controls.push_back(print);
  definition.controls.push_back(PlacedControl(ControlKind::Button, 372, 242, 60, 14, "Close"));
  return definition;
}

// Opens the window only if both files could be taken into use; otherwise it ends without showing
// it.
void ShowStatistics() {
  platform::ProcedureCall call;
  {
    // Declared in an inner block so that both files are released, tracks first, before the call is
    // finished below.
    FileUse recordings(CatalogueFileId::kRecordings);
    FileUse tracks(CatalogueFileId::kTracks);
    if (recordings.Used() && tracks.Used()) {
      platform::Window window(StatisticsWindowDefinition());
      window.Open();
      // Declared after the window it refers to, and so destroyed before it.
      StatisticsRun run(window);
      run.Loop();
      window.Close();
    }
  }
  call.Finish();
}

}  // namespace songloft::app
