/*
 * Helpers of the BooksTest fixture that turn voucher and report calls into XML requests, send them
 * as the admin or a given session, and read the replies back into plain values. Save builds a
 * request with VoucherRequest and sends it through the fixture's Call. Saved wraps Save, expects
 * success and returns the voucher number. Fetch reads a voucher's lines back. ReportBody posts a
 * form-encoded request straight to the server's port; Report decodes that body against a declared
 * field list from the datasets namespace, and TextAt and AmountAt render single cells.
 */
#include "tests/server/books_fixture.hpp"

#include "tests/support/https_client.hpp"
#include "wire/form_body.hpp"

namespace server_test {

using wire::Field;
using wire::FieldKind;

wire::XmlElement BooksTest::VoucherRequest(const std::string& session, const std::string& kind, const std::string& date,
                                           const std::string& description, const std::vector<VoucherLine>& lines,
                                           const std::string& number) {
    // Only "dv" and "cv" are checked; any other kind builds a journal request.
    const std::string name = kind == "dv" ? "DebitVoucher" : kind == "cv" ? "CreditVoucher" : "JournalVoucher";
    // An empty number means a new voucher. Otherwise the request modifies the voucher with that
    // number and carries it as voucherno.
    wire::XmlElement request((number.empty() ? "Create" : "Modify") + name);
    request.Add("sessionid", session).Add("date", date).Add("description", description);
    if (!number.empty()) request.Add("voucherno", number);
    auto& details = request.AddGroup("details");
    for (const auto& line : lines) {
        auto& detail = details.AddGroup("detail");
        detail.Add("acccode", line.code).Add("description", line.description);
        // Journal lines carry both sides. For debit and credit vouchers only line.amount is sent,
        // and line.credit is ignored.
        if (kind == "jv") {
            detail.Add("amountdb", line.amount).Add("amountcr", line.credit);
        } else {
            detail.Add("amount", line.amount);
        }
    }
    return request;
}

pugi::xml_document BooksTest::Save(const std::string& kind, const std::string& date, const std::string& description,
                                   const std::vector<VoucherLine>& lines, const std::string& number) {
    // Always uses the admin session; other users go through VoucherRequest and Call themselves.
    const auto request = VoucherRequest(Admin(), kind, date, description, lines, number);
    return Call("/" + request.Name(), request);
}

std::string BooksTest::Saved(const std::string& kind, const std::string& date, const std::string& description,
                             const std::vector<VoucherLine>& lines) {
    // Called without a number, so Saved only ever creates vouchers.
    const auto reply = Save(kind, date, description, lines);
    EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
    return Text(reply, "voucherno");
}

std::vector<BooksTest::FetchedLine> BooksTest::Fetch(const std::string& kind, const std::string& number) {
    const auto reply = Call("/FetchVoucher", Request("FetchVoucher", {{"sessionid", Admin()},
                                                                      {"voucherno", number},
                                                                      {"vtype", kind}}));
    EXPECT_TRUE(Succeeded(reply)) << Text(reply, "error");
    std::vector<FetchedLine> lines;
    // Each Voucher element in the reply is one line of the voucher.
    for (auto v : reply.document_element().child("Vouchers").children("Voucher")) {
        lines.push_back({v.child("acccode").text().get(), v.child("accname").text().get(),
                         v.child("description").text().get(), v.child("debit").text().get(),
                         v.child("credit").text().get()});
    }
    return lines;
}

std::string BooksTest::ReportBody(const std::string& root, const Params& fields, const std::string& session) {
    wire::XmlElement request(root);
    // An empty session means the admin's.
    request.Add("sessionid", session.empty() ? Admin() : session);
    for (const auto& [name, value] : fields) request.Add(name, value);
    // Sent form-encoded to the port instead of through Call, and the body is returned raw, for
    // tests that read the report packet themselves.
    const auto reply = test_support::Post(Server().Port(), "/" + root, wire::FormEncodeBody(request.Serialize()));
    EXPECT_EQ(reply.status, 200u);
    return reply.body;
}

wire::DataSet BooksTest::Report(const std::string& root, const Params& fields,
                                const std::vector<wire::Field>& declared) {
    const std::string body = ReportBody(root, fields);
    try {
        // Reads the packet against the declared fields. A parse error is recorded as a test
        // failure and yields an empty set, so the calling test goes on.
        return wire::ReadDataPacket(body, declared);
    } catch (const std::exception& e) {
        ADD_FAILURE() << root << ": " << e.what();
        return {};
    }
}

std::string BooksTest::TextAt(const wire::DataSet& set, std::size_t row, const char* field) {
    const auto& value = set.At(row, field);
    // Dates print in their wire form; any other kind, amounts included, prints as "(null)".
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* date = std::get_if<wire::Date>(&value)) return date->ToWire();
    return "(null)";
}

std::string BooksTest::AmountAt(const wire::DataSet& set, std::size_t row, const char* field) {
    const auto& value = set.At(row, field);
    // Amounts print in their general form, so a test compares strings rather than numbers.
    if (const auto* amount = std::get_if<wire::Amount>(&value)) return amount->ToGeneral();
    return "(not an amount)";
}

namespace datasets {

const std::vector<Field>& ChartOfAccounts() {
    // Function-local statics are built once, even with several threads, and the returned
    // references stay valid for the whole run.
    static const std::vector<Field> f{{"acccode", FieldKind::Text, 100}, {"accname", FieldKind::Text, 25},
                                      {"description", FieldKind::Text, 50}, {"acctype", FieldKind::Text, 12}};
    return f;
}
const std::vector<Field>& VoucherBook() {
    static const std::vector<Field> f{{"voucher_", FieldKind::Text, 100}, {"voucherdate", FieldKind::Date, 0},
                                      {"accname", FieldKind::Text, 85},   {"debit", FieldKind::Amount, 0},
                                      {"credit", FieldKind::Amount, 0},   {"description", FieldKind::Text, 50},
                                      {"acccode", FieldKind::Text, 0}};
    return f;
}
const std::vector<Field>& Ledger() {
    static const std::vector<Field> f{{"voucherdate", FieldKind::Date, 0}, {"debit", FieldKind::Amount, 0},
                                      {"credit", FieldKind::Amount, 0},    {"description", FieldKind::Text, 50},
                                      {"voucherno_", FieldKind::Text, 50}};
    return f;
}
const std::vector<Field>& CashBook() {
    static const std::vector<Field> f{{"voucherdate", FieldKind::Date, 0},  {"debit", FieldKind::Amount, 0},
                                      {"credit", FieldKind::Amount, 0},     {"description", FieldKind::Text, 50},
                                      {"voucherno_", FieldKind::Text, 50}, {"accname", FieldKind::Text, 50}};
    return f;
}
const std::vector<Field>& OpeningBalances() {
    static const std::vector<Field> f{{"accname", FieldKind::Text, 50}, {"acccode", FieldKind::Text, 50},
                                      {"acctype", FieldKind::Text, 12}, {"opendb", FieldKind::Amount, 0},
                                      {"opencr", FieldKind::Amount, 0}};
    return f;
}
const std::vector<Field>& Balances() {
    static const std::vector<Field> f{{"accname", FieldKind::Text, 50}, {"acccode", FieldKind::Text, 50},
                                      {"opendb", FieldKind::Amount, 0},  {"opencr", FieldKind::Amount, 0},
                                      {"cdebit", FieldKind::Amount, 0},  {"ccredit", FieldKind::Amount, 0}};
    return f;
}
const std::vector<Field>& TrialBalance() {
    // Built once from a copy of the balance columns, with the two total columns added at the end.
    static const std::vector<Field> f = [] {
        auto fields = Balances();
        fields.push_back({"totaldebit", FieldKind::Amount, 0});
        fields.push_back({"totalcredit", FieldKind::Amount, 0});
        return fields;
    }();
    return f;
}

}  // namespace datasets
}  // namespace server_test
