// The voucher, report and backup operations check their roles and sessions on the service.
#include "tests/server/books_fixture.hpp"
#include "wire/reply.hpp"

namespace server_test {
namespace {

// One role-guarded operation: the path it is posted to, the role that opens it, the exact refusal
// a user without that role gets, the request fields, and whether it is a report.
struct Guarded {
    std::string path;
    std::string role;
    std::string refusal;
    Params fields;  // after sessionid
    // Reports answer a DATAPACKET on success, so TheRoleAloneOpensEachOperation checks them for a
    // packet instead of only for the absence of a permission error.
    bool report = false;
};

// The period shared by the two trial balance entries and the balance sheet entry.
const Params kPeriod{{"from", "1/1/2026"}, {"to", "1/31/2026"}};

// Built once on first call and kept for the whole run, so its entries keep their addresses and
// TheRoleAloneOpensEachOperation can take an entry's index from its address.
const std::vector<Guarded>& Operations() {
    static const std::vector<Guarded> kOperations{
        {"/FetchVoucher", "NEW_DEBIT_VOUCHER", "You do not have permission to work with debit vouchers.",
         {{"voucherno", "1"}, {"vtype", "dv"}}},
        {"/FetchVoucher", "NEW_JOURNAL_VOUCHER", "You do not have permission to work with journal vouchers.",
         {{"voucherno", "1"}, {"vtype", "jv"}}},
        {"/SearchVouchers", "NEW_CREDIT_VOUCHER", "You do not have permission to work with credit vouchers.",
         {{"datefrom", "1/1/2026"}, {"dateto", "1/2/2026"}, {"amountoption", "="}, {"vtype", "cv"}}},
        {"/RequestBackup", "BACKUP_DATABASE", "You do not have permission to make backups.", {}},
        {"/GetBackups", "RESTORE_DATABASE", "You do not have permission to restore backups.", {}},
        {"/RequestRestore", "RESTORE_DATABASE", "You do not have permission to restore backups.", {{"restore", "x"}}},
        {"/ReportVoucherBook", "REPORT_VOUCHER_BOOK", "You do not have permission to print the voucher book.",
         {{"from", "1/1/2026"}, {"to", "1/31/2026"}, {"dv", "1"}, {"cv", "1"}, {"jv", "1"}}, true},
        {"/ReportChartOfAccounts", "REPORT_CHART_OF_ACCOUNTS",
         "You do not have permission to print the chart of accounts.", {}, true},
        {"/ReportAccountLedger", "REPORT_ACCOUNT_LEDGER", "You do not have permission to print account ledgers.",
         {{"from", "1/1/2026"}, {"to", "1/31/2026"}, {"acccode", "1-1-1"}}, true},
        {"/ReportCashBook", "REPORT_CASH_BOOK", "You do not have permission to print the cash book.",
         {{"from", "1/1/2026"}, {"to", "1/31/2026"}, {"acccode", "1-1-1"}}, true},
        {"/ReportTrialBalanceWithBalance", "REPORT_TRIAL_BALANCE",
         "You do not have permission to print the trial balance.", kPeriod, true},
        {"/ReportTrialBalanceWithoutBalance", "REPORT_TRIAL_BALANCE",
         "You do not have permission to print the trial balance.", kPeriod, true},
        {"/ReportBalanceSheet", "REPORT_BALANCE_SHEET", "You do not have permission to print the balance sheet.",
         kPeriod, true},
        {"/ReportAccountReceiveable", "REPORT_ACCOUNTS_RECEIVEABLE",
         "You do not have permission to print the accounts receivable.", {}, true},
        {"/ReportAccountPayable", "REPORT_ACCOUNTS_PAYABLE",
         "You do not have permission to print the accounts payable.", {}, true},
        {"/ReportOpeningBalances", "REPORT_OPENING_BALANCES",
         "You do not have permission to print the opening balances.", {}, true},
    };
    return kOperations;
}

class BooksRoles : public BooksTest {
protected:
    // Builds the request element from the path without its leading slash (for example
    // "/FetchVoucher" gives "FetchVoucher"), adds sessionid first and then op.fields in their
    // listed order, and posts it to the path.
    pugi::xml_document Send(const Guarded& op, const std::string& session) {
        wire::XmlElement request(op.path.substr(1));
        request.Add("sessionid", session);
        for (const auto& [name, value] : op.fields) request.Add(name, value);
        return Call(op.path, request);
    }
    // Whether a reply is a data packet (reports answer one on success).
    static bool IsPacket(const pugi::xml_document& reply) { return std::string(reply.document_element().name()) == "DATAPACKET"; }
};

// The clerk's one role, VIEW_CHART_OF_ACCOUNTS, opens none of the listed operations, so each must
// answer its own refusal; the same request under an id that no Login returned must answer
// SESSION_EXPIRED instead.
TEST_P(BooksRoles, EachOperationNeedsItsRoleAndALiveSession) {
    AddUser("clerk", {"VIEW_CHART_OF_ACCOUNTS"});
    const std::string clerk = Login("clerk", "password-123");
    for (const auto& op : Operations()) {
        EXPECT_EQ(Error(Send(op, clerk)), op.refusal) << op.path;
        const auto expired = Send(op, "00ff");
        EXPECT_EQ(Text(expired, "errorcode"), "SESSION_EXPIRED") << op.path;
    }
    // Saving a voucher needs the role of its kind.
    for (const auto& [kind, message] : std::vector<std::pair<std::string, std::string>>{
             {"dv", "You do not have permission to enter debit vouchers."},
             {"cv", "You do not have permission to enter credit vouchers."},
             {"jv", "You do not have permission to enter journal vouchers."}}) {
        // The role refusal is what comes back here, whatever the line holds, because the clerk
        // holds none of the voucher roles.
        const auto request = VoucherRequest(clerk, kind, "1/1/2026", "", {{"5", "", "1", "1"}});
        // VoucherRequest names its element after the operation, so "/" plus the name is the path
        // to post to.
        EXPECT_EQ(Error(Call("/" + request.Name(), request)), message);
        const auto modify = VoucherRequest(clerk, kind, "1/1/2026", "", {{"5", "", "1", "1"}}, "1");
        // A request with a number is a modify request, refused with a change message; only its
        // first 33 characters are compared, so the wording after "cha" is not pinned by this test.
        EXPECT_EQ(Error(Call("/" + modify.Name(), modify)).substr(0, 33), "You do not have permission to cha");
    }
}

// Each operation gets a fresh user holding exactly its role and nothing else.
TEST_P(BooksRoles, TheRoleAloneOpensEachOperation) {
    for (const auto& op : Operations()) {
        // The pointer difference is the entry's index in the shared static vector, so the third
        // entry gives user "u2" and every operation gets a distinct user name.
        AddUser("u" + std::to_string(&op - Operations().data()), {op.role});
        const std::string session = Login("u" + std::to_string(&op - Operations().data()), "password-123");
        const auto reply = Send(op, session);
        // Other operations may still fail for reasons of their own (a voucher or backup that is
        // not there), so only a permission refusal counts as a failure for them.
        if (op.report) {
            EXPECT_TRUE(IsPacket(reply)) << op.path << ": " << Text(reply, "error");
        } else {
            EXPECT_EQ(Text(reply, "error").find("permission"), std::string::npos) << op.path << ": " << Text(reply, "error");
        }
    }
}

QUILLMARK_ON_EVERY_BACKEND(BooksRoles);

}  // namespace
}  // namespace server_test
