// quillmark-server: the bookkeeping service over HTTPS, and the commands that set up its books.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "server/cli/admin_commands.hpp"
#include "server/clock.hpp"
#include "server/http/server.hpp"
#include "server/http/tls.hpp"
#include "server/ops/service.hpp"
#include "server/passwords.hpp"
#include "server/setup.hpp"
#include "server/store/database.hpp"
#include "server/store/private_files.hpp"
#include "server/tools/check.hpp"
#include "server/tools/export_journal.hpp"

namespace {

namespace fs = std::filesystem;

// Each field is filled by an option in main; an empty string means "work out the default", which
// the functions below do from the data folder. The two session values are minutes that Serve turns
// into seconds, and workers also sets the size of the database pool in Serve.
struct Config {
    std::string listen = "127.0.0.1:8443";
    std::string dataDir;
    std::string database;
    std::string certFile;
    std::string keyFile;
    std::string adminPassword;
    bool noAdminPassword = false;
    std::string adminPasswordFile;
    std::string backupDir;
    std::string journalFile;
    std::int64_t idleMinutes = 120;
    std::int64_t absoluteMinutes = 720;
    std::size_t workers = 8;
};

// Takes the first of $XDG_DATA_HOME/quillmark-server and $HOME/.local/share/quillmark-server whose
// variable is set and non-empty. Otherwise it falls back to the relative folder quillmark-data,
// under the working directory. It only names the folder and never creates it.
fs::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "quillmark-server";
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home) / ".local" / "share" / "quillmark-server";
    }
    return "quillmark-data";
}

// Unlike DefaultDataDir, this creates the folder through store::CreatePrivateDirectories on every
// call, so each caller may make the data folder as a side effect.
fs::path DataDir(const Config& config) {
    fs::path dir = config.dataDir.empty() ? DefaultDataDir() : fs::path(config.dataDir);
    store::CreatePrivateDirectories(dir);
    return dir;
}

// The books' target for commands that work on existing books only: the folder is not made.
std::string ExistingBooksTarget(const Config& config) {
    // An explicit --database wins, and then the data folder is neither consulted nor created.
    if (!config.database.empty()) return config.database;
    return ((config.dataDir.empty() ? DefaultDataDir() : fs::path(config.dataDir)) / "books.sqlite").string();
}

// Makes the same choice as ExistingBooksTarget, but the fallback goes through DataDir, so the
// default SQLite file gets its folder made first; with --database given, nothing is created.
std::string DatabaseTarget(const Config& config) {
    if (!config.database.empty()) return config.database;
    return (DataDir(config) / "books.sqlite").string();
}

// "127.0.0.1:8443", "[::1]:8443".
void ParseListen(const std::string& text, http::ServerOptions& options) {
    // Splits at the last colon, so an IPv6 host keeps its own colons: "[::1]:8443" gives "[::1]"
    // and "8443", and the brackets are then stripped to "::1".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("--listen needs ADDRESS:PORT, not \"" + text + "\".");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const int port = std::stoi(text.substr(colon + 1));
    if (port < 0 || port > 65535) throw std::runtime_error("The port in --listen must be 0 to 65535.");
    options.address = host;
    options.port = static_cast<unsigned short>(port);
}

// Serving, exporting and checking work on books that init or demo made; anything else is refused
// rather than taken for empty books.
bool BooksSetUp(store::Database& db) {
    if (setup::BooksExist(db)) return true;
    std::cerr << "The books in " << db.Describe() << " are not set up: run quillmark-server init (or demo) first.\n";
    return false;
}

int Serve(const Config& config) {
    // The pool gets one connection more than there are worker threads. The books are checked
    // before any certificate work, so unset books stop the command before a certificate is made.
    store::Database db(DatabaseTarget(config), config.workers + 1);
    if (!BooksSetUp(db)) return 1;
    http::Certificate certificate{config.certFile, config.keyFile};
    // This both-or-neither check runs only after the database is opened and found set up.
    if (config.certFile.empty() != config.keyFile.empty()) {
        throw std::runtime_error("Give both --cert and --key, or neither.");
    }
    // Without --cert and --key, a self-signed pair in the data folder is made on the first serve
    // and reused afterwards. created tells which happened, and the fingerprint is printed so a
    // client can compare it with what it is shown.
    if (config.certFile.empty()) {
        bool created = false;
        certificate = http::EnsureSelfSignedCertificate(DataDir(config), created);
        std::cout << (created ? "Made a self-signed certificate " : "Using the self-signed certificate ")
                  << certificate.certFile.string() << "\nSHA-256 fingerprint: "
                  << http::Sha256Fingerprint(certificate.certFile) << std::endl;
    }
    auto tls = http::MakeServerContext(certificate);
    ops::Settings settings;
    // Minutes become seconds: the defaults 120 and 720 give 7200 and 43200, the same as the 2-hour
    // and 12-hour defaults of ops::Settings.
    settings.sessionIdleSeconds = config.idleMinutes * 60;
    settings.sessionAbsoluteSeconds = config.absoluteMinutes * 60;
    // The default is the data folder's "backups", even when --database points elsewhere. DataDir
    // creates the data folder here.
    settings.backupDir = config.backupDir.empty() ? DataDir(config) / "backups" : fs::path(config.backupDir);
    ops::Service service(db, settings, clock_source::SystemClock());
    http::ServerOptions options;
    ParseListen(config.listen, options);
    options.workerThreads = config.workers;
    http::Server server(options, tls, service);
    // Signal handling is installed before Start, and Port() is read after Start. Wait then blocks
    // until a signal stops the server.
    server.StopOnSignals();
    server.Start();
    spdlog::info("Serving {} on https://{}:{}", db.Describe(), options.address, server.Port());
    server.Wait();
    spdlog::info("Stopped.");
    return 0;
}

// The password of admin, from (in this order) --admin-password-file, QUILLMARK_ADMIN_PASSWORD or
// --admin-password; empty: generate one.
std::string AdminPassword(const Config& config) {
    // A file beats the environment, and the environment beats the option. The warning is printed
    // only when the option is the value actually returned.
    if (!config.adminPasswordFile.empty()) return setup::ReadSecretFile(config.adminPasswordFile);
    if (const char* env = std::getenv("QUILLMARK_ADMIN_PASSWORD"); env && *env) return env;
    if (!config.adminPassword.empty()) {
        std::cerr << "Warning: --admin-password shows in process listings; prefer --admin-password-file or "
                     "QUILLMARK_ADMIN_PASSWORD.\n";
    }
    return config.adminPassword;
}

// The password is read before the database is opened, so an unreadable secret file fails before
// any books are touched.
int CreateBooks(const Config& config, bool demo) {
    setup::BooksOptions options;
    options.adminPassword = AdminPassword(config);
    store::Database db(DatabaseTarget(config), 1);
    options.demo = demo;
    // The value returned here is what gets printed below, unless the password was kept secret.
    const auto password = setup::CreateBooks(db, options, clock_source::SystemClock()());
    std::cout << (demo ? "Made the demo books in " : "Made new books in ") << db.Describe() << ".\n";
    if (config.noAdminPassword) {
        // With --database, the hint shows a placeholder rather than echoing the real target;
        // without it, the hint shows the data folder path.
        const std::string books = config.database.empty() ? "--data-dir " + DataDir(config).string() : "--database URL";
        std::cout << "admin has no password yet; set one with\n    quillmark-server set-password " << books << " admin\n";
        return 0;
    }
    // A password kept out of the command line is kept out of the output too.
    const bool keptSecret = !options.adminPassword.empty() && config.adminPassword != options.adminPassword;
    std::cout << "Log in as admin with the password " << (keptSecret ? std::string("given") : password) << "\n";
    if (options.adminPassword.empty()) std::cout << "(generated now and shown only this once)\n";
    return 0;
}

int ExportJournal(const Config& config) {
    store::Database db(DatabaseTarget(config), 1);
    if (!BooksSetUp(db)) return 1;
    // No --output, or "-", writes to standard output. The command exits 1 when the stream is left
    // failed, for example after its pipe was closed.
    if (config.journalFile.empty() || config.journalFile == "-") {
        tools::ExportJournal(db, std::cout);
        return std::cout.good() ? 0 : 1;
    }
    std::ofstream out(config.journalFile);
    if (!out) throw std::runtime_error("Cannot write " + config.journalFile + ".");
    tools::ExportJournal(db, out);
    // close() flushes the buffer, so checking the stream again catches errors that appear only on
    // that last write, such as a full disk.
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + config.journalFile + ".");
    return 0;
}

int Check(const Config& config) {
    store::Database db(DatabaseTarget(config), 1);
    if (!BooksSetUp(db)) return 1;
    const auto problems = tools::CheckBooks(db);
    for (const auto& problem : problems) std::cout << problem << '\n';
    if (problems.empty()) std::cout << "The books of " << db.Describe() << " are sound.\n";
    // Exit codes: 0 for sound books, 2 when problems are listed, and 1 when the books are not set
    // up or an exception reaches main.
    return problems.empty() ? 0 : 2;
}

void AddCommonOptions(CLI::App& app, Config& config) {
    // These options are registered on the top-level app. With fallthrough they are also accepted
    // after a subcommand's name, as in "serve --data-dir X".
    app.add_option("--data-dir", config.dataDir, "Folder of the books, certificate and key")
        ->capture_default_str();
    app.add_option("--database", config.database,
                   "SQLite file, or a postgresql:// URL without a password (give that in PGPASSFILE or "
                   "PGPASSWORD) (default: books.sqlite in the data folder)")
        ->envname("QUILLMARK_DATABASE");
}

}  // namespace

int main(int argc, char** argv) {
    Config config;
    CLI::App app{"quillmark-server: the Quillmark bookkeeping service"};
    // Options a subcommand does not know fall through to the parent, which is what lets the common
    // options follow any subcommand.
    app.fallthrough();
    AddCommonOptions(app, config);
    auto* serve = app.add_subcommand("serve", "Serve the books over HTTPS (the default)");
    serve->add_option("--listen", config.listen, "ADDRESS:PORT to listen on")->capture_default_str();
    serve->add_option("--cert", config.certFile, "PEM certificate chain (default: self-signed in the data folder)");
    serve->add_option("--key", config.keyFile, "PEM private key of --cert");
    serve->add_option("--session-idle", config.idleMinutes, "Minutes a session lives unused")->capture_default_str();
    serve->add_option("--session-max", config.absoluteMinutes, "Minutes a session lives at most")->capture_default_str();
    serve->add_option("--backup-dir", config.backupDir, "Folder of the backups (default: backups in the data folder)");
    serve->add_option("--workers", config.workers, "Threads that run operations")->capture_default_str()
        ->check(CLI::Range(1, 256));
    auto* init = app.add_subcommand("init", "Set up new books with the standard chart and the user admin");
    auto* demo = app.add_subcommand("demo", "Set up demo books: init plus a demo company");
    for (auto* command : {init, demo}) {
        command->add_option("--admin-password-file", config.adminPasswordFile,
                            "File whose first line is the password of admin (at least 8 characters; or set "
                            "QUILLMARK_ADMIN_PASSWORD; default: generated and printed)");
        command->add_option("--admin-password", config.adminPassword,
                            "Password of admin on the command line, where process listings show it (for tests)");
    }
    // CLI11 rejects --no-admin-password combined with either password option at parse time.
    // QUILLMARK_ADMIN_PASSWORD is not an option, so this check does not cover it.
    init->add_flag("--no-admin-password", config.noAdminPassword,
                   "Leave admin without a usable password until set-password gives it one")
        ->excludes("--admin-password")
        ->excludes("--admin-password-file");
    auto* exportJournal = app.add_subcommand(
        "export-journal", "Write the books as a plain-text journal that ledger and hledger read");
    exportJournal->add_option("--output,-o", config.journalFile, "File to write (default: standard output)");
    auto* check = app.add_subcommand(
        "check", "Verify the invariants of the books; exits with 2 and names each violation found");
    // Registers its own subcommands on app; Parsed and Run then dispatch them after parsing.
    cli::AdminCommands adminCommands(app);
    // Allows zero or one subcommand; with none given, the dispatch below falls through to Serve.
    app.require_subcommand(0, 1);
    CLI11_PARSE(app, argc, argv);

    // The logger is set up only after parsing, so --help and parse errors leave through
    // CLI11_PARSE before any logger exists.
    spdlog::set_default_logger(spdlog::stderr_color_mt("quillmark"));
    spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %v");
    if (store::UrlHasPassword(config.database)) {
        std::cerr << "Warning: the database URL carries a password, which process listings and logs may show; "
                     "give it in PGPASSFILE or PGPASSWORD instead.\n";
    }
    try {
        // Runs before any command is dispatched, so every branch below starts with passwords
        // initialised.
        passwords::Initialise();
        if (init->parsed()) return CreateBooks(config, false);
        if (demo->parsed()) return CreateBooks(config, true);
        if (exportJournal->parsed()) return ExportJournal(config);
        if (check->parsed()) return Check(config);
        // Admin commands use ExistingBooksTarget, so they never create a data folder for books
        // that do not exist.
        if (adminCommands.Parsed()) return adminCommands.Run(ExistingBooksTarget(config));
        return Serve(config);
    } catch (const std::exception& e) {
        std::cerr << "quillmark-server: " << e.what() << "\n";
        return 1;
    }
}
