/*
 * Turns the quillmark-report command line into a checked Request, then fetches the report's data
 * and heading. ParseArguments checks the options in a fixed order and settles on one of two
 * sources. A saved packet file needs no server and takes its heading from options. A server needs
 * a host, port, user and password. FetchReport follows the same split: it reads the packet file as
 * it is, or it logs in, reads the company header, looks up the ledger account when needed and asks
 * for the report, each call on a fresh client sharing one trust setup.
 */
#include "app/report_cli/ReportCli.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "app/General.hpp"
#include "report/Producer.hpp"
#include "service/call_service.hpp"
#include "wire/date.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"

namespace report_cli {
namespace {

std::string ReportNames() {
    std::string names;
    // Each name goes on its own line, indented two spaces, and fills the %s of kFooter.
    for (const auto& info : report::AllReports()) names += "\n  " + std::string(info.name);
    return names;
}

const std::map<std::string, Format>& Formats() {
    // Keys are matched exactly, so an extension such as "PDF" is not a known format.
    static const std::map<std::string, Format> formats{
        {"pdf", Format::Pdf}, {"html", Format::Html}, {"txt", Format::Text}, {"csv", Format::Csv}, {"qrp", Format::Saved}};
    return formats;
}

std::string NormalDate(const std::string& text, const char* option) {
    try {
        // Parsing and writing the date back gives it in wire form; a parse failure becomes a
        // message that names the option and the text.
        return wire::Date::ParseWire(text).ToWire();
    } catch (const wire::WireError&) {
        throw std::runtime_error(std::string(option) + " needs a date as M/D/YYYY, not \"" + text + "\".");
    }
}

std::string ReadPasswordFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("The password file " + file.string() + " cannot be read.");
    std::string password;
    // Only the first line counts, and an empty file gives an empty password rather than an error.
    std::getline(in, password);
    // Drops the carriage return that a file with CRLF line ends leaves at the end of the line.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("The file " + file.string() + " cannot be read.");
    std::ostringstream bytes;
    // Binary mode and the rdbuf copy pass every byte through unchanged, so the saved reply goes on
    // exactly as stored.
    bytes << in.rdbuf();
    return bytes.str();
}

const char* kFooter = R"(
Reports:%s

A report comes from a server (--server, --user and the password from --password-file or the
environment variable QUILLMARK_PASSWORD) or from a report reply saved earlier (--packet; then
--company, --address, --period and --account-label give the heading). The server's certificate
must be trusted: either it verifies against the system's authorities or --cafile, or it was
accepted once in the Quillmark client (its trust file is shared).

The voucher book, ledger, cash book, trial balances and balance sheet need --from and --to;
the ledger needs --account. The voucher book lists the kinds given by --debit, --credit and
--journal, or all three when none is given.

The format is --format, or else taken from the output file's extension.
Exit status: 0 when the report was written, 2 with a one-line message otherwise.

Example:
  QUILLMARK_PASSWORD=... quillmark-report trial-balance --server books.example.com:8443 \
      --user anna --from 1/1/2026 --to 12/31/2026 -o trial-balance.pdf
)";

}  // namespace

std::optional<Request> ParseArguments(int argc, char** argv, std::string& message,
                                      const std::function<const char*(const char*)>& environment) {
    CLI::App app{"quillmark-report: produce one Quillmark report as PDF, HTML, text, CSV or a saved report"};
    app.name("quillmark-report");
    char footer[4096];
    // The list of report names replaces the %s in kFooter.
    std::snprintf(footer, sizeof footer, kFooter, ReportNames().c_str());
    app.footer(footer);

    std::string reportName, format, server, passwordFile, from, to, account;
    // Some options write straight into the request's fields; the rest go into locals that are
    // checked below.
    Request request{};
    bool debit = false, credit = false, journal = false;
    std::string output, caFile, packet;
    app.add_option("report", reportName, "Which report (see the list below)")->required();
    app.add_option("-o,--output", output, "The file to write")->required();
    app.add_option("--format", format, "pdf, html, txt, csv or qrp");
    app.add_option("--server", server, "The server, as HOST:PORT");
    app.add_option("--user", request.user, "The user name to log in with");
    app.add_option("--password-file", passwordFile, "A file whose first line is the password");
    app.add_option("--cafile", caFile, "PEM file of an authority (or the certificate) to trust for this server");
    app.add_option("--packet", packet, "A saved report reply to print instead of asking a server");
    app.add_option("--from", from, "First day of the period, M/D/YYYY");
    app.add_option("--to", to, "Last day of the period, M/D/YYYY");
    app.add_option("--account", account, "The ledger's account code");
    app.add_flag("--debit", debit, "Voucher book: cash payments");
    app.add_flag("--credit", credit, "Voucher book: cash receipts");
    app.add_flag("--journal", journal, "Voucher book: journal vouchers");
    app.add_option("--company", request.company, "With --packet: the company name of the heading");
    app.add_option("--address", request.address, "With --packet: the company address (\\n between lines)");
    app.add_option("--period", request.period, "With --packet: the period label");
    app.add_option("--account-label", request.accountLabel, "With --packet: the ledger's account label");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        message = app.help();
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        // Any other parse problem, such as a missing report name or --output, becomes the one-line
        // runtime_error.
        throw std::runtime_error(e.what());
    }

    const auto found = report::FindReport(reportName);
    if (!found) throw std::runtime_error("There is no report \"" + reportName + "\"; see --help for the list.");
    request.report = *found;
    request.output = output;
    if (format.empty()) {
        // Example: "out/trial.pdf" gives ".pdf", and erasing the dot leaves "pdf"; a name without
        // an extension leaves the format empty and fails.
        format = request.output.extension().string();
        if (!format.empty()) format.erase(0, 1);
        if (format.empty()) throw std::runtime_error("Give --format, or an output file name with an extension.");
    }
    const auto formatFound = Formats().find(format);
    if (formatFound == Formats().end()) {
        throw std::runtime_error("The format \"" + format + "\" is not one of pdf, html, txt, csv, qrp.");
    }
    request.format = formatFound->second;

    // Exactly one source is allowed: giving both and giving neither fail alike.
    if (server.empty() == packet.empty()) throw std::runtime_error("Give either --server or --packet.");
    const auto kind = report::Info(request.report).parameters;
    // Every report whose parameters are not None takes a period and, with a server, needs --from
    // and --to.
    const bool needsPeriod = kind != report::Parameters::None;
    // Dates are checked whenever they are given, even in packet mode or for a report without a
    // period.
    if (!from.empty()) request.parameters.from = NormalDate(from, "--from");
    if (!to.empty()) request.parameters.to = NormalDate(to, "--to");
    // When no voucher-kind flag is given, all three are selected.
    if (!debit && !credit && !journal) debit = credit = journal = true;
    request.parameters.debitVouchers = debit;
    request.parameters.creditVouchers = credit;
    request.parameters.journalVouchers = journal;
    request.parameters.accountCode = account;

    if (!packet.empty()) {
        request.packet = packet;
        // An explicit --period wins; otherwise the label is built from the normalized dates, only
        // when both are given and the report takes a period.
        if (request.period.empty() && needsPeriod && !from.empty() && !to.empty()) {
            request.period = report::PeriodLabel(request.parameters.from, request.parameters.to);
        }
        // Replaces each two-character backslash-n with a newline, so "Main St\nTown" becomes two
        // lines; packet mode returns here, skipping every server check below.
        for (std::size_t at; (at = request.address.find("\\n")) != std::string::npos;) request.address.replace(at, 2, "\n");
        return request;
    }

    // The last colon splits host from port, so "books.example.com:8443" gives host
    // "books.example.com" and port "8443"; ":8443" and "host:" are refused.
    const auto colon = server.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == server.size()) {
        throw std::runtime_error("--server needs HOST:PORT, not \"" + server + "\".");
    }
    request.host = server.substr(0, colon);
    request.port = server.substr(colon + 1);
    if (request.user.empty()) throw std::runtime_error("--server needs --user.");
    // The password file wins over QUILLMARK_PASSWORD, and the variable counts as given even when
    // it is set to empty text.
    if (!passwordFile.empty()) {
        request.password = ReadPasswordFile(passwordFile);
    } else if (const char* password = environment("QUILLMARK_PASSWORD")) {
        request.password = password;
    } else {
        throw std::runtime_error("Give the password in --password-file or in QUILLMARK_PASSWORD.");
    }
    request.caFile = caFile;
    // These report checks come after the password is found, so a missing password is reported
    // before a missing period or account.
    if (needsPeriod && (from.empty() || to.empty())) {
        throw std::runtime_error("The report \"" + reportName + "\" needs --from and --to.");
    }
    if (kind == report::Parameters::Ledger && account.empty()) {
        throw std::runtime_error("The account ledger needs --account.");
    }
    return request;
}

namespace {

// Applies test B to a reply and fails with the service's message.
void RequireSuccess(pugi::xml_node root, const char* what) {
    const auto verdict = wire::ApplyTestB(root);
    if (verdict.outcome == wire::Outcome::ShowError) {
        throw std::runtime_error(std::string(what) + ": " + verdict.error);
    }
}

}  // namespace

Fetched FetchReport(const Request& request, const std::filesystem::path& trustFile) {
    Fetched fetched;
    // A packet gives back the file's bytes unread and the heading texts just as the command line
    // gave them.
    if (!request.packet.empty()) {
        fetched.body = ReadWholeFile(request.packet);
        fetched.company = request.company;
        fetched.address = request.address;
        fetched.period = request.period;
        fetched.accountLabel = request.accountLabel;
        return fetched;
    }

    service::CallEnvironment environment;
    environment.SetTrustFile(trustFile);
    if (!request.caFile.empty()) environment.SetExtraAuthorities(request.caFile);
    // Each call builds its own PerCall client; all share the environment's trust file and extra
    // authorities.
    const auto call = [&](std::string_view path, const std::string& text) {
        service::Client client(service::Profile::PerCall, environment);
        return service::CallService(client, request.host, request.port, path, text);
    };

    // data keeps the session from Login, which the later requests carry, and the company name and
    // address from GetOptions; the calls must run in this order.
    app::Tdata data;
    {
        const auto reply = call("Login", app::BuildLoginRequest(request.user, request.password));
        const auto root = reply.document_element();
        RequireSuccess(root, "The server refused the login");
        app::StoreLogin(data, root, request.host, request.port, request.user);
    }
    {
        const auto reply = call("GetOptions", app::BuildGetOptionsRequest(data));
        const auto root = reply.document_element();
        RequireSuccess(root, "The company's name and address could not be read");
        app::StoreCompanyHeader(data, root);
    }
    const auto& info = report::Info(request.report);
    // Only a ledger needs the chart of accounts, to turn the account code into the heading's
    // account label.
    if (info.parameters == report::Parameters::Ledger) {
        const auto reply = call("GetChartOfAccounts", app::BuildChartOfAccountsRequest(data));
        const auto root = reply.document_element();
        RequireSuccess(root, "The chart of accounts could not be read");
        std::string name;
        bool known = false;
        // The loop goes on after a match, so when codes repeat, the last matching account's name
        // is kept.
        for (auto account : wire::ListItems(root, "Accounts", "Account")) {
            if (wire::ReadChildText(account, "acccode") == request.parameters.accountCode) {
                name = wire::ReadChildText(account, "accname");
                known = true;
            }
        }
        if (!known) throw std::runtime_error("There is no account with the code \"" + request.parameters.accountCode + "\".");
        fetched.accountLabel = app::AccountLabel(request.parameters.accountCode, name);
    }
    // ParseArguments required both dates for these reports in server mode, so the period label
    // always has its two dates here.
    if (info.parameters != report::Parameters::None) {
        fetched.period = report::PeriodLabel(request.parameters.from, request.parameters.to);
    }
    // The report's reply is kept as raw bytes; it is not parsed or passed through RequireSuccess
    // here.
    service::Client client(service::Profile::PerCall, environment);
    // A report over large books may take the service minutes: wait for it.
    fetched.body = service::CallServiceForBytes(client, request.host, request.port, info.requestRoot,
                                                app::BuildReportRequest(data, request.report, request.parameters),
                                                service::CallOptions::UntilAnswered());
    fetched.company = data.CompanyName();
    fetched.address = data.CompanyAddress();
    return fetched;
}

}  // namespace report_cli
