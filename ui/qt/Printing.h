// Printing finished report pages: onto a given printer, and the report
// runtime's printer, which prints on the process-wide current printer (the
// one "Print Setup ..." sets up). A printer that writes a file — the PDF the
// current printer falls back to on a machine without printers — is named in
// the outcome so that the program can say where the report went.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <optional>
#include <string>
#include <vector>

#include "platform/ReportPage.h"
#include "platform/ReportServices.h"

class QPrinter;

namespace songloft::ui {

// Each page on a sheet of its own, placed from the paper's corner. GUI thread.
platform::PrintOutcome PrintPages(QPrinter& printer, const platform::PageSequence& pages,
                                  const QString& job_name);

// The PDF a report goes to on a machine without printers: its procedure's
// name ("PRINTREC:TITLES$REPORT" gives PRINTREC_TITLES.pdf) in the data folder.
QString ReportPdfFile(const std::string& job_name);

// Where the pages go on a machine without printers: a PDF file the person
// names, offered as ReportPdfFile's name in their documents folder, or
// nothing when they cancel. The dialog waits on the calling procedure
// thread; called on the GUI thread, where nothing may wait, or with no view
// to ask through, it is ReportPdfFile in the data folder without asking.
std::optional<QString> ChooseFallbackFile(const std::string& job_name);

// Before printing: the file the current printer is to write (nothing for a
// real printer, the one chosen where there is none). False, with the
// outcome's message set, when there is no application or no file was chosen.
bool ChoosePrintTarget(const std::string& job_name, const std::string& what,
                       std::optional<QString>& file, platform::PrintOutcome& outcome);

// Runs work on the GUI thread and waits for it; false without an
// application object.
template <typename Work>
bool OnGuiThread(const Work& work) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  if (QThread::currentThread() == application->thread())
    work();
  else
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
  return true;
}

// Prints on QtView::CurrentPrinter, handing the work to the GUI thread when
// called from a procedure thread.
class QtReportPrinter : public platform::ReportPrinter {
 public:
  platform::PrintOutcome PrintPages(const platform::PageSequence& pages,
                                    const std::string& job_name) override;
};

// Installs the Qt measure and printer as the report runtime's services; call
// once the application object exists.
void InstallQtReportServices();

}  // namespace songloft::ui
