// Company options: the profile and the four special accounts.
#include "tests/server/server_fixture.hpp"

namespace server_test {
namespace {

class Options : public ServerTest {
protected:
    pugi::xml_document Load() { return Call("/GetOptions", Request("GetOptions", {{"sessionid", Admin()}})); }
    // accounts must hold at least four codes. They are sent in the fixed order below, after the
    // profile fields, with sessionid last.
    pugi::xml_document Save(Fields profile, const std::vector<std::string>& accounts) {
        wire::XmlElement request("ModifyOptions");
        auto& options = request.AddGroup("Options");
        for (const auto& [name, value] : profile) options.Add(name, value);
        // The names map to accounts[0] through accounts[3]: cash, cash-and-bank, receivable and
        // payable.
        const char* names[] = {"acccash", "acccashbank", "accreceiveable", "accpayable"};
        for (std::size_t i = 0; i != 4; ++i) options.Add(names[i], accounts[i]);
        request.Add("sessionid", Admin());
        return Call("/ModifyOptions", request);
    }
};

TEST_P(Options, SavedOptionsComeBackAndLeftOutProfileValuesAreEmptied) {
    // " 1-1-2 " comes back trimmed. The second save leaves out address and web, which come back
    // empty, and its empty cash-and-bank code clears that account.
    ASSERT_TRUE(Succeeded(Save({{"companyname", "A=B & C"}, {"address", "1 Road\nTown"}, {"web", "w.example"}},
                               {"1-1-1", " 1-1-2 ", "1-2", "2-1"})));
    auto reply = Load();
    EXPECT_EQ(Text(reply, "companyname"), "A=B & C");
    EXPECT_EQ(Text(reply, "address"), "1 Road\nTown");
    EXPECT_EQ(Text(reply, "web"), "w.example");
    EXPECT_EQ(Text(reply, "acccashbank"), "1-1-2");
    ASSERT_TRUE(Succeeded(Save({{"companyname", "Only name"}}, {"1-1-1", "", "1-2", "2-1"})));
    reply = Load();
    EXPECT_EQ(Text(reply, "companyname"), "Only name");
    EXPECT_EQ(Text(reply, "web"), "");
    EXPECT_EQ(Text(reply, "address"), "");
    EXPECT_EQ(Text(reply, "acccashbank"), "");
}

TEST_P(Options, AnUnknownAccountCodeIsNamedAndNothingChanges) {
    // 1-9 is not in the chart. The error names the field as the receivable account, and nothing
    // else in the request is saved, so companyname stays "Before".
    ASSERT_TRUE(Succeeded(Save({{"companyname", "Before"}}, {"1-1-1", "1-1-2", "1-2", "2-1"})));
    EXPECT_EQ(Error(Save({{"companyname", "After"}}, {"1-1-1", "1-1-2", "1-9", "2-1"})),
              "The accounts receivable account \"1-9\" is not an account code of the chart of accounts.");
    const auto reply = Load();
    EXPECT_EQ(Text(reply, "companyname"), "Before");
    EXPECT_EQ(Text(reply, "accreceiveable"), "1-2");
}

TEST_P(Options, ARequestWithoutOptionsIsRefused) {
    // A request carrying only sessionid lacks the Options group and is refused as incomplete.
    EXPECT_EQ(Error(Call("/ModifyOptions", Request("ModifyOptions", {{"sessionid", Admin()}}))),
              "The request is incomplete: Element \"Options\" is missing.");
}

QUILLMARK_ON_EVERY_BACKEND(Options);

}  // namespace
}  // namespace server_test
