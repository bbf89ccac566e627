// The web pages' export procedure (see WebExportWindow.h).
#include "app/web/WebExportWindow.h"

#include <filesystem>
#include <system_error>

#include "app/exchange/CatalogueStore.h"
#include "app/web/WebPages.h"
#include "app/windows/ProgressWindow.h"
#include "platform/FileDialog.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "values/CountedText.h"
#include "values/Utf8.h"

namespace songloft::app {
namespace {

namespace fs = std::filesystem;
using platform::Property;

// Bounds the work done per timer event, so Cancel is handled between batches: 60 recordings take
// three ticks of 25, 25 and 10.
constexpr int kPagesPerTick = 25;

// True when every page was written and the folder put in place.
bool WritePages(const exchange::ExchangeCatalogue& catalogue, web::WebExport& pages,
                std::string& error) {
  // Runs the window's event loop and writes from its Timer events. It returns false both for a
  // cancel and for a failure; only a failure leaves a sentence in `error`, and the caller tells
  // the two apart by that.
  platform::Window progress(WebPagesProgressDefinition());
  progress.Open();
  progress.SetCaption(kWebPagesCaption);
  progress.Set(progress_window::Heading, Property::Text, std::string("Writing web pages"));
  progress.Set(progress_window::Line, Property::Text, WebPagesProgressText(0, catalogue.size()));
  size_t done = 0;
  bool finished = false;
  while (progress.Accept()) {
    switch (progress.Event()) {
      case platform::Event::Timer:
        // A tick that arrives after the close was posted must not write or finish again.
        if (finished || !error.empty()) break;
        for (int n = 0; n < kPagesPerTick && done < catalogue.size(); ++n, ++done) {
          // This leaves only the inner loop and skips its increment, so `done` still counts just
          // the recordings written.
          if (!pages.Write(catalogue[done], error)) break;
        }
        // An empty catalogue gets here on the first tick with 0 == 0 and either finishes or fails,
        // so the percentage below is never divided by zero.
        if (error.empty() && done == catalogue.size()) finished = pages.Finish(catalogue, error);
        if (finished || !error.empty()) {
          progress.Post(platform::Event::CloseWindow);
          break;
        }
        progress.Set(progress_window::Bar, Property::Value,
                     static_cast<std::int64_t>(done * 100 / catalogue.size()));
        progress.Set(progress_window::Line, Property::Text,
                     WebPagesProgressText(done, catalogue.size()));
        progress.Display();
        break;
      case platform::Event::Accepted:
        if (progress.Field() == progress_window::Cancel) {
          progress.Post(platform::Event::CloseWindow);
        }
        break;
      default:
        break;
    }
  }
  progress.Close();
  // Cancel and failure both end here, with the window already closed. After a successful Finish
  // there is no partial folder left to remove.
  if (!finished) pages.Abandon();
  return finished;
}

}  // namespace

platform::WindowDefinition WebPagesProgressDefinition() {
  return ProgressWindowDefinition(std::string(kWebPagesLabel) + "$PROGRESSWINDOW", false);
}

std::string WebPagesProgressText(size_t done, size_t total) {
  return std::to_string(done) + " of " + std::to_string(total) +
         (total == 1 ? " recording" : " recordings");
}

void ExportWebPages() {
  platform::ProcedureCall call;
  platform::FileDialogRequest request;
  request.mode = platform::FileDialogMode::Save;
  request.caption = kWebPagesCaption;
  request.start = platform::StartFolder::Documents;
  request.filters = {kWebPagesFilter};
  const std::optional<platform::FileChoice> choice = platform::ChooseFile(std::move(request));
  // When no folder was chosen, everything up to Finish is skipped and no message appears.
  if (choice) {
    exchange::ExchangeCatalogue catalogue;
    std::string error;
    web::WebExport pages;
    bool read = false;
    {
      platform::BusyCursor busy;
      // Begin runs only once the catalogue has been read, so a failed read makes no folder. The
      // block ends the busy cursor's life before the progress window opens.
      read = exchange::ReadCatalogue(catalogue, error) && pages.Begin(choice->path, error);
    }
    // Three outcomes: pages written, a failure with its sentence, or a cancel, which leaves
    // `error` empty and so shows nothing.
    if (read && WritePages(catalogue, pages, error)) {
      const size_t n = catalogue.size();
      platform::Message("Wrote the pages of " +
                            values::Counted(static_cast<int64_t>(n), "recording", "recordings") +
                            " to|" +
                            values::Utf8ToWindowsShown((pages.Target() / web::kIndexName).string()),
                        kWebPagesCaption, platform::MessageIcon::Information);
    } else if (!error.empty()) {
      platform::Message(values::Utf8ToWindowsShown(error) + "|No web pages were written.",
                        kWebPagesCaption, platform::MessageIcon::Exclamation);
    }
  }
  call.Finish();
}

}  // namespace songloft::app
