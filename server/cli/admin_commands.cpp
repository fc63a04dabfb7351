/*
 * Runs the administrator's subcommands on existing books: the constructor binds each CLI11 option
 * to a member, Parsed tells whether one was given, and Run picks the one parsed after the
 * ownership check. Each command checks its inputs before it opens the books. set-password and
 * close-period open them through store::Database and read a password through ReadPassword. audit
 * reads a read-only snapshot and writes it filtered, as text or CSV. Refusals from the operations
 * layer leave as std::runtime_error, like every other failure here.
 */
#include "server/cli/admin_commands.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/books/balances.hpp"
#include "server/cli/password_input.hpp"
#include "server/clock.hpp"
#include "server/ops/context.hpp"
#include "server/store/read_only.hpp"
#include "server/tools/console_admin.hpp"
#include "wire/error.hpp"

namespace cli {
namespace {

// The audit trail exists from schema version 2 on.
constexpr int kAuditSchemaVersion = 2;

// Turns a wire date error into one that names the option, so a bad --from and a bad --to read
// differently.
wire::Date ParseDate(const std::string& text, const char* option) {
    try {
        return wire::Date::ParseWire(text);
    } catch (const wire::WireError& e) {
        throw std::runtime_error(std::string(option) + " needs a date as M/D/YYYY: " + e.what());
    }
}

// Books are only ever made by init or demo; a missing SQLite file is a wrong folder, and opening
// it for writing would leave an empty database behind.
void RequireBooksFile(const std::string& target) {
    if (!store::IsPostgresqlUrl(target) && !std::filesystem::is_regular_file(target)) {
        throw std::runtime_error("There are no books at " + target + ": give the --data-dir (or --database) of "
                                 "books that quillmark-server init or demo made.");
    }
}

// Root working on books that belong to another user (the service's) would leave SQLite's side files
// (-wal, -shm) root's, and the service could no longer open its own books.
void RequireBooksOwner(const std::string& target) {
    // Only root writing to a SQLite file needs the check; when stat fails or the file is root's
    // own it passes, and a missing file is left for RequireBooksFile to report.
    if (store::IsPostgresqlUrl(target) || geteuid() != 0) return;
    struct stat info {};
    if (stat(target.c_str(), &info) != 0 || info.st_uid == 0) return;
    const passwd* owner = getpwuid(info.st_uid);
    const std::string name = owner ? owner->pw_name : std::to_string(info.st_uid);
    throw std::runtime_error("The books in " + target + " belong to the user " + name + "; run this command as " +
                             name + " (sudo -u " + name + " quillmark-server ...), so that their files stay " + name +
                             "'s.");
}

// The effective user's login name for tools::SetPassword; a uid with no account entry becomes "uid
// N".
std::string ConsoleUser() {
    if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
    return "uid " + std::to_string(geteuid());
}

// ASCII letters only, enough for voucher prefixes such as dv into DV; every other byte passes
// unchanged.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

AdminCommands::AdminCommands(CLI::App& app) {
    setPassword_ = app.add_subcommand(
        "set-password", "Set a user's password (read from a prompt without echo, --password-file or standard input)");
    // set-password and close-period share userName_ and passwordFile_; only one subcommand runs,
    // so they never clash, and the member's initial value gives the default admin.
    setPassword_->add_option("user", userName_, "The user (default: admin)");
    setPassword_->add_option("--password-file", passwordFile_,
                             "Read the password from this file's first line (-: standard input)");

    audit_ = app.add_subcommand(
        "audit", "List the audit trail: who changed what and when, with the values before and after");
    audit_->add_option("--voucher", filter_.voucher, "Only changes of this voucher (DV-7, CV-2, JV-12)");
    audit_->add_option("--account", filter_.account,
                       "Only changes of vouchers that post to this account or its sub-accounts");
    audit_->add_option("--user", filter_.user, "Only changes made by this user");
    audit_->add_option("--from", fromText_, "Only changes made on or after this day (M/D/YYYY)");
    audit_->add_option("--to", toText_, "Only changes made on or before this day (M/D/YYYY)");
    // IsMember refuses anything but text or csv at parse time, so Audit only has to tell csv from
    // the rest.
    audit_->add_option("--format", format_, "text or csv")->capture_default_str()->check(CLI::IsMember({"text", "csv"}));
    audit_->add_option("--output,-o", output_, "File to write (default: standard output)");
    audit_->add_flag("--utc", filter_.utc, "Days and times in UTC instead of the local time zone");

    closePeriod_ = app.add_subcommand(
        "close-period", "Close the books up to a day (or reopen them: an earlier day, or none); needs the user's password");
    closePeriod_->add_option("--until", until_, "The last day of the closed period (M/D/YYYY), or none")->required();
    closePeriod_->add_option("--user", userName_, "Who closes (default: admin)");
    closePeriod_->add_option("--password-file", passwordFile_,
                             "Read the user's password from this file's first line (-: standard input)");
}

bool AdminCommands::Parsed() const { return setPassword_->parsed() || audit_->parsed() || closePeriod_->parsed(); }

// Expects Parsed() to be true: when neither set-password nor close-period was parsed, audit runs.
// The ownership check comes before any command touches a file.
int AdminCommands::Run(const std::string& target) {
    RequireBooksOwner(target);
    try {
        if (setPassword_->parsed()) return SetPassword(target);
        if (closePeriod_->parsed()) return ClosePeriod(target);
        return Audit(target);
    } catch (const ops::Refusal& refusal) {
        throw std::runtime_error(refusal.what());
    }
}

int AdminCommands::SetPassword(const std::string& target) {
    // The file check and the opening come before the prompt, so a wrong folder fails without
    // asking for a password; the new password is typed twice at a terminal.
    RequireBooksFile(target);
    store::Database db(target, 1);
    const std::string password = ReadPassword(passwordFile_, "New password for " + userName_ + ": ", true);
    tools::SetPassword(db, userName_, password, ConsoleUser(), passwords::Cost::Interactive, clock_source::SystemClock()());
    std::cout << "The password of " << userName_ << " is set; that user's sessions have ended.\n";
    return 0;
}

int AdminCommands::ClosePeriod(const std::string& target) {
    std::optional<long long> until;
    // "none" leaves `until` empty, which asks that nothing stay closed; any other text must be a
    // date, parsed before the file check and the prompt so a mistyped day costs no password entry.
    if (until_ != "none") until = books::DayKey(ParseDate(until_, "--until"));
    RequireBooksFile(target);
    store::Database db(target, 1);
    const std::string password = ReadPassword(passwordFile_, "Password of " + userName_ + ": ", false);
    const auto outcome = tools::ClosePeriod(db, userName_, password, until, clock_source::SystemClock()());
    const auto closedUpTo = [](long long day) { return "closed up to and including " + books::DayText(day); };
    switch (outcome.change) {
        case books::ClosingChange::Unchanged:
            std::cout << (until ? "The books are already " + closedUpTo(*until) : std::string("Nothing is closed"))
                      << "; nothing changed.\n";
            break;
        case books::ClosingChange::Closed:
            std::cout << "The books are now " << closedUpTo(*until) << ".\n";
            break;
        case books::ClosingChange::Reopened:
            // The earlier closing comes from outcome.before, the new state from `until`, or
            // "nothing is closed now" when it is empty.
            std::cout << "Reopened the books (they were " << closedUpTo(*outcome.before) << "); "
                      << (until ? "they are now " + closedUpTo(*until) : std::string("nothing is closed now")) << ".\n";
            break;
    }
    return 0;
}

int AdminCommands::Audit(const std::string& target) {
    if (!fromText_.empty()) filter_.from = ParseDate(fromText_, "--from");
    if (!toText_.empty()) filter_.to = ParseDate(toText_, "--to");
    // Both bounds are whole days, so equal days pass; only --to strictly before --from is refused.
    if (filter_.from && filter_.to && *filter_.to < *filter_.from) throw std::runtime_error("--to lies before --from.");
    if (!filter_.voucher.empty()) {
        // Trimmed and raised, " dv-7" becomes "DV-7"; the pattern then refuses zero and leading
        // zeros such as DV-0 or DV-07.
        filter_.voucher = Upper(ops::Trim(filter_.voucher));
        static const std::regex kNumber("(DV|CV|JV)-[1-9][0-9]*");
        if (!std::regex_match(filter_.voucher, kNumber)) {
            throw std::runtime_error("--voucher needs a voucher number such as DV-7, CV-2 or JV-12.");
        }
    }
    filter_.account = ops::Trim(filter_.account);
    store::ReadOnlySnapshot books(target, kAuditSchemaVersion);
    // The code is looked up in the snapshot the listing reads, so an unknown account is an error
    // rather than an empty listing.
    if (!filter_.account.empty()) {
        int found = 0;
        books.Sql() << "SELECT COUNT(*) FROM accounts WHERE code = :c", soci::use(filter_.account), soci::into(found);
        if (found == 0) throw std::runtime_error("There is no account with the code " + filter_.account + ".");
    }
    const auto format = format_ == "csv" ? tools::AuditFormat::Csv : tools::AuditFormat::Text;
    std::ofstream file;
    if (!output_.empty() && output_ != "-") {
        // Binary mode keeps line ends exactly as the listing writes them.
        file.open(output_, std::ios::binary);
        if (!file) throw std::runtime_error("Cannot write " + output_ + ".");
    }
    std::ostream& out = file.is_open() ? file : std::cout;
    const auto count = tools::ListAudit(books.Sql(), filter_, format, out);
    // The total goes only under a text listing, so a CSV file holds the rows alone.
    if (format == tools::AuditFormat::Text) out << count << (count == 1 ? " entry.\n" : " entries.\n");
    // Flushing first lets write errors, such as a full disk, show in the stream state tested next.
    out.flush();
    if (!out) throw std::runtime_error("Cannot write " + (output_.empty() ? std::string("the listing") : output_) + ".");
    return 0;
}

}  // namespace cli
