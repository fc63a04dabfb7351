#pragma once

#include "report/Page.hpp"
#include "report/Producer.hpp"

class QPrinter;

namespace report {

// Sets up a printer for a report before its setup dialog is shown: US Letter, portrait, no
// margins of the printer's own (the items carry their places on the sheet), the report's title as
// the job's name.
void PrepareReportPrinter(QPrinter& printer, const ProducedReport& report);

// Prints the report on `printer`: every page, or the range of pages chosen in its setup, in the
// chosen page order, as many copies as chosen (collated when the printer cannot make copies
// itself). A sheet of another paper size gets the page scaled down evenly to fit. `progress` hears
// of every printed page; Cancelled when it says stop (the job is aborted), ReportError when the
// printer cannot start or the chosen pages are not in the report.
void PrintReport(QPrinter& printer, const ProducedReport& report, const Progress& progress = {});

}  // namespace report
