#include "fuzz/targets.hpp"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "report/CsvExport.hpp"
#include "report/SavedReport.hpp"
#include "report/TextExport.hpp"
#include "wire/data_packet.hpp"
#include "wire/error.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"

namespace fuzz {
namespace {

std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void Require(bool condition) {
    if (!condition) std::abort();
}

bool KeptByTrim(char c) { return static_cast<unsigned char>(c) > 32; }

}  // namespace

void BodyDecoder(const std::uint8_t* data, std::size_t size) {
    const auto body = AsText(data, size);
    std::string text;
    try {
        text = wire::FormDecodeBody(body);
    } catch (const wire::WireError&) {
        return;
    }
    // Whatever decodes must survive the client's encoder and come back the same, unless the
    // encoder's trimming takes characters off the ends.
    if (!text.empty() && KeptByTrim(text.front()) && KeptByTrim(text.back())) {
        Require(wire::FormDecodeBody(wire::FormEncodeBody(text)) == text);
    }
}

void ReplyReader(const std::uint8_t* data, std::size_t size) {
    try {
        const auto doc = wire::ParseXml(AsText(data, size));
        const auto root = doc.document_element();
        for (auto verdict : {&wire::ApplyTestA, &wire::ApplyTestB, &wire::ApplyTestC}) {
            try {
                verdict(root);
            } catch (const wire::WireError&) {
            }
        }
        for (auto item : wire::ListItems(root, "Accounts", "Account")) {
            Require(wire::ChildPresent(item, "acccode") == !wire::ReadOptionalText(item, "acccode").empty());
        }
    } catch (const wire::WireError&) {
    }
}

void DataPacketReader(const std::uint8_t* data, std::size_t size) {
    static const std::vector<wire::Field> fields = {
        {"voucherdate", wire::FieldKind::Date, 0}, {"debit", wire::FieldKind::Amount, 0},
        {"credit", wire::FieldKind::Amount, 0},    {"description", wire::FieldKind::Text, 50},
        {"voucherno_", wire::FieldKind::Text, 50},
    };
    try {
        const auto set = wire::ReadDataPacket(AsText(data, size), fields);
        for (const auto& row : set.rows) Require(row.size() == fields.size());
    } catch (const wire::WireError&) {
    }
}

void SavedReportReader(const std::uint8_t* data, std::size_t size) {
    report::ProducedReport read;
    try {
        read = report::ParseSavedReport(AsText(data, size), "fuzz.qrp");
    } catch (const report::ReportError& error) {
        // Every refusal names the file.
        Require(std::string_view(error.what()).starts_with("\"fuzz.qrp\" "));
        return;
    }
    // What opens saves again, reads back as the same pages, and prints.
    const auto bytes = report::SavedReportBytes(read);
    const auto again = report::ParseSavedReport(bytes);
    Require(again == read);
    Require(report::SavedReportBytes(again) == bytes);
    Require(report::RenderText(again) == report::RenderText(read));
    report::RenderCsv(again);
}

}  // namespace fuzz
