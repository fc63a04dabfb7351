#include "fuzz/targets.hpp"

#include <cstdlib>
#include <optional>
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
#include "wire/utf8.hpp"

namespace fuzz {
namespace {

std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void Require(bool condition) {
    if (!condition) std::abort();
}

bool KeptByTrim(char c) { return static_cast<unsigned char>(c) > 32; }

// Opens a saved report from `bytes`: what opens must save again, read back as the same pages, and
// print; what does not open must be refused naming the file.
void CheckSavedReport(std::string_view bytes) {
    report::ProducedReport read;
    try {
        read = report::ParseSavedReport(bytes, "fuzz.qrp");
    } catch (const report::ReportError& error) {
        Require(std::string_view(error.what()).starts_with("\"fuzz.qrp\" "));
        return;
    }
    const auto saved = report::SavedReportBytes(read);
    const auto again = report::ParseSavedReport(saved);
    Require(again == read);
    Require(report::SavedReportBytes(again) == saved);
    Require(report::RenderText(again) == report::RenderText(read));
    report::RenderCsv(again);
}

void PutUint32(std::string& bytes, std::size_t pos, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[pos + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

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
    // Then as the service reads a request: UTF-8 whatever it declares, with a bound on its tags;
    // every text it holds is the UTF-8 it arrived as.
    try {
        const auto doc = wire::ParseRequestXml(text, 64);
        for (auto node : doc.document_element().children()) {
            Require(wire::utf8::IsValid(node.child_value()));
        }
    } catch (const wire::WireError&) {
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
    // Read from a copy and inside the text itself, the two must agree: on the rows, or on refusing.
    std::optional<wire::DataSet> copied, inPlace;
    try {
        copied = wire::ReadDataPacket(AsText(data, size), fields);
        for (const auto& row : copied->rows) Require(row.size() == fields.size());
    } catch (const wire::WireError&) {
    }
    try {
        inPlace = wire::ReadDataPacketInPlace(std::string(AsText(data, size)), fields);
    } catch (const wire::WireError&) {
    }
    Require(copied.has_value() == inPlace.has_value());
    if (copied) Require(copied->rows == inPlace->rows);
}

void SavedReportReader(const std::uint8_t* data, std::size_t size) {
    const auto input = AsText(data, size);
    CheckSavedReport(input);
    // Nearly every change to a saved report breaks its checksum, which would keep the fuzzer out of
    // the contents; so each input is also tried with the header's length and checksum made true.
    constexpr std::size_t kHeaderSize = 20;
    if (size >= kHeaderSize && input.starts_with("\x89QRP\r\n\x1A\n")) {
        std::string fixed(input);
        const auto contents = std::string_view(fixed).substr(kHeaderSize);
        PutUint32(fixed, 12, static_cast<std::uint32_t>(contents.size()));
        PutUint32(fixed, 16, report::Crc32(contents));
        CheckSavedReport(fixed);
    }
}

}  // namespace fuzz
