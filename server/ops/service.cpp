/*
 * Handle answers each request path through one of three tables. Login and ChangePassword run their
 * own transactions. The ordinary operations run inside one transaction that first checks the
 * session and role, and, for write operations given a key, replays or stores the reply. The
 * reports run in a read transaction and may stream their packet. Handle parses the body under a
 * semaphore, runs the matched entry, and refreshes a stale session only after the work has
 * committed. It then turns each kind of exception into a failure envelope, or into a cut-short
 * reply once report data has gone out.
 */
#include "server/ops/service.hpp"

#include <array>
#include <optional>

#include <spdlog/spdlog.h>

#include "server/log_text.hpp"
#include "server/passwords.hpp"
#include "server/ops/accounts.hpp"
#include "server/ops/backups.hpp"
#include "server/ops/idempotency.hpp"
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
    // It finishes the refusal text. For example, "manage users" gives "You do not have permission
    // to manage users.".
    std::string_view denied;
    // This chooses the kind of transaction RunOperation opens for the handler.
    Intent intent;
    Handler handler;
};

// Paths are searched in order by FindOperation. The root is not always the path without its slash;
// for example, /GetUserRoles replies under GetRoles and /SearchVouchers under SearchVoucher.
constexpr std::array kOperations{
    Operation{"/Logout", "Logout", {}, {}, Intent::Write, Logout},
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
    // No intent here: RunReport always opens a read transaction.
    std::string_view path;
    std::string_view root;
    std::string_view role;
    std::string_view denied;
    ReportHandler handler;
};

// The role texts are written out in place. Both trial balance variants require the same role.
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

// A linear search over ten entries; null means the path is not a report.
const ReportOperation* FindReport(std::string_view path) {
    for (const auto& report : kReports) {
        if (report.path == path) return &report;
    }
    return nullptr;
}

// Operations that run their own transactions around password hashing.
struct SelfTransactingOperation {
    // There is no role or intent here: the handler checks the caller itself.
    std::string_view path;
    std::string_view root;
    SelfTransactingHandler handler;
};

constexpr std::array kSelfTransacting{
    SelfTransactingOperation{"/Login", "Login", Login},
    SelfTransactingOperation{"/ChangePassword", "ChangePassword", ChangePassword},
};

const SelfTransactingOperation* FindSelfTransacting(std::string_view path) {
    for (const auto& op : kSelfTransacting) {
        if (op.path == path) return &op;
    }
    return nullptr;
}

const Operation* FindOperation(std::string_view path) {
    for (const auto& op : kOperations) {
        if (op.path == path) return &op;
    }
    return nullptr;
}

// `code` is the wire error code put in the envelope, and `result` is the short outcome label kept
// on the Reply.
Reply Failure(std::string_view root, const std::string& message, std::string code, std::string result) {
    Reply reply;
    reply.body = wire::ReplyEnvelope::Failure(std::string(root), message, std::move(code)).Serialize();
    reply.result = std::move(result);
    return reply;
}

// The opening balances of a 10,000-account chart, the largest real request, hold about 80,000
// tags; a voucher of a thousand lines about 9,000.
constexpr std::size_t kMaxRequestTags = 120'000;

// SQLite's and PostgreSQL's words for a full disk.
bool IsDiskFull(std::string_view error) {
    // The match is on substrings of the error text, since the two backends only report a full disk
    // in their messages.
    for (std::string_view words : {"database or disk is full", "No space left on device", "could not extend file"}) {
        if (error.find(words) != std::string_view::npos) return true;
    }
    return false;
}

// Part of a report has gone out when it fails: no envelope can follow; the client sees a reply
// that ends early.
Reply BrokenOff(std::string_view path, const std::string& message, std::string user) {
    spdlog::warn("{} failed after part of its reply was sent: {}", log_text::Escape(path),
                 log_text::DatabaseError(message));
    // Status stays 200 and the body is empty, because the earlier pieces have already gone out
    // under that status.
    return Reply{200, {}, std::move(user), "broken off", true, true};
}

struct Outcome {
    // Authorize sets the user as soon as the session is found, so that refusals and errors after
    // that point still name the caller.
    std::string user;
    std::string touchHash;  // a session whose last-seen time is due for a refresh
    bool streaming = false;  // a piece of the reply has been sent
};

// A request with an Idempotency-Key (honoured by the operations that change the books) whose
// key was seen before is answered with the first reply; `replayed` then holds it.
struct Keyed {
    // The key and digest are filled only for ordinary operations. The digest covers the path and
    // the decoded request text.
    std::string_view key;
    std::string digest;
    std::optional<std::string> replayed;
};

// The caller behind the request's session, once it is known to hold `role` (empty: any caller).
Caller Authorize(store::Transaction& tx, const Settings& settings, std::int64_t now, pugi::xml_node request,
                 std::string_view role, std::string_view denied, Outcome& outcome, bool& stale) {
    bool hasRole = false;
    // The overload given a role also sets `hasRole`. Both overloads set `stale` when the session's
    // last-seen time is due for a refresh.
    const auto caller = role.empty() ? FindSession(tx, settings, now, ReadOptional(request, "sessionid"), stale)
                                     : FindSession(tx, settings, now, ReadOptional(request, "sessionid"), role,
                                                   hasRole, stale);
    // A missing or expired session is refused with the session-expired code, which the client can
    // tell apart from other refusals.
    if (!caller) throw Refusal(std::string(kSessionExpiredMessage), std::string(wire::kSessionExpired));
    outcome.user = caller->userName;
    // The user is already recorded, so a missing role still produces a reply naming who asked.
    if (!role.empty() && !hasRole) {
        throw Refusal("You do not have permission to " + std::string(denied) + ".");
    }
    return *caller;
}

// Operations that store a password from the request hash it before their write transaction,
// once the caller is known to hold the role, so that the slow hashing holds up no other writer.
bool HashesPassword(const Operation& op) { return op.path == "/CreateUser" || op.path == "/ModifyUser"; }

void RunOperation(store::Database& db, const Settings& settings, std::int64_t now, const Operation& op,
                  pugi::xml_node request, wire::ReplyEnvelope& envelope, Outcome& outcome, Keyed& keyed) {
    bool stale = false;
    std::string passwordHash;
    // CreateUser and ModifyUser authorize in a short read transaction, and then hash outside any
    // transaction. The write transaction below authorizes again, because the session or roles can
    // change in between.
    if (HashesPassword(op)) {
        {
            store::Transaction check(db, Intent::Read);
            Authorize(check, settings, now, request, op.role, op.denied, outcome, stale);
            check.Commit();
        }
        // An empty or absent password leaves `passwordHash` empty, and no hashing is done.
        if (const std::string password = ReadOptional(request, "password"); !password.empty()) {
            RequireAcceptablePassword(password);
            passwordHash = passwords::Hash(password, settings.passwordCost);
        }
    }
    store::Transaction tx(db, op.intent);
    const Caller caller = Authorize(tx, settings, now, request, op.role, op.denied, outcome, stale);
    // Keys are remembered only for write operations; a key on a read operation is digested but
    // never looked up.
    const bool remember = !keyed.key.empty() && op.intent == Intent::Write;
    if (remember) {
        // Lock comes before Find, in the same transaction that later runs the handler and
        // Remember.
        idempotency::Lock(tx, caller.userId, keyed.key);
        keyed.replayed = idempotency::Find(tx, caller.userId, keyed.key, keyed.digest, now);
    }
    if (keyed.replayed) {
        // On a replay the handler is not run; Handle returns the stored body in place of the empty
        // envelope.
        tx.Commit();
    } else {
        Context ctx{tx, settings, now, caller, passwordHash, {}};
        try {
            op.handler(ctx, request, envelope.Payload());
            // The reply is stored before the commit, so the change and its remembered reply commit
            // together.
            if (remember) idempotency::Remember(tx, caller.userId, keyed.key, keyed.digest, envelope.Serialize(), now);
            tx.Commit();
        } catch (const store::CommitNotConfirmed&) {
            // The undo actions are skipped here, because the transaction's change took effect.
            throw;  // the change took effect: what it made stays
        } catch (...) {
            // On any other failure, each action the handler registered in undoOnFailure runs
            // before the exception goes on to Handle.
            for (const auto& undo : ctx.undoOnFailure) undo();
            throw;
        }
    }
    // The session is marked for refresh only after the operation has finished without an
    // exception.
    if (stale) outcome.touchHash = caller.tokenHash;
}

// A report is one read transaction too; its packet is the reply body.
std::string RunReport(store::Database& db, const Settings& settings, std::int64_t now, const ReportOperation& op,
                      pugi::xml_node request, ReplyStream* stream, Outcome& outcome) {
    store::Transaction tx(db, Intent::Read);
    bool stale = false;
    const Caller caller = Authorize(tx, settings, now, request, op.role, op.denied, outcome, stale);
    Context ctx{tx, settings, now, caller, {}, {}};
    if (stream) {
        // The first piece sent sets `streaming`. From then on, Handle answers any failure with
        // BrokenOff instead of an envelope.
        ctx.reportOutput = [stream, &outcome](std::string_view piece) {
            outcome.streaming = true;
            stream->Send(piece);
        };
    }
    // Without a stream, the whole packet comes back in this string; with one, it holds whatever
    // the handler returns after sending its pieces.
    std::string packet = op.handler(ctx, request);
    tx.Commit();
    if (stale) outcome.touchHash = caller.tokenHash;
    return packet;
}

}  // namespace

Service::Service(store::Database& db, Settings settings, clock_source::Clock clock)
    : db_(db), settings_(settings), clock_(std::move(clock)) {
    // Only SQLite gets a default: a "backups" folder beside the path Describe returns. Other
    // backends keep an empty backupDir unless settings give one.
    if (settings_.backupDir.empty() && db_.GetBackend() == store::Backend::Sqlite) {
        settings_.backupDir = std::filesystem::path(db_.Describe()).parent_path() / "backups";
    }
}

// The refresh runs after the operation's own transaction, so a failure here is only logged; the
// caller still gets the operation's reply.
void Service::RefreshSession(const std::string& tokenHash, std::int64_t now) {
    // The operation has committed; a failed refresh only shortens the session's idle time.
    try {
        // TouchSession is given the database rather than the request's transaction, which has
        // already committed by the time this runs.
        TouchSession(db_, tokenHash, now);
    } catch (const std::exception& e) {
        spdlog::warn("Could not refresh a session: {}", log_text::DatabaseError(e.what()));
    }
}

// Decoding and parsing run only while a slot of the `parsing_` semaphore is held. The decoded form
// text goes back through `text` so that Handle can digest it for an idempotency key.
pugi::xml_document Service::ReadRequest(std::string_view body, std::string& text) {
    parsing_.acquire();
    // The guard gives the slot back even when decoding or parsing throws; without it, each
    // unreadable request would keep one slot taken for good.
    struct Release {
        std::counting_semaphore<4>& gate;
        ~Release() { gate.release(); }
    } release{parsing_};
    text = wire::FormDecodeBody(body);
    // kMaxRequestTags bounds the parsed tree, so a huge body is refused as a WireError rather than
    // built in memory.
    return wire::ParseRequestXml(text, kMaxRequestTags);
}

Reply Service::Handle(std::string_view path, std::string_view body, const std::string& clientAddress,
                      std::string_view idempotencyKey, ReplyStream* stream) {
    // The tables are searched in a fixed order: self-transacting first, then operations, then
    // reports. At most one of the three pointers is set.
    const SelfTransactingOperation* own = FindSelfTransacting(path);
    const Operation* op = own ? nullptr : FindOperation(path);
    const ReportOperation* report = op || own ? nullptr : FindReport(path);
    if (!own && !op && !report) {
        // An unknown path has no operation root, so its envelope is rooted at "Error" and its
        // status is changed to 404.
        Reply reply = Failure("Error", "There is no operation at " + std::string(path) + ".", {}, "unknown path");
        reply.status = 404;
        return reply;
    }
    // The root is fixed before anything can throw, so every failure envelope below carries the
    // operation's name.
    const std::string_view root = own ? own->root : report ? report->root : op->root;
    Outcome outcome;
    try {
        std::string requestText;
        const auto document = ReadRequest(body, requestText);
        const auto request = document.document_element();
        Keyed keyed{idempotencyKey, {}, std::nullopt};
        // Only ordinary operations take a key, and RunOperation stores replies only for write
        // ones. A key on a report or on Login is ignored. CheckKey can throw, which is answered by
        // the catch clauses below.
        if (!idempotencyKey.empty() && op) {
            idempotency::CheckKey(idempotencyKey);
            keyed.digest = idempotency::Digest(path, requestText);
        }
        // A single clock reading serves the whole request: session checks, idempotency entries and
        // the session refresh all see the same time.
        const std::int64_t now = clock_();
        if (report) {
            // Reports skip the envelope; the packet is the body. If pieces were streamed,
            // `outcome.streaming` marks the reply as already begun.
            std::string packet = RunReport(db_, settings_, now, *report, request, stream, outcome);
            if (!outcome.touchHash.empty()) RefreshSession(outcome.touchHash, now);
            return Reply{200, std::move(packet), outcome.user, "ok", outcome.streaming};
        }
        auto envelope = wire::ReplyEnvelope::Success(std::string(root));
        if (own) {
            // Self-transacting handlers get the database itself and set the user name directly,
            // since no Authorize call happens on this path.
            own->handler(db_, settings_, now, clientAddress, request, envelope.Payload(), outcome.user);
        } else {
            RunOperation(db_, settings_, now, *op, request, envelope, outcome, keyed);
        }
        if (!outcome.touchHash.empty()) RefreshSession(outcome.touchHash, now);
        // A repeated key answers the stored body of the first reply. The fresh envelope is dropped
        // because no handler filled it.
        if (keyed.replayed) return Reply{200, std::move(*keyed.replayed), outcome.user, "ok, repeated key"};
        return Reply{200, envelope.Serialize(), outcome.user, "ok"};
    } catch (const Refusal& e) {
        // Once report bytes have gone out, an envelope would corrupt the reply, so every handler
        // that can meet a streamed failure cuts the reply short instead.
        if (outcome.streaming) return BrokenOff(path, e.what(), outcome.user);
        // The reply's result label is the refusal's code when it has one, else "refused". For
        // example, an expired session gives the session-expired code for both.
        auto reply = Failure(root, e.what(), e.Code(), e.Code().empty() ? "refused" : e.Code());
        reply.user = outcome.user;
        return reply;
    } catch (const wire::WireError& e) {
        if (outcome.streaming) return BrokenOff(path, e.what(), outcome.user);
        auto reply = Failure(root, std::string("The request could not be read: ") + e.what(), {}, "unreadable");
        reply.user = outcome.user;
        return reply;
    } catch (const store::CommitNotConfirmed& e) {
        // This case has no streaming check: only RunOperation's commits reach it, and these never
        // stream. The change stays in place, so the message says it was made.
        spdlog::error("{} took effect but {}", log_text::Escape(path), e.what());
        auto reply = Failure(root, "The change was made, but the disk did not confirm that it was written, so it may "
                                   "be lost if the server loses power. Ask the administrator to check the disk.", {},
                             "not confirmed");
        reply.user = outcome.user;
        return reply;
    } catch (const std::exception& e) {
        if (outcome.streaming) return BrokenOff(path, e.what(), outcome.user);
        spdlog::error("{} failed: {}", log_text::Escape(path), log_text::DatabaseError(e.what()));
        // A full disk is recognised only by the words IsDiskFull matches in the error text; any
        // other error gets the generic message.
        if (IsDiskFull(e.what())) {
            auto reply = Failure(root, "The disk that holds the books is full, so nothing was changed. "
                                       "Ask the administrator to free some space.", {}, "disk full");
            reply.user = outcome.user;
            return reply;
        }
        // Internal details stay in the log. The client only learns that nothing was changed.
        auto reply = Failure(root, "The service could not complete the request; nothing was changed.", {},
                             "internal error");
        reply.user = outcome.user;
        return reply;
    }
}

}  // namespace ops
