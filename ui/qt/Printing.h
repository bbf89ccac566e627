// Printing finished report pages: onto a given printer, and the report
// runtime's printer, which prints on the process-wide current printer (the
// one "Print Setup ..." sets up). A printer that writes a file — the PDF the
// current printer falls back to on a machine without printers — is named in
// the outcome so that the program can say where the report went.
#pragma once

#include <QString>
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
