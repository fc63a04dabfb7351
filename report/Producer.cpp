/*
 * Lays a data set's rows out on pages according to a report's template. The Producer constructor
 * binds each band's elements to field indices, compiled expressions, flags and 1-based column
 * numbers. Run walks the rows once: it advances every sum, prints a group header whenever the
 * group text changes and a detail band per row, then prints the summary. Page headers, column
 * headers and footers are drawn at each page turn. A running y_, measured below the top margin, is
 * checked against bodyStart_ and footerTop_ to decide page breaks. Also formats the production
 * time that footers print.
 */
#include "report/Producer.hpp"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "report/Expression.hpp"
#include "report/Template.hpp"

namespace report {
namespace {

// Progress is reported at rows 0, 1024, 2048 and so on, then once with the full row count.
constexpr std::size_t kProgressEvery = 1024;

// The value display rules: amounts in the plain general form or with two decimals under the mask
// "0.00"; dates as M/d/yyyy, or day/month/year under the mask "dd/mm/yyyy"; text as it is.
std::string ShowAmount(wire::Amount amount, const std::string& mask) {
    // Any mask other than exactly "0.00" gives the general form.
    return mask == "0.00" ? amount.ToFixed2() : amount.ToGeneral();
}

std::string ShowDate(const wire::Date& date, const std::string& mask) {
    // Under the mask, day and month are padded to two digits and the year to four; snprintf cuts
    // rather than overruns the buffer.
    if (mask != "dd/mm/yyyy") return date.ToWire();
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
    return text;
}

// Splits at "\r\n", "\r" or "\n", each counting as one break. "a\n\nb" gives "a", "", "b". A
// trailing break adds no empty last line, and empty text gives one empty line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        // Without this stop, text ending in a break would yield an extra empty line.
        if (start == text.size()) break;
    }
    return lines;
}

// One element made ready for a run: its field bound, its expression compiled with fresh totals.
struct ReadyElement {
    const Element* element;
    // The row index of a Field element's value; unused for other kinds.
    std::size_t field = 0;
    std::optional<Expression> expression;
    std::uint8_t flags = 0;
    // 1-based index into out_.columns, 0 for an element with no column.
    std::uint8_t column = 0;
};

struct ReadyBand {
    const Band* band = nullptr;
    std::vector<ReadyElement> elements;
    // Row index of the value whose text change starts a new group.
    std::size_t groupField = 0;
};

class Producer {
public:
    Producer(ReportId id, const wire::DataSet& data, const ProduceOptions& options)
        : template_(TemplateFor(id)), data_(data), options_(options) {
        out_.title = template_.title;
        out_.producedAt = options.producedAt;
        // Columns are numbered in this kind order, and only group headers and details add them, so
        // group columns come before detail columns.
        for (const auto kind : {BandKind::PageHeader, BandKind::ColumnHeader, BandKind::GroupHeader, BandKind::Detail,
                                BandKind::Summary, BandKind::PageFooter}) {
            if (const auto* band = template_.Find(kind)) Prepare(bands_[static_cast<std::size_t>(kind)], *band);
        }
    }

    ProducedReport Run() {
        const auto& footer = Band(BandKind::PageFooter);
        // The body ends where the footer starts. With no footer, it ends at kBodyHeight.
        footerTop_ = kBodyHeight - (footer.band ? footer.band->height : 0);
        StartPage();
        const auto& group = Band(BandKind::GroupHeader);
        const auto& detail = Band(BandKind::Detail);
        const auto detailHeight = detail.band ? detail.band->height : 0;
        // Views the current row's string in data_, which outlives the loop.
        std::optional<std::string_view> currentGroup;
        for (std::size_t r = 0; r < data_.rows.size(); ++r) {
            if (r % kProgressEvery == 0) Report(r);
            const auto& row = data_.rows[r];
            // Sums advance before anything is drawn, so a total printed with a row already
            // includes that row.
            AdvanceTotals(row);
            if (group.band) {
                // Non-text keys read as empty, so consecutive such rows stay in one group.
                const auto key = TextOf(row[group.groupField]);
                if (!currentGroup || *currentGroup != key) {
                    currentGroup = key;
                    // The header asks for room for itself and one detail row, so it is never left
                    // alone at a page bottom. For example, at y_ 900 with footerTop_ 1000, a 40
                    // high header and an 80 high detail need 120 and break first.
                    Print(group, row, group.band->height + detailHeight, kGroupStart);
                }
            }
            if (detail.band) Print(detail, row, detailHeight, kRowStart);
        }
        const auto& summary = Band(BandKind::Summary);
        if (summary.band) {
            // With no rows, the summary is evaluated against an all-empty row.
            const auto& last = data_.rows.empty() ? EmptyRow() : data_.rows.back();
            if (!Fits(summary.band->height)) NewPage();
            out_.AddShape(ItemKind::Line, kMargin, kMargin + y_, kBodyWidth, 0);
            Draw(summary, last, y_);
            y_ += summary.band->height;
        }
        EndPage();
        Report(data_.rows.size());
        out_.ReleaseBuildingAids();
        // out_ is moved out, so each Producer runs only once, as Produce does.
        return std::move(out_);
    }

private:
    const ReadyBand& Band(BandKind kind) const { return bands_[static_cast<std::size_t>(kind)]; }

    // Resized lazily to the field count, so field elements in header and footer bands index inside
    // it.
    const wire::Row& EmptyRow() {
        if (emptyRow_.size() != data_.fields.size()) emptyRow_.assign(data_.fields.size(), wire::Value{});
        return emptyRow_;
    }

    void Prepare(ReadyBand& ready, const report::Band& band) {
        ready.band = &band;
        if (band.kind == BandKind::GroupHeader) ready.groupField = data_.IndexOf(band.groupField);
        for (const auto& element : band.elements) {
            ReadyElement e{&element};
            // An unknown field throws here, before any page is laid out.
            if (element.kind == ElementKind::Field) e.field = IndexOfField(element.text);
            if (element.kind == ElementKind::Expression) {
                e.expression = Expression::Compile(element.text, template_.dataSetName, data_.fields);
            }
            if (element.align == Align::Right) e.flags |= kAlignRight;
            // Only left-aligned text with a width is cut at its box.
            if (element.width > 0 && element.align == Align::Left) e.flags |= kClip;
            if (!element.column.empty() && (band.kind == BandKind::Detail || band.kind == BandKind::GroupHeader)) {
                out_.columns.push_back(element.column);
                e.column = static_cast<std::uint8_t>(out_.columns.size());
                if (band.kind == BandKind::GroupHeader) out_.groupColumns.push_back(e.column);
            }
            ready.elements.push_back(std::move(e));
        }
    }

    std::size_t IndexOfField(const std::string& name) const {
        for (std::size_t i = 0; i < data_.fields.size(); ++i) {
            if (data_.fields[i].name == name) return i;
        }
        throw ReportError("The layout of \"" + template_.title + "\" prints the field \"" + name +
                          "\", which its data does not have.");
    }

    void Report(std::size_t done) {
        // The total is the row count; a false answer throws Cancelled out of Run.
        if (options_.progress && !options_.progress(done, data_.rows.size())) throw Cancelled();
    }

    void AdvanceTotals(const wire::Row& row) {
        for (auto& band : bands_) {
            for (auto& element : band.elements) {
                if (element.expression && element.expression->HasSum()) element.expression->Advance(row);
            }
        }
    }

    static std::string_view TextOf(const wire::Value& value) {
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        return {};
    }

    // A band that does not fit above the footer still goes on a page whose body is empty. Without
    // this, a band taller than the body would start new pages forever.
    bool Fits(int height) const { return y_ + height <= footerTop_ || y_ == bodyStart_; }

    void Print(const ReadyBand& band, const wire::Row& row, int neededHeight, std::uint8_t startFlag) {
        if (!Fits(neededHeight)) NewPage();
        // The item count before drawing marks the band's first item, which receives the row or
        // group start flag.
        const auto first = out_.ItemCount();
        Draw(band, row, y_);
        out_.MarkStart(first, startFlag);
        y_ += band.band->height;
    }

    void StartPage() {
        out_.BeginPage();
        ++pageNumber_;
        // y_ is measured below the top margin; bodyStart_ records where the headers end.
        y_ = 0;
        if (const auto& header = Band(BandKind::PageHeader); header.band) {
            Draw(header, EmptyRow(), y_);
            y_ += header.band->height;
        }
        if (const auto& columns = Band(BandKind::ColumnHeader); columns.band) {
            out_.AddShape(ItemKind::Box, kMargin, kMargin + y_, kBodyWidth, columns.band->height);
            Draw(columns, EmptyRow(), y_);
            y_ += columns.band->height;
        }
        bodyStart_ = y_;
    }

    void EndPage() {
        // The footer sits at footerTop_ whatever y_ has reached.
        if (const auto& footer = Band(BandKind::PageFooter); footer.band) Draw(footer, EmptyRow(), footerTop_);
    }

    void NewPage() {
        EndPage();
        StartPage();
    }

    void Draw(const ReadyBand& band, const wire::Row& row, int bandTop) {
        for (const auto& ready : band.elements) {
            const auto& element = *ready.element;
            const int x = kMargin + element.x;
            const int y = kMargin + bandTop + element.y;
            // A height of 0 means one line of the element's font.
            const int h = element.height > 0 ? element.height : LineHeight(element.font);
            const auto put = [&](std::string_view text, int lineY) {
                // Empty texts add no item, so an empty value leaves nothing on the page.
                if (!text.empty()) out_.AddText(x, lineY, element.width, h, element.font, ready.flags, ready.column, text);
            };
            switch (element.kind) {
                case ElementKind::Label: put(element.text, y); break;
                case ElementKind::Field: put(Show(row[ready.field], element.mask), y); break;
                case ElementKind::Expression: put(Show(ready.expression->Evaluate(row), element.mask), y); break;
                case ElementKind::CompanyName: put(options_.heading.companyName, y); break;
                case ElementKind::CompanyAddress: {
                    int lineY = y;
                    for (const auto line : Lines(options_.heading.companyAddress)) {
                        put(line, lineY);
                        // Each address line goes one line lower; a blank line adds no item but
                        // still leaves a gap.
                        lineY += LineHeight(element.font);
                    }
                    break;
                }
                case ElementKind::Period: put(options_.heading.period, y); break;
                case ElementKind::AccountLabel: put(options_.heading.accountLabel, y); break;
                // StartPage counts pages before drawing headers, so the first page prints 1.
                case ElementKind::PageNumber: put(std::to_string(pageNumber_), y); break;
                case ElementKind::PrintedAt: put(options_.producedAt, y); break;
            }
        }
    }

    static std::string Show(const wire::Value& value, const std::string& mask) {
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        if (const auto* amount = std::get_if<wire::Amount>(&value)) return ShowAmount(*amount, mask);
        if (const auto* date = std::get_if<wire::Date>(&value)) return ShowDate(*date, mask);
        return {};
    }

    static std::string Show(const ExprValue& value, const std::string& mask) {
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        if (const auto* amount = std::get_if<wire::Amount>(&value)) return ShowAmount(*amount, mask);
        if (const auto* date = std::get_if<wire::Date>(&value)) return ShowDate(*date, mask);
        // Values of no listed type show as empty.
        if (const auto* truth = std::get_if<bool>(&value)) return *truth ? "True" : "False";
        return {};
    }

    const Template& template_;
    const wire::DataSet& data_;
    const ProduceOptions& options_;
    ProducedReport out_;
    ReadyBand bands_[6];
    wire::Row emptyRow_;
    // Top of the next band, below the top margin.
    int y_ = 0;
    int bodyStart_ = 0;
    int footerTop_ = kBodyHeight;
    int pageNumber_ = 0;
};

}  // namespace

ProducedReport Produce(ReportId id, const wire::DataSet& data, const ProduceOptions& options) {
    return Producer(id, data, options).Run();
}

std::string FormatProducedAt(const std::tm& local) {
    // An hour of 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%04d %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, hour12, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string ProducedAtNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The POSIX reentrant form fills the local copy instead of a shared static.
    localtime_r(&now, &local);
    return FormatProducedAt(local);
}

}  // namespace report
