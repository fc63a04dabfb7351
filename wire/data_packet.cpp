/*
 * Writes and reads report data packets. DataPacketWriter emits the header and field declarations
 * on construction, one ROW element per AddRow, and the closing tags in Finish, so calls must come
 * in that order; with a spill callback, the text written so far is handed off as it grows. Reading
 * first refuses blank input and parses with pugixml, either from a copy or in place.
 * ReadParsedPacket then checks the root, matches each declared field to a packet FIELD by name and
 * kind, and reads every ROW's attributes into values in declared order.
 */
#include "wire/data_packet.hpp"

#include <pugixml.hpp>

#include "wire/error.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace wire {
namespace {

// Kind names for error messages; the fallback covers a value outside the three enumerators.
const char* KindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Text: return "text";
        case FieldKind::Date: return "date";
        case FieldKind::Amount: return "amount";
    }
    return "?";
}

// Amounts always declare fixed with two decimals, matching what AddRow writes through ToFixed2,
// and text states WIDTH only when a positive width is set.
void WriteFieldDeclaration(std::string& out, const Field& field) {
    out += R"(<FIELD attrname=")";
    AppendEscapedAttribute(out, field.name);
    switch (field.kind) {
        case FieldKind::Text:
            out += R"(" fieldtype="string.uni")";
            if (field.width > 0) out += " WIDTH=\"" + std::to_string(field.width) + "\"";
            break;
        case FieldKind::Date:
            out += R"(" fieldtype="date")";
            break;
        case FieldKind::Amount:
            out += R"(" fieldtype="fixed" DECIMALS="2" WIDTH="32")";
            break;
    }
    out += "/>";
}

// Does a packet field of this fieldtype (and DECIMALS) fill a declared field of this kind?
bool Compatible(FieldKind kind, std::string_view type, pugi::xml_node declaration) {
    // Text accepts both string forms; an amount needs fixed or fixedFMT and a DECIMALS of exactly
    // "2", so a fixed field with no decimals or other decimals is refused.
    switch (kind) {
        case FieldKind::Text: return type == "string" || type == "string.uni";
        case FieldKind::Date: return type == "date";
        case FieldKind::Amount:
            return (type == "fixed" || type == "fixedFMT") &&
                   std::string_view(declaration.attribute("DECIMALS").value()) == "2";
    }
    return false;
}

// A root holding isSuccess is taken for a service reply envelope, and its own error text is passed
// on; any other root is named in the message.
[[noreturn]] void NotAPacket(pugi::xml_node root) {
    if (ChildPresent(root, "isSuccess")) {
        if (ChildPresent(root, "error")) throw WireError(ReadChildText(root, "error"));
        throw WireError("The service refused the report without saying why.");
    }
    throw WireError("The reply is not report data (its root element is \"" + std::string(root.name()) + "\").");
}

// Wraps a conversion failure with the one-based row number and the field name; amounts may be
// negative, but a blank amount fails.
Value ReadValue(const Field& field, const char* text, std::size_t rowNumber) {
    try {
        switch (field.kind) {
            case FieldKind::Text: return std::string(text);
            case FieldKind::Date: return Date::ParsePacket(text);
            case FieldKind::Amount: return Amount::Parse(text, {.allowNegative = true, .blankIsZero = false});
        }
    } catch (const WireError& e) {
        throw WireError("Row " + std::to_string(rowNumber) + ", field \"" + field.name + "\": " + e.what());
    }
    return {};
}

}  // namespace

DataPacketWriter::DataPacketWriter(std::vector<Field> fields, Spill spill, std::size_t spillBytes)
    : fields_(std::move(fields)), spill_(std::move(spill)), spillBytes_(spillBytes) {
    out_ = R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)";
    for (const auto& field : fields_) WriteFieldDeclaration(out_, field);
    out_ += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
}

void DataPacketWriter::AddRow(std::span<const Value> row) {
    if (row.size() != fields_.size()) {
        throw WireError("A report row has " + std::to_string(row.size()) + " values for " +
                        std::to_string(fields_.size()) + " fields.");
    }
    ++rowCount_;
    out_ += "<ROW";
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& field = fields_[i];
        const auto& value = row[i];
        // A null value writes no attribute at all, which the reader reads back as null.
        if (std::holds_alternative<std::monostate>(value)) continue;
        // The variant's alternative must match the field kind; an amount given for a text field
        // throws rather than being converted.
        const bool fits = (field.kind == FieldKind::Text && std::holds_alternative<std::string>(value)) ||
                          (field.kind == FieldKind::Date && std::holds_alternative<Date>(value)) ||
                          (field.kind == FieldKind::Amount && std::holds_alternative<Amount>(value));
        if (!fits) {
            throw WireError("Row " + std::to_string(rowCount_) + ": field \"" + field.name +
                            "\" takes a value of kind " + KindName(field.kind) + ".");
        }
        out_ += ' ';
        out_ += field.name;
        out_ += "=\"";
        if (const auto* text = std::get_if<std::string>(&value)) {
            AppendEscapedAttribute(out_, *text);
        } else if (const auto* date = std::get_if<Date>(&value)) {
            out_ += date->ToPacket();
        } else {
            out_ += std::get<Amount>(value).ToFixed2();
        }
        out_ += '"';
    }
    out_ += "/>";
    // Checked only after a whole row, so the buffer can pass spillBytes by up to one row before it
    // is handed off; the first spill also carries the header.
    if (spill_ && out_.size() >= spillBytes_) {
        spill_(out_);
        out_.clear();
    }
}

std::string DataPacketWriter::Finish() {
    out_ += "</ROWDATA></DATAPACKET>";
    // Moves the buffer out, which is why the writer cannot be used afterwards.
    return std::move(out_);
}

std::size_t DataSet::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name) return i;
    }
    throw WireError("The report data has no field \"" + std::string(name) + "\".");
}

namespace {

void RequireSomething(std::string_view bytes) {
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw WireError("The reply is empty; no report data was received.");
    }
}

DataSet ReadParsedPacket(const pugi::xml_document& doc, const pugi::xml_parse_result& parsed,
                         std::span<const Field> declared) {
    // A parse failure reports pugixml's description; a parse that succeeded but found no element
    // says so instead.
    if (!parsed || !doc.document_element()) {
        throw WireError(std::string("The reply is not report data: ") +
                        (parsed ? "it has no root element" : parsed.description()) + ".");
    }
    const auto root = doc.document_element();
    if (std::string_view(root.name()) != "DATAPACKET") NotAPacket(root);

    const auto fieldList = root.child("METADATA").child("FIELDS");
    const auto rowData = root.child("ROWDATA");
    if (!fieldList || !rowData) throw WireError("The report data is incomplete: METADATA/FIELDS or ROWDATA is missing.");

    DataSet set;
    // The data set's fields come from the declaration, not the packet, so At and IndexOf see
    // declared order whatever order the packet uses.
    set.fields.assign(declared.begin(), declared.end());
    for (const auto& field : declared) {
        pugi::xml_node declaration;
        // The first FIELD with a matching attrname wins; packet fields that no declaration names
        // are never looked at.
        for (auto candidate : fieldList.children("FIELD")) {
            if (field.name == candidate.attribute("attrname").value()) {
                declaration = candidate;
                break;
            }
        }
        if (!declaration) throw WireError("The report data has no field \"" + field.name + "\".");
        const std::string_view type = declaration.attribute("fieldtype").value();
        if (!Compatible(field.kind, type, declaration)) {
            throw WireError("The report field \"" + field.name + "\" is of type \"" + std::string(type) +
                            "\", which does not fit a field of kind " + KindName(field.kind) + ".");
        }
    }

    std::size_t rowNumber = 0;
    // Row numbers count from one for the error messages, and each row starts with every value
    // null.
    for (auto row : rowData.children("ROW")) {
        ++rowNumber;
        Row values(declared.size());
        for (std::size_t i = 0; i < declared.size(); ++i) {
            const auto attribute = row.attribute(declared[i].name.c_str());
            // An absent attribute leaves the value null; a present but empty one is still
            // converted, so an empty amount or date fails.
            if (attribute) values[i] = ReadValue(declared[i], attribute.value(), rowNumber);
        }
        set.rows.push_back(std::move(values));
    }
    return set;
}

}  // namespace

DataSet ReadDataPacket(std::string_view bytes, std::span<const Field> declared) {
    RequireSomething(bytes);
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    return ReadParsedPacket(doc, parsed, declared);
}

DataSet ReadDataPacketInPlace(std::string bytes, std::span<const Field> declared) {
    // Reading in place, pugixml ends the document at a NUL byte, where reading a copy refuses it:
    // a reply holding one (no UTF-8 XML does) is read from a copy, so that both say the same.
    if (bytes.find('\0') != std::string::npos) return ReadDataPacket(bytes, declared);
    RequireSomething(bytes);
    pugi::xml_document doc;
    // The parsed document points into bytes, so bytes must outlive doc; both are locals here, and
    // ReadParsedPacket copies every value out before either is destroyed.
    const auto parsed =
        doc.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    return ReadParsedPacket(doc, parsed, declared);
}

}  // namespace wire
