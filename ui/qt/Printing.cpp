// Printing report pages.
#include "ui/qt/Printing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QThread>

#include "platform/FileDialog.h"
#include "platform/ReportDefinition.h"
#include "platform/Runtime.h"
#include "ui/qt/ChartWidget.h"
#include "ui/qt/Cp1252.h"
#include "ui/qt/QtView.h"
#include "ui/qt/ReportRenderer.h"

namespace songloft::ui {

// Prints report pages through a QPrinter and decides which file they go to when no real printer is
// there. QtReportPrinter::PrintPages, usable from a procedure thread, first asks ChoosePrintTarget
// for a file, then hands the current printer to the free PrintPages on the GUI thread. The printer
// is shared by the whole process, so its full-page mode and its file name are put back after a
// job. A filled message with printed still false is how failure is told; a PDF job fills the
// message on success too.
platform::PrintOutcome PrintPages(QPrinter& printer, const platform::PageSequence& pages,
                                  const QString& job_name) {
  platform::PrintOutcome outcome;
  if (pages.empty()) {
    outcome.message = "The report has no pages to print";
    return outcome;
  }
  const bool was_full_page = printer.fullPage();
  printer.setFullPage(true);  // page pictures are placed from the paper's corner
  printer.setDocName(job_name);
  QPainter painter;
  // A printer that does not start gets its page mode back at once, as the restoring line after the
  // loop is not reached.
  if (!painter.begin(&printer)) {
    printer.setFullPage(was_full_page);
    outcome.message = "The printer could not be started";
    return outcome;
  }
  const double dots_per_inch = printer.resolution();
  bool first = true;
  for (size_t index = 0; index < pages.size(); ++index) {
    const platform::PagePointer page = pages[index];  // one page held at a time
    if (page == nullptr) continue;
    // A new sheet is asked for before each page but the first, so no blank sheet follows the last.
    // A null page is skipped before this and takes no sheet.
    if (!first && !printer.newPage()) {
      outcome.message = "The printer failed while printing the report";
      break;
    }
    first = false;
    painter.save();
    // Page coordinates count kThousandthsPerInch to the inch. After this scaling one inch of them
    // covers dots_per_inch dots, whatever the printer's resolution.
    painter.scale(dots_per_inch / platform::kThousandthsPerInch,
                  dots_per_inch / platform::kThousandthsPerInch);
    PaintPage(painter, *page, dots_per_inch);
    painter.restore();
  }
  // Reached after a failed newPage too, as the loop breaks rather than returns. The message set
  // there is kept in preference to the general one below.
  const bool ended = painter.end();
  printer.setFullPage(was_full_page);
  if (!ended && outcome.message.empty()) outcome.message = "The printer failed while printing";
  outcome.printed = outcome.message.empty();
  if (outcome.printed && printer.outputFormat() == QPrinter::PdfFormat) {
    const QString file = QFileInfo(printer.outputFileName()).absoluteFilePath();
    outcome.output_file = ToWindowsText(file);
    outcome.message = "The report was written to " + outcome.output_file;
  }
  return outcome;
}

QString ReportPdfFile(const std::string& job_name) {
  // Without a '$' find gives npos and the whole name is kept. "A:B$C" is cut to "A:B", and the
  // loop below makes it "A_B".
  std::string base = job_name.substr(0, job_name.find('$'));
  for (char& c : base) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain) c = '_';
  }
  if (base.empty()) base = "report";
  return QDir::current().absoluteFilePath(QString::fromStdString(base) + QStringLiteral(".pdf"));
}

std::optional<QString> ChooseFallbackFile(const std::string& job_name) {
  const QString file = ReportPdfFile(job_name);
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() == application->thread() ||
      platform::Runtime::Current().InstalledView() == nullptr) {
    return file;
  }
  platform::FileDialogRequest request;
  request.mode = platform::FileDialogMode::Save;
  request.caption = "Print to a PDF file";
  request.start = platform::StartFolder::Documents;
  request.file_name = QFileInfo(file).fileName().toStdString();
  request.filters = {"PDF document (*.pdf)"};
  const std::optional<platform::FileChoice> choice = platform::ChooseFile(std::move(request));
  if (!choice) return std::nullopt;
  return QString::fromStdString(choice->path);
}

bool ChoosePrintTarget(const std::string& job_name, const std::string& what,
                       std::optional<QString>& file, platform::PrintOutcome& outcome) {
  bool fallback = false;
  if (!OnGuiThread([&] { fallback = QtView::PrintsToFallbackFile(); })) {
    outcome.message = "No printer is available";
    return false;
  }
  if (!fallback) return true;
  file = ChooseFallbackFile(job_name);
  if (!file) outcome.message = "The " + what + " was not printed: no file was chosen for it";
  return file.has_value();
}

platform::PrintOutcome QtReportPrinter::PrintPages(const platform::PageSequence& pages,
                                                   const std::string& job_name) {
  platform::PrintOutcome outcome;
  std::optional<QString> file;
  if (!ChoosePrintTarget(job_name, "report", file, outcome)) return outcome;
  // The work captures locals by reference, which holds because OnGuiThread returns only after the
  // work has run.
  OnGuiThread([&] {
    QPrinter& printer = QtView::CurrentPrinter();
    const QString chosen = printer.outputFileName();
    if (file) printer.setOutputFileName(*file);
    outcome = ui::PrintPages(printer, pages, FromWindowsText(job_name));
    // The former name goes back so that QtView::PrintsToFallbackFile, which compares names, still
    // answers true for the next job.
    if (file) printer.setOutputFileName(chosen);
  });
  return outcome;
}

void InstallQtReportServices() {
  // Static, because the report runtime is given bare pointers to both and they must outlive this
  // call.
  static QtReportMeasure measure;
  static QtReportPrinter printer;
  platform::InstallReportServices(&measure, &printer);
  InstallQtChartOutput();
}

}  // namespace songloft::ui
