// The listings of catalogues of growing size: the time to generate each (the
// listing procedure itself, driven as a person would with its timer fired
// back to back, from its start to the preview), the peak memory until its
// preview is open and the process's own memory then, the time to show a page
// in the preview (paged or jumped to and drawn as its picture controls draw
// it, the slowest of the first, second, middle and last page), and the time
// and peak memory of printing its pages to a PDF file with the Qt printer,
// with fonts measured and drawn as in the program.
//
//   listings [--sizes 1000,10000,100000] [--dir DIR] [--keep]
#include <QApplication>
#include <QPrinter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/reports/ReportPreview.h"
#include "app/reports/ReportProcedures.h"
#include "bench/support/Figures.h"
#include "bench/support/Memory.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/ReportServices.h"
#include "platform/Runtime.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"
#include "storage/PageFile.h"
#include "ui/qt/Printing.h"
#include "ui/qt/ReportRenderer.h"
#include "values/Dates.h"
#include "values/TypeCodes.h"
#include "values/Value.h"

namespace {

using namespace songloft;
using Clock = std::chrono::steady_clock;

// Prints the pages the listing sends to the printer into a PDF file, there
// and then on the procedure's thread, as the program's printer does.
class PdfPrinter : public platform::ReportPrinter {
 public:
  platform::PrintOutcome PrintPages(const platform::PageSequence& pages,
                                    const std::string& job_name) override {
    const Clock::time_point start = Clock::now();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    const platform::PrintOutcome outcome =
        ui::PrintPages(printer, pages, QString::fromStdString(job_name));
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    printed = pages.size();
    return outcome;
  }
  std::filesystem::path file;
  double seconds = 0;
  size_t printed = 0;
};

bool MakeCatalogue(int records) {
  app::RecordingsFile& file = app::Recordings();
  std::filesystem::remove("RECORDINGS.PGF");
  if (driver::Perform(file.block, driver::op::kCreate).error != 0 ||
      driver::Perform(file.block, driver::op::kOpen, {app::kSharedOpenMode}).error != 0)
    return false;
  static const char* const kFormats[] = {"CD", "CASSETTE", "ALBUM", "REEL"};
  static const char* const kCategories[] = {"JAZZ", "CLASSICAL", "POP", "SOUL", "OPERA"};
  driver::Perform(file.block, driver::op::kStream);
  for (int number = 1; number <= records; ++number) {
    const std::string n = std::to_string(number);
    app::RecordingsRecord& record = file.record;
    record = app::RecordingsRecord{};
    record.reference_number = number;
    app::AssignText(record.title, "TITLE " + std::to_string((number * 7919) % 100000) + " " + n);
    app::AssignText(record.artist, "ARTIST " + std::to_string(number % 997));
    app::AssignText(record.label, "LABEL " + std::to_string(number % 13));
    app::AssignText(record.recording_number, "CAT-" + n);
    app::AssignText(record.format, kFormats[number % 4]);
    app::AssignText(record.category, kCategories[number % 5]);
    record.length = static_cast<int16_t>(600 + number % 3000);
    app::AssignText(record.speed, "33");
    app::AssignText(record.tape_type, "FERRIC");
    app::AssignText(record.dolby, "B");
    app::AssignText(record.stereo, number % 2 == 0 ? "1" : "");
    app::AssignText(record.cd_recording_type, "DDD");
    record.purchase_date = values::Date(1 + number % 12, 1 + number % 28, 1995);
    values::AssignVariable({values::kTypePackedDecimal, 4, 2, record.price},
                           values::Value::FromText("12.99"));
    file.Notes() = "Notes of recording " + n + ", bought second hand, sleeve worn at one corner.";
    if (driver::Perform(file.block, driver::op::kAdd).error != 0) return false;
  }
  driver::Perform(file.block, driver::op::kFlush);
  driver::Perform(file.block, driver::op::kClose);
  return true;
}

struct Figures {
  size_t pages = 0;
  double generate = 0;
  long preview_peak_kib = -1;  // from the start of the listing until its preview is open
  long preview_own_kib = -1;   // the process's own memory while the preview is open
  double show_ms = 0;          // the slowest page shown: paged to, drawn fitted and zoomed
  double print = 0;
  long print_peak_kib = -1;
};

// What the preview's picture controls do with a page they are given.
void DrawShownPage(platform::TestDriver& person, platform::WindowId preview) {
  const platform::ControlState* picture = person.Read(preview).Control(app::preview::CentrePicture);
  const std::string name = picture != nullptr ? picture->Text() : std::string();
  if (ui::RenderStoredPageToFit(name, QSize(600, 776)).isNull() ||
      ui::RenderStoredPage(name, 100).isNull())
    std::fprintf(stderr, "listings: the preview shows no page (%s)\n", name.c_str());
}

double ShowMs(const std::function<void()>& page_to) {
  const Clock::time_point start = Clock::now();
  page_to();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Figures Measure(platform::TestDriver& person, PdfPrinter& printer) {
  Figures figures;
  bench::ResetPeakResident();
  const Clock::time_point start = Clock::now();
  platform::StartProcedure(&app::PrintRecordingsByReference, 0);
  person.WaitUntilIdle();
  const platform::WindowId progress = person.FindWindow("PRINTREC:REFERENCE$PROGRESSWINDOW");
  while (progress != 0 && person.FindWindow("PRINTREC:REFERENCE$PROGRESSWINDOW") == progress)
    person.FireTimer(progress);
  const platform::WindowId preview = person.FindWindow(app::kPreviewLabel);
  figures.generate = std::chrono::duration<double>(Clock::now() - start).count();

  // The first page, the next, one in the middle and the last.
  const int count = std::max(1, std::atoi(person.StatusText(preview, 4)
                                              .substr(person.StatusText(preview, 4).rfind(' ') + 1)
                                              .c_str()));
  std::vector<double> shown;
  shown.push_back(ShowMs([&] { DrawShownPage(person, preview); }));
  shown.push_back(ShowMs([&] {
    person.ChooseMenuItem(preview, app::preview::NextPage);
    DrawShownPage(person, preview);
  }));
  for (int page : {count / 2, count}) {
    shown.push_back(ShowMs([&] {
      person.ChooseMenuItem(preview, app::preview::Jump);
      const platform::WindowId jump = person.FindWindow(app::kJumpLabel);
      person.ChangeControl(jump, app::jump::Page, platform::Property::Value, int64_t{page});
      person.SendControlEvent(jump, app::jump::Page, platform::Event::Accepted);
      person.PressButton(jump, app::jump::Ok);
      DrawShownPage(person, preview);
    }));
  }
  figures.show_ms = *std::max_element(shown.begin(), shown.end());
  figures.preview_peak_kib = bench::StatusKib("VmHWM");
  figures.preview_own_kib = bench::StatusKib("RssAnon");

  bench::ResetPeakResident();
  person.AnswerMessageBoxes({1});  // where the PDF went
  person.ChooseMenuItem(preview, app::preview::Print);
  platform::Runtime::Current().WaitUntilNoProcedures(600000);
  figures.print_peak_kib = bench::StatusKib("VmHWM");
  figures.pages = printer.printed;
  figures.print = printer.seconds;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  bench::SizedOptions options;
  options.sizes = {1000, 10000, 100000};
  for (int index = 1; index < argc; ++index) {
    if (!bench::TakeSizedOption(argc, argv, &index, &options)) {
      std::fprintf(stderr, "usage: listings [--sizes 1000,10000,100000] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  std::filesystem::path dir = options.dir;
  const bool keep = options.keep;
  QApplication application(argc, argv);
  if (dir.empty()) dir = std::filesystem::current_path() / "listings-bench";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  storage::SetTransactionFilePath((dir / "pagefile.tcf").string());

  static ui::QtReportMeasure measure;
  PdfPrinter printer;
  platform::InstallReportServices(&measure, &printer);
  std::printf("%10s %8s %11s %13s %12s %12s %9s %11s\n", "recordings", "pages", "generate s",
              "preview MiB", "own MiB", "show page ms", "print s", "print MiB");
  for (int size : options.sizes) {
    if (size <= 0 || !MakeCatalogue(size)) {
      std::fprintf(stderr, "listings: cannot make a catalogue of %d\n", size);
      return 1;
    }
    platform::TestDriver person;
    printer.file = dir / ("listing-" + std::to_string(size) + ".pdf");
    const Figures figures = Measure(person, printer);
    std::printf("%10d %8zu %11.3f %13.1f %12.1f %12.2f %9.3f %11.1f\n", size, figures.pages,
                figures.generate, bench::Mib(figures.preview_peak_kib),
                bench::Mib(figures.preview_own_kib), figures.show_ms, figures.print,
                bench::Mib(figures.print_peak_kib));
    std::fflush(stdout);
  }
  platform::InstallReportServices(nullptr, nullptr);
  if (!keep) {
    std::filesystem::current_path(dir.parent_path());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  return 0;
}
