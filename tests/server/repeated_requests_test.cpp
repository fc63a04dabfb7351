// Requests repeated after a lost reply, changes made over someone else's, and searches broader than
// the reply limit, on every back end.
#include <chrono>
#include <future>

#include "server/books/voucher_store.hpp"
#include "server/ops/idempotency.hpp"
#include "tests/server/books_fixture.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"

namespace server_test {
namespace {

using RepeatedRequests = BooksTest;

// One POST carrying an Idempotency-Key header, as the client sends a save; the reply document.
pugi::xml_document PostWithKey(unsigned short port, const std::string& path, const wire::XmlElement& request,
                               const std::string& key) {
    const std::string body = wire::FormEncodeBody(request.Serialize());
    const std::string raw = test_support::SendRaw(
        port, "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                               "Idempotency-Key: " + key + "\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\n\r\n" + body);
    pugi::xml_document reply;
    const auto at = raw.find("\r\n\r\n");
    EXPECT_NE(at, std::string::npos) << raw;
    if (at != std::string::npos) reply.load_string(raw.substr(at + 4).c_str());
    return reply;
}

TEST_P(RepeatedRequests, ARepeatedKeyIsAnsweredWithTheFirstOutcomeAndBooksNothingMore) {
    const auto port = Server().Port();
    const auto payment = VoucherRequest(Admin(), "dv", "3/2/2026", "Rent", {{"5", "March", "900"}});
    const auto first = PostWithKey(port, "/CreateDebitVoucher", payment, "key-1");
    ASSERT_TRUE(Succeeded(first)) << Error(first);
    EXPECT_EQ(Text(first, "voucherno"), "DV-1");
    // The same save again, from a new session too (a login between the tries).
    const auto again = PostWithKey(port, "/CreateDebitVoucher",
                                   VoucherRequest(Login("admin", test_support::TempServer::kAdminPassword), "dv",
                                                  "3/2/2026", "Rent", {{"5", "March", "900"}}),
                                   "key-1");
    EXPECT_EQ(Text(again, "voucherno"), "DV-1");
    const auto second = Call("/FetchVoucher",
                             Request("FetchVoucher", {{"sessionid", Admin()}, {"voucherno", "DV-2"}, {"vtype", "dv"}}));
    EXPECT_EQ(Error(second), "There is no debit voucher DV-2.") << "nothing more was booked";

    // A key that came with another request is refused; a request without a key books as before.
    const auto other = PostWithKey(port, "/CreateDebitVoucher",
                                   VoucherRequest(Admin(), "dv", "3/2/2026", "Rent", {{"5", "March", "901"}}), "key-1");
    EXPECT_FALSE(Succeeded(other));
    EXPECT_EQ(Error(other), "This Idempotency-Key was already used for another request; send a new key with each new "
                            "request.");
    EXPECT_EQ(Saved("dv", "3/2/2026", "Rent", {{"5", "March", "900"}}), "DV-2");

    // A refusal is not kept: the same request and key are judged afresh.
    const auto refused = VoucherRequest(Admin(), "dv", "3/3/2026", "", {{"9-9", "", "5"}});
    EXPECT_FALSE(Succeeded(PostWithKey(port, "/CreateDebitVoucher", refused, "key-2")));
    EXPECT_TRUE(Error(PostWithKey(port, "/CreateDebitVoucher", refused, "key-2")).starts_with("Line 1: "));

    // Each user's keys are their own.
    AddUser("clerk", {"NEW_DEBIT_VOUCHER"});
    const auto clerks = PostWithKey(port, "/CreateDebitVoucher",
                                    VoucherRequest(Login("clerk", "password-123"), "dv", "3/2/2026", "Rent",
                                                   {{"5", "March", "900"}}),
                                    "key-1");
    EXPECT_EQ(Text(clerks, "voucherno"), "DV-3");
    EXPECT_FALSE(Succeeded(PostWithKey(port, "/CreateDebitVoucher", payment, "two words")));

    // Keys are kept at least a day; after two they are forgotten. (Sessions expire meanwhile.)
    const auto paymentNow = [&] {
        return VoucherRequest(Login("admin", test_support::TempServer::kAdminPassword), "dv", "3/2/2026", "Rent",
                              {{"5", "March", "900"}});
    };
    Server().AdvanceClock(24 * 3600);
    EXPECT_EQ(Text(PostWithKey(port, "/CreateDebitVoucher", paymentNow(), "key-1"), "voucherno"), "DV-1");
    Server().AdvanceClock(2 * 24 * 3600);
    EXPECT_EQ(Text(PostWithKey(port, "/CreateDebitVoucher", paymentNow(), "key-1"), "voucherno"), "DV-4");
}

// A keyed request waits only for one with the same key and user: saves with keys of their own
// go on side by side while another is still being carried out. (SQLite writers take turns on
// the whole database anyway.)
TEST_P(RepeatedRequests, OnlyARequestWithTheSameKeyWaitsForTheFirst) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "SQLite writers hold the whole database";
    auto& db = Server().Database();
    store::Transaction first(db, store::Intent::Write);
    ops::idempotency::Lock(first, 1, "key-1");
    const auto lockIn = [&](long long user, std::string key) {
        return std::async(std::launch::async, [&db, user, key] {
            store::Transaction tx(db, store::Intent::Write);
            ops::idempotency::Lock(tx, user, key);
            tx.Commit();
        });
    };
    // Every waiter is held here until the first request ends, so a failure cannot leave one stuck.
    auto otherKey = lockIn(1, "key-2");
    auto otherUser = lockIn(2, "key-1");
    constexpr auto kPatience = std::chrono::seconds(10);
    const bool otherKeyWent = otherKey.wait_for(kPatience) == std::future_status::ready;
    const bool otherUserWent = otherUser.wait_for(kPatience) == std::future_status::ready;
    auto same = lockIn(1, "key-1");
    const bool sameWent = same.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    first.Commit();
    EXPECT_TRUE(otherKeyWent) << "another key waited for the first request";
    EXPECT_TRUE(otherUserWent) << "another user's key waited for the first request";
    EXPECT_FALSE(sameWent) << "the same key went on while the first request was open";
    for (auto* waiter : {&otherKey, &otherUser, &same}) {
        EXPECT_EQ(waiter->wait_for(kPatience), std::future_status::ready);
        waiter->get();
    }
}

TEST_P(RepeatedRequests, AChangeOverSomeoneElsesIsRefusedNamingThemUnlessItCarriesNoRevision) {
    const auto number = Saved("dv", "3/2/2026", "Rent", {{"5", "March", "900"}});
    const auto fetch = Request("FetchVoucher", {{"sessionid", Admin()}, {"voucherno", number}, {"vtype", "dv"}});
    const auto loaded = Call("/FetchVoucher", fetch);
    const std::string revision = Text(loaded, "revision");
    EXPECT_FALSE(revision.empty());
    EXPECT_EQ(Text(loaded, "voucherdate"), "3/2/2026");
    EXPECT_EQ(Text(loaded, "voucherdescription"), "Rent");

    AddUser("clerk", {"NEW_DEBIT_VOUCHER"});
    auto change = VoucherRequest(Login("clerk", "password-123"), "dv", "3/2/2026", "Rent", {{"5", "March", "950"}},
                                 number);
    change.Add("revision", revision);
    ASSERT_TRUE(Succeeded(Call("/ModifyDebitVoucher", change)));

    auto stale = VoucherRequest(Admin(), "dv", "3/2/2026", "Rent", {{"5", "March", "1000"}}, number);
    stale.Add("revision", revision);
    const auto refused = Call("/ModifyDebitVoucher", stale);
    EXPECT_FALSE(Succeeded(refused));
    EXPECT_EQ(Text(refused, "errorcode"), "VOUCHER_CHANGED");
    EXPECT_TRUE(Error(refused).starts_with("Voucher DV-1 was changed by clerk on ")) << Error(refused);
    EXPECT_EQ(Fetch("dv", number)[0].debit, "950.00");

    // Loaded again, the change goes; a change without a revision goes whatever happened.
    auto fresh = VoucherRequest(Admin(), "dv", "3/2/2026", "Rent", {{"5", "March", "1000"}}, number);
    fresh.Add("revision", Text(Call("/FetchVoucher", fetch), "revision"));
    EXPECT_TRUE(Succeeded(Call("/ModifyDebitVoucher", fresh))) << Error(Call("/ModifyDebitVoucher", fresh));
    EXPECT_TRUE(Succeeded(Save("dv", "3/2/2026", "Rent", {{"5", "March", "1100"}}, number)));
    EXPECT_EQ(Fetch("dv", number)[0].debit, "1100.00");
}

TEST_P(RepeatedRequests, ABroadSearchAnswersTheNewestThousandAndCountsTheRest) {
    {
        store::Transaction tx(Server().Database(), store::Intent::Write);
        for (int i = 0; i < 1003; ++i) {
            books::Draft draft;
            draft.kind = books::Kind::Credit;
            draft.date = wire::Date::FromYmd(2025, 1 + i % 12, 1 + i % 28);
            draft.lines.push_back({1, i % 2 ? "4" : "1-2", "", {}, wire::Amount::FromCents(100 + i)});
            books::CreateVoucher(tx, draft, {1, "admin"}, 0);
        }
        tx.Commit();
    }
    const auto search = [&](Params extra) {
        Params fields{{"sessionid", Admin()}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        wire::XmlElement request("SearchVoucher");
        for (const auto& [name, value] : fields) request.Add(name, value);
        return Call("/SearchVouchers", request);
    };
    const auto all = search({{"datefrom", "8/14/1975"}, {"dateto", "12/31/2030"}, {"amountoption", "="}, {"vtype", "cv"}});
    ASSERT_TRUE(Succeeded(all)) << Error(all);
    const auto rows = wire::ListItems(all.document_element(), "Vouchers", "Voucher");
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(Text(all, "more"), "3");
    // The newest by date and number, oldest of them first: left out are the three earliest, all
    // of 1/1/2025 (the 1st, 85th and 169th booked).
    EXPECT_EQ(std::string(rows.front().child_value("voucherdate")), "1/1/2025");
    EXPECT_EQ(std::string(rows.front().child_value("voucherno")), "CV-253");
    EXPECT_EQ(std::string(rows.back().child_value("voucherdate")), "12/28/2025");

    const auto account = search({{"acccode", "4"}, {"datefrom", "8/14/1975"}, {"dateto", "12/31/2030"},
                                 {"amountoption", "="}, {"vtype", "cv"}});
    EXPECT_EQ(wire::ListItems(account.document_element(), "Vouchers", "Voucher").size(), 501u);
    EXPECT_FALSE(account.document_element().child("more"));
}

QUILLMARK_ON_EVERY_BACKEND(RepeatedRequests);

}  // namespace
}  // namespace server_test
