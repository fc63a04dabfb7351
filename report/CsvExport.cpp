/*
 * Flattens a produced report's item stream into table rows and writes those rows as CSV.
 * ForEachRow walks the items in order: it opens a row at each row-start flag, clears remembered
 * group values at each group start, and hands each finished row to a visitor. RowTable, RenderCsv
 * and WriteCsv are three consumers of that walk. AppendCsvRecord does the quoting for one record.
 */
#include "report/CsvExport.hpp"

#include <algorithm>

#include "report/OutputFile.hpp"

namespace report {

// Columns are numbered from 1 in items. A text in a group column always goes to `group` and is
// copied into each row finished before the next group start. Any other text fills the open row, or
// lands in `group` when no row is open, and only group columns are ever copied out of `group`.
// Example: with groupColumns {1}, the items group-start, col 1 "Cash", row-start, col 2 "10",
// row-start, col 2 "5" give the rows [Cash,10] and [Cash,5].
void ForEachRow(const ProducedReport& report, const std::function<void(std::vector<std::string>&)>& visit) {
    const auto width = report.columns.size();
    const auto isGroupColumn = [&](std::uint8_t column) {
        return std::find(report.groupColumns.begin(), report.groupColumns.end(), column) != report.groupColumns.end();
    };
    std::vector<std::string> group(width);
    std::vector<std::string> row;
    bool inRow = false;
    const auto finishRow = [&] {
        if (!inRow) return;
        // Group values are copied when the row finishes, not when it starts, so a group text that
        // arrives after the row began still reaches it.
        for (const auto column : report.groupColumns) row[column - 1] = group[column - 1];
        // The visitor may move out of `row`. Nothing reads `row` again until the next row start
        // reassigns it.
        visit(row);
        inRow = false;
    };
    for (const auto& item : report.Items()) {
        if (item.flags & (kRowStart | kGroupStart)) {
            finishRow();
            if (item.flags & kGroupStart) std::fill(group.begin(), group.end(), std::string());
            if (item.flags & kRowStart) {
                row.assign(width, std::string());
                inRow = true;
            }
        }
        // Column 0 and columns past the header count are dropped, which keeps `column - 1` in
        // range.
        if (item.kind != ItemKind::Text || item.column == 0 || item.column > width) continue;
        auto& cell = isGroupColumn(item.column) ? group[item.column - 1] : (inRow ? row[item.column - 1] : group[item.column - 1]);
        cell = std::string(report.Text(item));
    }
    // Flushes the last row, since no later start flag closes it.
    finishRow();
}

std::vector<std::vector<std::string>> RowTable(const ProducedReport& report) {
    std::vector<std::vector<std::string>> rows;
    ForEachRow(report, [&](std::vector<std::string>& row) { rows.push_back(std::move(row)); });
    return rows;
}

// A field is quoted only when it contains a comma, quote, CR or LF, and each quote inside is
// doubled, so a"b becomes "a""b". An empty field list still produces a bare CRLF.
void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const auto& field = fields[i];
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            out += field;
            continue;
        }
        out += '"';
        for (const char c : field) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

std::string RenderCsv(const ProducedReport& report) {
    std::string out;
    AppendCsvRecord(out, report.columns);
    ForEachRow(report, [&](std::vector<std::string>& row) { AppendCsvRecord(out, row); });
    return out;
}

void WriteCsv(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress) {
    // Row-start items are counted first so that progress can report a total. Text is buffered and
    // written every 1024 rows, with progress asked before each write. The first such call comes at
    // row 0 and writes only the header. Any Cancelled is thrown before Commit.
    constexpr std::size_t kRowsPerWrite = 1024;
    const auto rowCount = static_cast<std::size_t>(std::count_if(
        report.Items().begin(), report.Items().end(), [](const Item& item) { return (item.flags & kRowStart) != 0; }));
    OutputFile out(path);
    std::string chunk;
    AppendCsvRecord(chunk, report.columns);
    std::size_t rows = 0;
    ForEachRow(report, [&](std::vector<std::string>& row) {
        if (rows % kRowsPerWrite == 0) {
            if (progress && !progress(rows, rowCount)) throw Cancelled();
            out.Write(chunk);
            chunk.clear();
        }
        AppendCsvRecord(chunk, row);
        ++rows;
    });
    out.Write(chunk);
    if (progress && !progress(rowCount, rowCount)) throw Cancelled();
    out.Commit();
}

}  // namespace report
