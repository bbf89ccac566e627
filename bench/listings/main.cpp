// The listings of catalogues of growing size: the time to generate each (the
// listing procedure itself, driven as a person would with its timer fired
// back to back, from its start to the preview) and the time to print its
// pages to a PDF file with the Qt printer, with fonts measured and drawn as
// in the program.
//
//   listings [--sizes 1000,10000] [--dir DIR] [--keep]
#include <QApplication>
#include <QPrinter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/reports/ReportPreview.h"
#include "app/reports/ReportProcedures.h"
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

// Keeps the pages the listing sends to the printer.
class KeepingPrinter : public platform::ReportPrinter {
 public:
  // Reports success without printing anything, so the listing carries on as after a real print.
  // Each call replaces the pages kept before; the mutex lets it come from another thread than the
  // one calling Take.
  platform::PrintOutcome PrintPages(const std::vector<platform::PagePointer>& pages,
                                    const std::string&) override {
    std::lock_guard guard(mutex_);
    pages_ = pages;
    return {true, "", ""};
  }
  // Moves the pages out and leaves the printer empty, so that one size's pages cannot be counted
  // for the next.
  std::vector<platform::PagePointer> Take() {
    std::lock_guard guard(mutex_);
    return std::move(pages_);
  }

 private:
  std::mutex mutex_;
  std::vector<platform::PagePointer> pages_;
};

// Returns the driver's error code, 0 for success. It is cleared first, so that an older error is
// not reported for this operation.
int32_t Call(driver::FileControlBlock& block, int32_t code, driver::Arguments arguments = {}) {
  driver::ClearError();
  block.dispatch(code, block, arguments);
  return driver::LastError();
}

bool MakeCatalogue(int records) {
  app::RecordingsFile& file = app::Recordings();
  // The sizes share one folder, so the file of the size before is deleted first. On the first
  // round there may be none, which remove accepts without an error.
  std::filesystem::remove("RECORDINGS.PGF");
  if (Call(file.block, driver::op::kCreate) != 0 ||
      Call(file.block, driver::op::kOpen, {app::kSharedOpenMode}) != 0)
    return false;
  static const char* const kFormats[] = {"CD", "CASSETTE", "ALBUM", "REEL"};
  static const char* const kCategories[] = {"JAZZ", "CLASSICAL", "POP", "SOUL", "OPERA"};
  // Opens a bracket around all the adds, ended by the flush after the loop.
  Call(file.block, driver::op::kStream);
  for (int number = 1; number <= records; ++number) {
    const std::string n = std::to_string(number);
    app::RecordingsRecord& record = file.record;
    // Starts from a blank record, so that nothing carries over from the one before.
    record = app::RecordingsRecord{};
    record.reference_number = number;
    // The multiplication scatters the titles so that they are not in number order: 1 gives 7919, 2
    // gives 15838 and 13 gives 2947. The number at the end keeps each title unique.
    app::AssignText(record.title, "TITLE " + std::to_string((number * 7919) % 100000) + " " + n);
    app::AssignText(record.artist, "ARTIST " + std::to_string(number % 997));
    app::AssignText(record.label, "LABEL " + std::to_string(number % 13));
    app::AssignText(record.recording_number, "CAT-" + n);
    // The divisors here and for the category must equal the lengths of their arrays. As 4 and 5
    // share no factor, all 20 pairs of format and category occur; number 1 gets CASSETTE and
    // CLASSICAL.
    app::AssignText(record.format, kFormats[number % 4]);
    app::AssignText(record.category, kCategories[number % 5]);
    // Runs from 600 to 3599, well within 16 bits.
    record.length = static_cast<int16_t>(600 + number % 3000);
    app::AssignText(record.speed, "33");
    app::AssignText(record.tape_type, "FERRIC");
    app::AssignText(record.dolby, "B");
    app::AssignText(record.stereo, number % 2 == 0 ? "1" : "");
    app::AssignText(record.cd_recording_type, "DDD");
    // The first part stays within 1 to 12 and the second within 1 to 28, so the date exists in
    // every month: number 30 gives 7 and 3.
    record.purchase_date = values::Date(1 + number % 12, 1 + number % 28, 1995);
    values::AssignVariable({values::kTypePackedDecimal, 4, 2, record.price},
                           values::Value::FromText("12.99"));
    file.Notes() = "Notes of recording " + n + ", bought second hand, sleeve worn at one corner.";
    if (Call(file.block, driver::op::kAdd) != 0) return false;
  }
  Call(file.block, driver::op::kFlush);
  Call(file.block, driver::op::kClose);
  return true;
}

// Times are in seconds: generate runs from the start of the procedure to its preview, print covers
// only the making of the PDF.
struct Figures {
  size_t pages = 0;
  double generate = 0;
  double print = 0;
};

// Plays the person at the listing: starts it, fires its timer until the preview is up, chooses
// Print there to get the pages into the keeping printer, and then draws those pages to the PDF
// itself. The printer must be the one main installed, or Take has nothing to return.
Figures Measure(platform::TestDriver& person, KeepingPrinter& printer,
                const std::filesystem::path& pdf) {
  Figures figures;
  const Clock::time_point start = Clock::now();
  platform::StartProcedure(&app::PRINTREC_REFERENCE, 0);
  // Waits for the procedure to settle before looking for its window, which might otherwise not be
  // open yet.
  person.WaitUntilIdle();
  const platform::WindowId progress = person.FindWindow("PRINTREC:REFERENCE$PROGRESSWINDOW");
  // Fires the timer with no pause while the same window is open, so the figure holds work rather
  // than waiting. If no progress window is found, the loop is skipped.
  while (progress != 0 && person.FindWindow("PRINTREC:REFERENCE$PROGRESSWINDOW") == progress)
    person.FireTimer(progress);
  const platform::WindowId preview = person.FindWindow(app::kPreviewLabel);
  figures.generate = std::chrono::duration<double>(Clock::now() - start).count();
  person.ChooseMenuItem(preview, app::preview::Print);
  // The procedure is to be over before Take is called, so that its pages have reached the printer.
  platform::Runtime::Current().WaitUntilNoProcedures(600000);
  const std::vector<platform::PagePointer> pages = printer.Take();
  figures.pages = pages.size();

  // A new start time, so that choosing Print and closing down the procedure count in neither
  // figure; setting up the PDF printer does count.
  const Clock::time_point printing = Clock::now();
  QPrinter pdf_printer(QPrinter::HighResolution);
  pdf_printer.setOutputFormat(QPrinter::PdfFormat);
  pdf_printer.setOutputFileName(QString::fromStdString(pdf.string()));
  const platform::PrintOutcome outcome =
      ui::PrintPages(pdf_printer, pages, QStringLiteral("PRINTREC:REFERENCE$REPORT"));
  figures.print = std::chrono::duration<double>(Clock::now() - printing).count();
  // A failed print is reported but does not end the run, and the row for this size is still shown.
  if (!outcome.printed) std::fprintf(stderr, "listings: %s\n", outcome.message.c_str());
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when it is built. The final 0 keeps a
  // value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<int> sizes = {1000, 10000};
  std::filesystem::path dir;
  bool keep = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--sizes" && index + 1 < argc) {
      sizes.clear();
      std::string list = argv[++index];
      // Cuts the list at its commas: "1000,10000" gives 1000 from position 0, then 10000 from
      // position 5, where the end of the text serves as the comma. An empty or unreadable piece
      // becomes 0 and is turned down in the loop over the sizes.
      for (size_t at = 0; at < list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        sizes.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else if (argument == "--dir" && index + 1 < argc) {
      dir = argv[++index];
    } else if (argument == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: listings [--sizes 1000,10000] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  QApplication application(argc, argv);
  if (dir.empty()) dir = std::filesystem::current_path() / "listings-bench";
  std::filesystem::create_directories(dir);
  // MakeCatalogue names its file without a folder, so the current folder decides where it goes.
  std::filesystem::current_path(dir);
  storage::SetTransactionFilePath((dir / "pagefile.tcf").string());

  // A static inside the function is built when this line is reached, thus after the application
  // object that Qt's fonts need.
  static ui::QtReportMeasure measure;
  KeepingPrinter printer;
  platform::InstallReportServices(&measure, &printer);
  std::printf("%10s %8s %12s %12s %14s %10s\n", "recordings", "pages", "generate s", "print s",
              "ms per record", "print/gen");
  for (int size : sizes) {
    // Sizes below 1 are turned down before any work, which also keeps the division by size in the
    // row below from dividing by zero.
    if (size <= 0 || !MakeCatalogue(size)) {
      std::fprintf(stderr, "listings: cannot make a catalogue of %d\n", size);
      return 1;
    }
    platform::TestDriver person;
    const Figures figures =
        Measure(person, printer, dir / ("listing-" + std::to_string(size) + ".pdf"));
    // The time per record joins both steps: 2 s to generate and 1 s to print 1000 recordings give
    // 3.000 ms. The last column is 0 if generating took no measurable time.
    std::printf("%10d %8zu %12.3f %12.3f %14.3f %10.2f\n", size, figures.pages, figures.generate,
                figures.print, (figures.generate + figures.print) * 1000 / size,
                figures.generate > 0 ? figures.print / figures.generate : 0.0);
    std::fflush(stdout);
  }
  // Takes the pointers back before the local printer is destroyed.
  platform::InstallReportServices(nullptr, nullptr);
  if (!keep) {
    std::filesystem::current_path(dir.parent_path());
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be deleted leaves
    // the exit status at 0.
    std::filesystem::remove_all(dir, ignored);
  }
  return 0;
}
