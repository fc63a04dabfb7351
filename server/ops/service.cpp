#include "server/ops/service.hpp"

#include <array>

#include <spdlog/spdlog.h>

#include "server/ops/accounts.hpp"
#include "server/ops/backups.hpp"
#include "server/ops/opening_balances.hpp"
#include "server/ops/options.hpp"
#include "server/ops/reports.hpp"
#include "server/ops/sessions.hpp"
#include "server/ops/users.hpp"
#include "server/ops/vouchers.hpp"
#include "server/roles.hpp"
#include "wire/envelope.hpp"
#include "wire/error.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"

namespace ops {
namespace {

using store::Intent;

// Who may call an operation: anyone (Login only), any live session, or a session whose user
// holds `role`; `denied` completes "You do not have permission to ...".
struct Operation {
    std::string_view path;
    std::string_view root;  // the reply's root element: the operation's name
    std::string_view role;  // empty: a live session is enough
    std::string_view denied;
    Intent intent;
    Handler handler;
};

constexpr std::array kOperations{
    Operation{"/ChangePassword", "ChangePassword", {}, {}, Intent::Write, ChangePassword},
    Operation{"/GetOptions", "GetOptions", {}, {}, Intent::Read, GetOptions},
    Operation{"/ModifyOptions", "ModifyOptions", roles::kManageOptions, "change the company options",
              Intent::Write, ModifyOptions},
    Operation{"/GetChartOfAccounts", "GetChartOfAccounts", {}, {}, Intent::Read, GetChartOfAccounts},
    Operation{"/CreateAccount", "CreateAccount", roles::kCreateAccounts, "create accounts",
              Intent::Write, CreateAccount},
    Operation{"/ModifyAccount", "ModifyAccount", roles::kModifyAccounts, "change accounts",
              Intent::Write, ModifyAccount},
    Operation{"/GetOpeningBalances", "GetOptions", roles::kOpeningBalances, "see the opening balances",
              Intent::Read, GetOpeningBalances},
    Operation{"/UpdateOpeningBalances", "UpdateOpeningBalances", roles::kOpeningBalances,
              "change the opening balances", Intent::Write, UpdateOpeningBalances},
    Operation{"/GetUsers", "GetUsers", roles::kManageUsers, "manage users", Intent::Read, GetUsers},
    Operation{"/CreateUser", "CreateUser", roles::kManageUsers, "manage users", Intent::Write, CreateUser},
    Operation{"/ModifyUser", "ModifyUser", roles::kManageUsers, "manage users", Intent::Write, ModifyUser},
    Operation{"/GetUserRoles", "GetRoles", roles::kManageUsers, "manage users", Intent::Read, GetUserRoles},
    Operation{"/UpdateUserRoles", "UpdateUserRoles", roles::kManageUsers, "manage users", Intent::Write,
              UpdateUserRoles},
    Operation{"/CreateDebitVoucher", "CreateDebitVoucher", roles::kNewDebitVoucher, "enter debit vouchers",
              Intent::Write, CreateDebitVoucher},
    Operation{"/ModifyDebitVoucher", "ModifyDebitVoucher", roles::kNewDebitVoucher, "change debit vouchers",
              Intent::Write, ModifyDebitVoucher},
    Operation{"/CreateCreditVoucher", "CreateCreditVoucher", roles::kNewCreditVoucher, "enter credit vouchers",
              Intent::Write, CreateCreditVoucher},
    Operation{"/ModifyCreditVoucher", "ModifyCreditVoucher", roles::kNewCreditVoucher, "change credit vouchers",
              Intent::Write, ModifyCreditVoucher},
    Operation{"/CreateJournalVoucher", "CreateJournalVoucher", roles::kNewJournalVoucher,
              "enter journal vouchers", Intent::Write, CreateJournalVoucher},
    Operation{"/ModifyJournalVoucher", "ModifyJournalVoucher", roles::kNewJournalVoucher,
              "change journal vouchers", Intent::Write, ModifyJournalVoucher},
    // These two check the role of the voucher kind the request names.
    Operation{"/FetchVoucher", "FetchVoucher", {}, {}, Intent::Read, FetchVoucher},
    Operation{"/SearchVouchers", "SearchVoucher", {}, {}, Intent::Read, SearchVouchers},
    // A backup only reads the books; on SQLite its read transaction sees one state of them
    // without holding back writers.
    Operation{"/RequestBackup", "RequestBackup", roles::kBackupDatabase, "make backups", Intent::Read,
              RequestBackup},
    Operation{"/GetBackups", "GetBackups", roles::kRestoreDatabase, "restore backups", Intent::Read, GetBackups},
    Operation{"/RequestRestore", "RequestRestore", roles::kRestoreDatabase, "restore backups", Intent::Write,
              RequestRestore},
};

// The reports answer data packets; a refusal is the usual envelope.
struct ReportOperation {
    std::string_view path;
    std::string_view root;
    std::string_view role;
    std::string_view denied;
    ReportHandler handler;
};

constexpr std::array kReports{
    ReportOperation{"/ReportVoucherBook", "ReportVoucherBook", "REPORT_VOUCHER_BOOK", "print the voucher book",
                    ReportVoucherBook},
    ReportOperation{"/ReportChartOfAccounts", "ReportChartOfAccounts", "REPORT_CHART_OF_ACCOUNTS",
                    "print the chart of accounts", ReportChartOfAccounts},
    ReportOperation{"/ReportAccountLedger", "ReportAccountLedger", "REPORT_ACCOUNT_LEDGER",
                    "print account ledgers", ReportAccountLedger},
    ReportOperation{"/ReportCashBook", "ReportCashBook", "REPORT_CASH_BOOK", "print the cash book", ReportCashBook},
    ReportOperation{"/ReportTrialBalanceWithBalance", "ReportTrialBalanceWithBalance", "REPORT_TRIAL_BALANCE",
                    "print the trial balance", ReportTrialBalanceWithBalance},
    ReportOperation{"/ReportTrialBalanceWithoutBalance", "ReportTrialBalanceWithoutBalance",
                    "REPORT_TRIAL_BALANCE", "print the trial balance", ReportTrialBalanceWithoutBalance},
    ReportOperation{"/ReportBalanceSheet", "ReportBalanceSheet", "REPORT_BALANCE_SHEET",
                    "print the balance sheet", ReportBalanceSheet},
    ReportOperation{"/ReportAccountReceiveable", "ReportAccountReceiveable", "REPORT_ACCOUNTS_RECEIVEABLE",
                    "print the accounts receivable", ReportAccountReceiveable},
    ReportOperation{"/ReportAccountPayable", "ReportAccountPayable", "REPORT_ACCOUNTS_PAYABLE",
                    "print the accounts payable", ReportAccountPayable},
    ReportOperation{"/ReportOpeningBalances", "ReportOpeningBalances", "REPORT_OPENING_BALANCES",
                    "print the opening balances", ReportOpeningBalances},
};

const ReportOperation* FindReport(std::string_view path) {
    for (const auto& report : kReports) {
        if (report.path == path) return &report;
    }
    return nullptr;
}

const Operation* FindOperation(std::string_view path) {
    for (const auto& op : kOperations) {
        if (op.path == path) return &op;
    }
    return nullptr;
}

Reply Failure(std::string_view root, const std::string& message, std::string code, std::string result) {
    Reply reply;
    reply.body = wire::ReplyEnvelope::Failure(std::string(root), message, std::move(code)).Serialize();
    reply.result = std::move(result);
    return reply;
}

// Database errors quote the statement's bound values (hashes, names); the log keeps the error only.
std::string WithoutValues(std::string message) {
    if (const auto at = message.find(" with :"); at != std::string::npos) message.erase(at);
    return message;
}

// Part of a report has gone out when it fails: no envelope can follow; the client sees a reply
// that ends early.
Reply BrokenOff(std::string_view path, const std::string& message, std::string user) {
    spdlog::warn("{} failed after part of its reply was sent: {}", path, WithoutValues(message));
    return Reply{200, {}, std::move(user), "broken off", true, true};
}

struct Outcome {
    std::string user;
    std::string touchHash;  // a session whose last-seen time is due for a refresh
    bool streaming = false;  // a piece of the reply has been sent
};

void RunOperation(store::Database& db, const Settings& settings, std::int64_t now, const Operation& op,
                  pugi::xml_node request, wire::XmlElement& reply, Outcome& outcome) {
    store::Transaction tx(db, op.intent);
    bool stale = false;
    const auto caller = FindSession(tx, settings, now, ReadOptional(request, "sessionid"), stale);
    if (!caller) throw Refusal(std::string(kSessionExpiredMessage), std::string(wire::kSessionExpired));
    outcome.user = caller->userName;
    if (!op.role.empty() && !HasRole(tx, caller->userId, op.role)) {
        throw Refusal("You do not have permission to " + std::string(op.denied) + ".");
    }
    Context ctx{tx, settings, now, *caller};
    op.handler(ctx, request, reply);
    tx.Commit();
    if (stale) outcome.touchHash = caller->tokenHash;
}

// A report is one read transaction too; its packet is the reply body.
std::string RunReport(store::Database& db, const Settings& settings, std::int64_t now, const ReportOperation& op,
                      pugi::xml_node request, ReplyStream* stream, Outcome& outcome) {
    store::Transaction tx(db, Intent::Read);
    bool stale = false;
    const auto caller = FindSession(tx, settings, now, ReadOptional(request, "sessionid"), stale);
    if (!caller) throw Refusal(std::string(kSessionExpiredMessage), std::string(wire::kSessionExpired));
    outcome.user = caller->userName;
    if (!HasRole(tx, caller->userId, op.role)) {
        throw Refusal("You do not have permission to " + std::string(op.denied) + ".");
    }
    Context ctx{tx, settings, now, *caller};
    if (stream) {
        ctx.reportOutput = [stream, &outcome](std::string_view piece) {
            outcome.streaming = true;
            stream->Send(piece);
        };
    }
    std::string packet = op.handler(ctx, request);
    tx.Commit();
    if (stale) outcome.touchHash = caller->tokenHash;
    return packet;
}

}  // namespace

Service::Service(store::Database& db, Settings settings, clock_source::Clock clock)
    : db_(db), settings_(settings), clock_(std::move(clock)) {
    if (settings_.backupDir.empty() && db_.GetBackend() == store::Backend::Sqlite) {
        settings_.backupDir = std::filesystem::path(db_.Describe()).parent_path() / "backups";
    }
}

void Service::RefreshSession(const std::string& tokenHash, std::int64_t now) {
    // The operation has committed; a failed refresh only shortens the session's idle time.
    try {
        TouchSession(db_, tokenHash, now);
    } catch (const std::exception& e) {
        spdlog::warn("Could not refresh a session: {}", e.what());
    }
}

Reply Service::Handle(std::string_view path, std::string_view body, const std::string& clientAddress,
                      ReplyStream* stream) {
    const bool isLogin = path == "/Login";
    const Operation* op = isLogin ? nullptr : FindOperation(path);
    const ReportOperation* report = op || isLogin ? nullptr : FindReport(path);
    if (!isLogin && !op && !report) {
        Reply reply = Failure("Error", "There is no operation at " + std::string(path) + ".", {}, "unknown path");
        reply.status = 404;
        return reply;
    }
    const std::string_view root = isLogin ? "Login" : report ? report->root : op->root;
    Outcome outcome;
    try {
        const auto document = wire::ParseXml(wire::FormDecodeBody(body));
        const auto request = document.document_element();
        const std::int64_t now = clock_();
        if (report) {
            std::string packet = RunReport(db_, settings_, now, *report, request, stream, outcome);
            if (!outcome.touchHash.empty()) RefreshSession(outcome.touchHash, now);
            return Reply{200, std::move(packet), outcome.user, "ok", outcome.streaming};
        }
        auto envelope = wire::ReplyEnvelope::Success(std::string(root));
        if (isLogin) {
            Login(db_, settings_, now, clientAddress, request, envelope.Payload(), outcome.user);
        } else {
            RunOperation(db_, settings_, now, *op, request, envelope.Payload(), outcome);
        }
        if (!outcome.touchHash.empty()) RefreshSession(outcome.touchHash, now);
        return Reply{200, envelope.Serialize(), outcome.user, "ok"};
    } catch (const Refusal& e) {
        if (outcome.streaming) return BrokenOff(path, e.what(), outcome.user);
        auto reply = Failure(root, e.what(), e.Code(), e.Code().empty() ? "refused" : e.Code());
        reply.user = outcome.user;
        return reply;
    } catch (const wire::WireError& e) {
        if (outcome.streaming) return BrokenOff(path, e.what(), outcome.user);
        auto reply = Failure(root, std::string("The request could not be read: ") + e.what(), {}, "unreadable");
        reply.user = outcome.user;
        return reply;
    } catch (const std::exception& e) {
        if (outcome.streaming) return BrokenOff(path, e.what(), outcome.user);
        spdlog::error("{} failed: {}", path, WithoutValues(e.what()));
        auto reply = Failure(root, "The service could not complete the request; nothing was changed.", {},
                             "internal error");
        reply.user = outcome.user;
        return reply;
    }
}

}  // namespace ops
