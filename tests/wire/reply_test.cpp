/*
 * Checks the XML side of the wire layer. XmlElement builds request XML and ParseXml turns bytes
 * into a pugixml document. The reader helpers, ListItems and the three success tests read that
 * document back. ReadChildText takes the first child with that exact, case-sensitive name and
 * demands one piece of plain text; ReadOptionalText relaxes only the missing or empty case.
 * ApplyTestA, B and C all decide on the first isSuccess but differ on values other than 0 and 1
 * and on needing error text. ReplyEnvelope is checked by serializing a reply and reading it with
 * the same readers.
 */
#include <gtest/gtest.h>

#include "wire/envelope.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"
#include "wire/xml_writer.hpp"

namespace {

using wire::Outcome;

// The readers search the children of the document element, the reply's outer tag.
pugi::xml_node Root(const pugi::xml_document& doc) { return doc.document_element(); }

TEST(XmlElement, WritesElementsInOrderWithoutWhiteSpace) {
    // Add returns the element it was called on, so calls chain. AddGroup returns the new child, so
    // the chained Adds land inside Options while sessionid goes on the request.
    wire::XmlElement request("ModifyOptions");
    auto& options = request.AddGroup("Options");
    options.Add("companyname", "A & <B>").Add("address", "line 1\nline 2").Add("phone", "");
    request.Add("sessionid", "abc");
    // Tags are written with no whitespace between them, '&', '<' and '>' are escaped, the newline
    // stays as written, and an empty value becomes an open and close pair.
    EXPECT_EQ(request.Serialize(),
              "<ModifyOptions><Options><companyname>A &amp; &lt;B&gt;</companyname>"
              "<address>line 1\nline 2</address><phone></phone></Options>"
              "<sessionid>abc</sessionid></ModifyOptions>");
}

TEST(XmlElement, TextWithLineBreaksReadsBackAsWritten) {
    // XML line-end handling turns raw CR and CRLF into LF when parsing, so reading every text back
    // unchanged shows that the writer's output keeps them.
    for (const std::string text : {"Rent\r\nJanuary", "a\rb", "a\nb", "\r\n\r\n"}) {
        wire::XmlElement request("CreateDebitVoucher");
        request.Add("description", text);
        auto doc = wire::ParseXml(request.Serialize());
        EXPECT_EQ(wire::ReadChildText(Root(doc), "description"), text);
    }
}

TEST(ParseXml, DecodesByMarkDeclarationOrUtf8) {
    // "é" as UTF-8, as UTF-8 after a byte-order mark, and as Latin-1 under its declaration.
    const std::string utf8 = "<r><v>\xC3\xA9</v></r>";
    // Prepending the UTF-8 byte-order mark must not change the text read.
    const std::string bom = "\xEF\xBB\xBF" + utf8;
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><v>\xE9</v></r>";
    // The length is explicit because the UTF-16LE bytes contain zeros that would end a C string: 2
    // mark bytes plus 8 characters of 2 bytes each gives 18.
    const std::string utf16le("\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18);
    for (const auto& bytes : {utf8, bom, latin1}) {
        auto doc = wire::ParseXml(bytes);
        EXPECT_EQ(wire::ReadChildText(Root(doc), "v"), "\xC3\xA9");
    }
    auto doc = wire::ParseXml(utf16le);
    // The UTF-16 document is read through pugixml directly and must still yield the same UTF-8
    // text.
    EXPECT_STREQ(Root(doc).child_value(), "\xC3\xA9");
}

TEST(ParseXml, RefusesWhatIsNotADocument) {
    // Empty input, plain text, mismatched tags and a declaration with no element must all throw
    // WireError.
    for (const char* bytes : {"", "hello", "<html><body>oops</html>", "<a><b></a>", "<?xml version=\"1.0\"?>"}) {
        EXPECT_THROW(wire::ParseXml(bytes), wire::WireError) << bytes;
    }
}

TEST(ReadChildText, TakesTheFirstChildOfThatExactName) {
    auto doc = wire::ParseXml(
        "<Anything><isSuccess>1</isSuccess><isSuccess>0</isSuccess><Name>upper</Name><name> x &amp; y </name>"
        "<blank> </blank></Anything>");
    // Only the first isSuccess counts and "Name" does not match "name". Entities are decoded, but
    // surrounding blanks are kept, and a single blank is valid text.
    EXPECT_EQ(wire::ReadChildText(Root(doc), "isSuccess"), "1");
    EXPECT_EQ(wire::ReadChildText(Root(doc), "name"), " x & y ");
    EXPECT_EQ(wire::ReadChildText(Root(doc), "blank"), " ");
}

TEST(ReadChildText, FailsNamingTheElement) {
    auto doc = wire::ParseXml(
        "<r><empty></empty><selfclosed/><nested><a>1</a></nested><mixed>a<b/>c</mixed>"
        "<twopieces>a<![CDATA[b]]></twopieces></r>");
    // A failing read gives a message that names the element in quotes. An element with no text,
    // self-closed or not, is "empty". Child elements, mixed content, or text split by a CDATA
    // section are "not plain text".
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing", "Element \"missing\" is missing."},
        {"empty", "Element \"empty\" is empty."},
        {"selfclosed", "Element \"selfclosed\" is empty."},
        {"nested", "Element \"nested\" does not hold plain text."},
        {"mixed", "Element \"mixed\" does not hold plain text."},
        {"twopieces", "Element \"twopieces\" does not hold plain text."},
    };
    for (const auto& c : cases) {
        try {
            wire::ReadChildText(Root(doc), c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const wire::WireError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // ChildPresent is false for all of these, including elements that exist but hold no
        // readable text.
        EXPECT_FALSE(wire::ChildPresent(Root(doc), c.name)) << c.name;
    }
}

TEST(ReadOptionalText, MissingOrEmptyIsEmptyText) {
    auto doc = wire::ParseXml("<r><d></d><e>text</e><f><g/></f></r>");
    EXPECT_EQ(wire::ReadOptionalText(Root(doc), "missing"), "");
    EXPECT_EQ(wire::ReadOptionalText(Root(doc), "d"), "");
    EXPECT_EQ(wire::ReadOptionalText(Root(doc), "e"), "text");
    // "f" holds only a child element, which is still an error for the optional reader. Only
    // absence and emptiness give empty text.
    EXPECT_THROW(wire::ReadOptionalText(Root(doc), "f"), wire::WireError);
}

TEST(ListItems, WalksEveryContainerAndSkipsOtherNames) {
    auto doc = wire::ParseXml(
        "<Login><Roles><Role><name>A</name></Role><Other/><Role><name>B</name></Role></Roles>"
        "<Something><Role><name>X</name></Role></Something>"
        "<Roles><Role><name>A</name></Role></Roles><roles><Role><name>Y</name></Role></roles></Login>");
    std::vector<std::string> names;
    // ListItems searches every container named exactly "Roles" and returns only its children named
    // "Role". Other, the Role under Something, and the one under lower-case "roles" are skipped,
    // while A appears twice from two Roles containers.
    for (auto item : wire::ListItems(Root(doc), "Roles", "Role")) names.push_back(wire::ReadChildText(item, "name"));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A"}));
}

// One reply and the outcome expected from tests A, B and C in turn.
struct SuccessCase {
    const char* reply;
    Outcome a, b, c;
};

TEST(SuccessTests, DecideByTheFirstIsSuccess) {
    // The table encodes these rules. 0 with error text gives ShowError under A and B but DoNothing
    // under C. 1 succeeds under all three. Any other value, such as 2 or "yes", succeeds only
    // under B. A second isSuccess is ignored.
    const SuccessCase cases[] = {
        {"<r><isSuccess>0</isSuccess><error>No.</error></r>", Outcome::ShowError, Outcome::ShowError,
         Outcome::DoNothing},
        {"<r><isSuccess>1</isSuccess></r>", Outcome::Succeeded, Outcome::Succeeded, Outcome::Succeeded},
        {"<r><isSuccess>2</isSuccess></r>", Outcome::DoNothing, Outcome::Succeeded, Outcome::DoNothing},
        {"<r><isSuccess>yes</isSuccess></r>", Outcome::DoNothing, Outcome::Succeeded, Outcome::DoNothing},
        {"<r><isSuccess>1</isSuccess><isSuccess>0</isSuccess></r>", Outcome::Succeeded, Outcome::Succeeded,
         Outcome::Succeeded},
        {"<r><isSuccess>0</isSuccess><isSuccess>1</isSuccess><error>No.</error></r>", Outcome::ShowError,
         Outcome::ShowError, Outcome::DoNothing},
    };
    for (const auto& c : cases) {
        auto doc = wire::ParseXml(c.reply);
        EXPECT_EQ(wire::ApplyTestA(Root(doc)).outcome, c.a) << c.reply;
        EXPECT_EQ(wire::ApplyTestB(Root(doc)).outcome, c.b) << c.reply;
        EXPECT_EQ(wire::ApplyTestC(Root(doc)).outcome, c.c) << c.reply;
    }
}

TEST(SuccessTests, FailureCarriesTheServiceTextExactly) {
    auto doc = wire::ParseXml("<r><isSuccess>0</isSuccess><error> Account &quot;5&quot; is in use </error></r>");
    // The error text keeps its surrounding blanks and has its entities decoded.
    EXPECT_EQ(wire::ApplyTestA(Root(doc)).error, " Account \"5\" is in use ");
    EXPECT_EQ(wire::ApplyTestB(Root(doc)).error, " Account \"5\" is in use ");
}

TEST(SuccessTests, MissingPiecesFailTheRead) {
    // A and B throw when isSuccess is missing or empty, or when a 0 comes without error text.
    for (const char* reply : {"<r/>", "<r><isSuccess></isSuccess></r>", "<r><isSuccess>0</isSuccess></r>"}) {
        auto doc = wire::ParseXml(reply);
        EXPECT_THROW(wire::ApplyTestA(Root(doc)), wire::WireError) << reply;
        EXPECT_THROW(wire::ApplyTestB(Root(doc)), wire::WireError) << reply;
    }
    // Test C reads no error text, so a bare "0" is simply silent.
    auto doc = wire::ParseXml("<r><isSuccess>0</isSuccess></r>");
    EXPECT_EQ(wire::ApplyTestC(Root(doc)).outcome, Outcome::DoNothing);
}

TEST(ReplyEnvelope, RoundTripsThroughTheReaders) {
    auto ok = wire::ReplyEnvelope::Success("Login");
    // Payload gives the element that holds the reply's content. The chain nests Roles, then Role,
    // with name inside Role, so ListItems finds exactly one item.
    ok.Payload().Add("userid", "7").AddGroup("Roles").AddGroup("Role").Add("name", "MANAGE_USERS");
    auto doc = wire::ParseXml(ok.Serialize());
    EXPECT_EQ(wire::ApplyTestB(Root(doc)).outcome, Outcome::Succeeded);
    EXPECT_EQ(wire::ReadChildText(Root(doc), "userid"), "7");
    ASSERT_EQ(wire::ListItems(Root(doc), "Roles", "Role").size(), 1u);

    // A failure envelope carries the message as the error text and the code as errorcode, and test
    // A must return the message unchanged.
    const auto failed = wire::ReplyEnvelope::Failure("GetUsers", "Your session has expired. Please log in again.",
                                                      std::string(wire::kSessionExpired));
    doc = wire::ParseXml(failed.Serialize());
    const auto verdict = wire::ApplyTestA(Root(doc));
    EXPECT_EQ(verdict.outcome, Outcome::ShowError);
    EXPECT_EQ(verdict.error, "Your session has expired. Please log in again.");
    EXPECT_EQ(wire::ReadChildText(Root(doc), "errorcode"), "SESSION_EXPIRED");
}

}  // namespace
