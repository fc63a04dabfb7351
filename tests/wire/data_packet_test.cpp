/*
 * Tests the DATAPACKET writer and both readers, the copying one and the in-place one. The writer
 * declares each field in METADATA and writes rows as attributes. The readers bind the declared
 * fields by name and give back typed values, with std::monostate for an absent attribute. Every
 * bad input must fail in both readers with a WireError whose message says what was wrong.
 */
#include <gtest/gtest.h>

#include <vector>

#include "wire/data_packet.hpp"
#include "wire/error.hpp"

namespace {

using wire::Amount;
using wire::Date;
using wire::Field;
using wire::FieldKind;
using wire::Value;

// Declared fields: values passed to AddRow follow this order, and text fields have width 50.
const std::vector<Field> kLedgerFields = {
    {"voucherdate", FieldKind::Date, 0},   {"debit", FieldKind::Amount, 0},
    {"credit", FieldKind::Amount, 0},      {"description", FieldKind::Text, 50},
    {"voucherno_", FieldKind::Text, 50},
};

// Two rows covering XML special characters, CR LF and tab, non-ASCII bytes, a null debit and a
// zero credit.
std::string LedgerPacket() {
    wire::DataPacketWriter writer(kLedgerFields);
    writer.AddRow(std::vector<Value>{Date::FromYmd(2026, 1, 2), Amount::Parse("1500"), Amount(),
                                     std::string("Rent & \"service\" <Jan>\r\nsecond line\ttab"), std::string("DV-1")});
    writer.AddRow(std::vector<Value>{Date::FromYmd(2026, 1, 3), std::monostate{}, Amount::Parse("10.1"),
                                     std::string("\xD8\xA7\xD8\xB1\xD8\xAF\xD9\x88 text"), std::string("CV-1")});
    return writer.Finish();
}

// Changes the first match only. A pattern that is not found is flagged, so a case never silently
// tests the unchanged packet.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Every value read back matches what was written. A null debit stays null rather than becoming
// zero, and the in-place reader yields equal rows.
TEST(DataPacket, RoundTripsValuesExactly) {
    const auto set = wire::ReadDataPacket(LedgerPacket(), kLedgerFields);
    ASSERT_EQ(set.rows.size(), 2u);
    EXPECT_EQ(std::get<Date>(set.At(0, "voucherdate")), Date::FromYmd(2026, 1, 2));
    EXPECT_EQ(std::get<Amount>(set.At(0, "debit")).ToGeneral(), "1500");
    EXPECT_EQ(std::get<std::string>(set.At(0, "description")), "Rent & \"service\" <Jan>\r\nsecond line\ttab");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(set.At(1, "debit")));
    EXPECT_EQ(std::get<Amount>(set.At(1, "credit")), Amount::Parse("10.1"));
    EXPECT_EQ(std::get<std::string>(set.At(1, "description")), "\xD8\xA7\xD8\xB1\xD8\xAF\xD9\x88 text");
    // Read inside the text itself: the same values, escapes and all.
    EXPECT_EQ(wire::ReadDataPacketInPlace(LedgerPacket(), kLedgerFields).rows, set.rows);
}

// Amounts are declared fixed with 2 decimals and width 32, and text as string.uni with its width.
// Dates are written as yyyymmdd, the null debit attribute is omitted, and CR LF and tab become
// character references.
TEST(DataPacket, WritesTheDeclaredShape) {
    const auto packet = LedgerPacket();
    EXPECT_EQ(packet.rfind(R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)", 0), 0u);
    EXPECT_NE(packet.find(R"(<FIELD attrname="voucherdate" fieldtype="date"/>)"), std::string::npos);
    EXPECT_NE(packet.find(R"(<FIELD attrname="debit" fieldtype="fixed" DECIMALS="2" WIDTH="32"/>)"), std::string::npos);
    EXPECT_NE(packet.find(R"(<FIELD attrname="description" fieldtype="string.uni" WIDTH="50"/>)"), std::string::npos);
    EXPECT_NE(packet.find(R"(<ROW voucherdate="20260103" credit="10.10")"), std::string::npos);
    EXPECT_NE(packet.find("&#13;&#10;second line&#9;tab"), std::string::npos);
}

// Extra fields, another field order, fixedFMT, a width narrower than the text and a RowState
// attribute all read without error. An empty ROW gives all nulls, and an undeclared name cannot be
// looked up.
TEST(DataPacket, BindsByNameIgnoringExtraFieldsAndOrder) {
    const std::string packet =
        R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)"
        R"(<FIELD attrname="vtype" fieldtype="string" WIDTH="2"/><FIELD attrname="n" fieldtype="i4"/>)"
        R"(<FIELD attrname="credit" fieldtype="fixed" DECIMALS="2" WIDTH="32"/>)"
        R"(<FIELD attrname="description" fieldtype="string" WIDTH="3"/>)"
        R"(<FIELD attrname="voucherno_" fieldtype="string.uni" WIDTH="100"/>)"
        R"(<FIELD attrname="debit" fieldtype="fixedFMT" DECIMALS="2" WIDTH="32"/>)"
        R"(<FIELD attrname="voucherdate" fieldtype="date"/></FIELDS><PARAMS/></METADATA>)"
        R"(<ROWDATA><ROW RowState="4" vtype="dv" n="5" description="longer than three" debit="-5" credit="0.5"/>)"
        R"(<ROW/></ROWDATA></DATAPACKET>)";
    const auto set = wire::ReadDataPacket(packet, kLedgerFields);
    ASSERT_EQ(set.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(set.At(0, "description")), "longer than three");
    EXPECT_EQ(std::get<Amount>(set.At(0, "debit")).Cents(), -500);
    EXPECT_EQ(std::get<Amount>(set.At(0, "credit")).Cents(), 50);
    for (const auto& value : set.rows[1]) EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
    EXPECT_THROW(set.IndexOf("vtype"), wire::WireError);
}

// A packet finished with no rows reads back as an empty set.
TEST(DataPacket, EmptyRowDataIsAnEmptySet) {
    wire::DataPacketWriter writer(kLedgerFields);
    EXPECT_TRUE(wire::ReadDataPacket(writer.Finish(), kLedgerFields).rows.empty());
}

// Server envelopes report their own error, or say that none was given. Value errors name the row
// counted from 1 and the field, so the second row is "Row 2".
TEST(DataPacket, FailuresSayWhatWasWrong) {
    const auto good = LedgerPacket();
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"envelope", "<GetX><isSuccess>0</isSuccess><error>You do not have permission.</error></GetX>",
         "You do not have permission."},
        {"envelope without error", "<GetX><isSuccess>0</isSuccess></GetX>", "without saying why"},
        {"empty body", "", "empty"},
        {"html page", "<html><body><p>Bad gateway</body></html>", "not report data"},
        {"other document", "<root/>", "\"root\""},
        {"no metadata", R"(<DATAPACKET Version="2.0"><ROWDATA/></DATAPACKET>)", "METADATA"},
        {"missing field", Replace(good, R"(attrname="credit")", R"(attrname="ccredit")"), "no field \"credit\""},
        {"text as amount", Replace(good, R"(attrname="debit" fieldtype="fixed")", R"(attrname="debit" fieldtype="string")"),
         "\"debit\" is of type \"string\""},
        {"float as amount", Replace(good, R"(attrname="debit" fieldtype="fixed" DECIMALS="2")", R"(attrname="debit" fieldtype="r8")"),
         "\"debit\" is of type \"r8\""},
        {"amount with four decimals", Replace(good, R"(DECIMALS="2")", R"(DECIMALS="4")"), "\"debit\""},
        {"bad date value", Replace(good, R"(voucherdate="20260103")", R"(voucherdate="2026-01-03")"),
         "Row 2, field \"voucherdate\""},
        {"bad amount value", Replace(good, R"(credit="10.10")", R"(credit="ten")"), "Row 2, field \"credit\""},
        {"NUL before the last tag ends", Replace(good, "</DATAPACKET>", std::string("</DATAPACKET\0\0>", 15)),
         "not report data"},
    };
    for (const auto& c : cases) {
        try {
            wire::ReadDataPacket(c.bytes, kLedgerFields);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const wire::WireError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        try {
            wire::ReadDataPacketInPlace(c.bytes, kLedgerFields);
            ADD_FAILURE() << c.name << " loaded in place";
        } catch (const wire::WireError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << " in place: " << e.what();
        }
    }
}

// The writer refuses a string in a date field and a row with fewer values than declared fields.
TEST(DataPacketWriter, RefusesValuesThatDoNotFitTheirField) {
    wire::DataPacketWriter writer(kLedgerFields);
    EXPECT_THROW(writer.AddRow(std::vector<Value>{std::string("x"), Amount(), Amount(), std::string(), std::string()}),
                 wire::WireError);
    EXPECT_THROW(writer.AddRow(std::vector<Value>{Date::FromYmd(2026, 1, 1)}), wire::WireError);
}

}  // namespace
