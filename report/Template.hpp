#pragma once

#include <string>
#include <vector>

#include "report/Catalog.hpp"
#include "report/Fonts.hpp"

namespace report {

enum class ElementKind {
    Label,           // fixed text
    Field,           // a field of the current row, shown by the value display rules
    Expression,      // a computed value (see Expression)
    CompanyName,     // the heading texts the command fills
    CompanyAddress,  // several lines: each line of the address on its own line
    Period,          // "From To"
    AccountLabel,    // the ledger's "code - name"
    PageNumber,
    PrintedAt,       // date and time the report was produced
};

enum class Align { Left, Right };

// One element of a band. x is the left edge, or the right edge of a right-aligned element, in
// 1/96 inch from the left margin; y from the top of the band. Width 0 is "auto": the element is as
// wide as its text.
struct Element {
    ElementKind kind = ElementKind::Label;
    int x = 0;
    int y = 0;
    int width = 0;
    FontCode font = FontCode::T10;
    Align align = Align::Left;
    std::string text;    // the label, the field name, or the expression as written
    std::string mask;    // "", "0.00" or "dd/mm/yyyy"
    std::string column;  // the name of its column in the report's row table; empty for none
    int height = 0;      // a box height where the layout fixes one; 0: one line of the font
};

enum class BandKind { PageHeader, ColumnHeader, GroupHeader, Detail, Summary, PageFooter };

struct Band {
    BandKind kind;
    int height;
    std::vector<Element> elements;
    std::string groupField;  // group header only: a new group starts where this field's text changes
};

// A banded page template. Bands print in the order of BandKind on each page: page header, column
// header (boxed), group header, detail rows, the summary (with a line along its top) after the
// last row, and the page footer at the bottom of every page.
struct Template {
    ReportId report;
    std::string title;
    std::string dataSetName;
    std::vector<Band> bands;

    const Band* Find(BandKind kind) const;
};

// The layout of each report.
const Template& TemplateFor(ReportId id);

}  // namespace report
