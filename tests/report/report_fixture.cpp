#include "tests/report/report_fixture.hpp"

#include <stdexcept>

#include "wire/data_packet.hpp"

namespace report_test {

std::string Packet(report::ReportId id, const std::vector<RowText>& rows) {
    const auto fields = report::DeclaredFields(id);
    wire::DataPacketWriter writer({fields.begin(), fields.end()});
    for (const auto& row : rows) {
        std::vector<wire::Value> values(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto found = row.find(fields[i].name);
            if (found == row.end()) continue;
            switch (fields[i].kind) {
                case wire::FieldKind::Text: values[i] = found->second; break;
                case wire::FieldKind::Date: values[i] = wire::Date::ParseWire(found->second); break;
                case wire::FieldKind::Amount:
                    values[i] = wire::Amount::Parse(found->second, {.allowNegative = true, .blankIsZero = false});
                    break;
            }
        }
        for (const auto& [name, value] : row) {
            bool declared = false;
            for (const auto& field : fields) declared = declared || field.name == name;
            if (!declared) throw std::logic_error("fixture row names an undeclared field: " + name);
        }
        writer.AddRow(values);
    }
    return writer.Finish();
}

report::ProduceOptions FixtureOptions() {
    report::ProduceOptions options;
    options.heading.companyName = "Crescent Traders";
    options.heading.companyAddress = "12 Mall Road\nGulberg III\nLahore";
    options.heading.period = report::PeriodLabel("1/1/2026", "12/31/2026");
    options.heading.accountLabel = "1-1-2 - Bank Alfalah";
    options.producedAt = "12/13/2026 9:05:00 AM";
    return options;
}

report::ProducedReport ProduceFromRows(report::ReportId id, const std::vector<RowText>& rows,
                                       const report::ProduceOptions& options) {
    return report::Produce(id, report::LoadDataSet(id, Packet(id, rows)), options);
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            fieldStarted = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            fieldStarted = false;
            ++i;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) throw std::runtime_error("CSV ends inside a quoted field");
    if (fieldStarted || !field.empty()) throw std::runtime_error("CSV does not end with CRLF");
    return records;
}

}  // namespace report_test
