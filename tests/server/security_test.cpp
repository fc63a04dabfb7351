// What the service leaves for others to read or replay: its log lines, its files, its TLS sessions
// and its certificate.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "server/http/tls.hpp"
#include "server/log_text.hpp"
#include "server/store/private_files.hpp"
#include "tests/server/books_fixture.hpp"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// Checks what the service leaves open to other local users and to network clients: log escaping,
// file and folder permissions, TLS session resumption and the generated certificate. Mode reads
// permission bits with stat and returns 0 when the path is missing, and the permission tests
// compare it against 0600 or 0700. CapturedLog swaps spdlog's default logger for one writing to a
// string for its lifetime, so a test can read every line logged meanwhile. Probe makes one TLS
// connection pinned to one protocol version, optionally offering a saved session, and reports
// whether a ticket arrived and whether the session was resumed.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// Captures what the service logs while it lives.
class CapturedLog {
public:
    // Keeps the current default logger, then installs one whose only sink writes into out_.
    CapturedLog() : previous_(spdlog::default_logger()) {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>(
            "captured", std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)));
    }
    // Restores the earlier logger so later tests log as before.
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    std::string Text() const { return out_.str(); }

private:
    // Declared first, so it is built before the constructor body hands it to the sink.
    std::ostringstream out_;
    std::shared_ptr<spdlog::logger> previous_;
};

TEST(LogText, ControlCharactersCannotStartALineOrHideInAField) {
    EXPECT_EQ(log_text::Escape("admin"), "admin");
    // Line feed, carriage return and tab become two-character escapes, and the backslash itself is
    // doubled so a literal escape cannot pass for one.
    EXPECT_EQ(log_text::Escape("a\nb\rc\td\\e"), "a\\nb\\rc\\td\\\\e");
    // The explicit length of 5 keeps the string exact; the escape character and DEL come out as \x
    // escapes.
    EXPECT_EQ(log_text::Escape(std::string("\x1b[2J\x7f", 5)), "\\x1b[2J\\x7f");
    EXPECT_EQ(log_text::Escape("\xc2\x9b" "31m caf\xc3\xa9"), "\\u009b31m caf\xc3\xa9");  // C1 CSI; é stays
    // DatabaseError keeps the message up to the quoted statement and drops what follows, so bound
    // values stay out of the log.
    EXPECT_EQ(log_text::DatabaseError("UNIQUE failed while executing \"INSERT\" with :h=\"secret\"."),
              "UNIQUE failed while executing \"INSERT\"");
}

class Security : public ServerTest {};

// An unauthenticated request whose user name holds a line feed cannot write a line of its own.
TEST_P(Security, ALoginNameCannotForgeALogLine) {
    // Installed before the call, so the login's log line lands in the capture.
    CapturedLog log;
    // The name holds a line feed followed by text shaped like a whole log line.
    const std::string forged = "x\n2026-12-13T09:00:00.000 info 127.0.0.1 /Login user=admin result=ok status=200 1.0 ms";
    const auto reply = Call("/Login", Request("Login", {{"user", forged}, {"password", "whatever"}}));
    EXPECT_EQ(Error(reply), "Invalid user name or password.");
    std::istringstream lines(log.Text());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(line.starts_with("[")) << line;  // every line is the logger's own
    }
    // Exactly one line must come out, the request's own, with the line feed kept inside it as an
    // escape, as the next check shows.
    EXPECT_EQ(count, 1) << log.Text();
    EXPECT_NE(log.Text().find("user=x\\n2026-12-13T09:00:00.000"), std::string::npos) << log.Text();
}

TEST_P(Security, UserNamesAreOneLineOfText) {
    // Tab, line feed and carriage return are each refused with the same message.
    for (const std::string name : {"tab\there", "line\nfeed", "carriage\rreturn"}) {
        const auto reply = Call("/CreateUser", Request("CreateUser", {{"username", name},
                                                                      {"fullname", ""},
                                                                      {"description", ""},
                                                                      {"password", "password-123"},
                                                                      {"sessionid", Admin()},
                                                                      {"isenabled", "1"}}));
        EXPECT_EQ(Error(reply), "A user name cannot hold tabs or line breaks.");
    }
}

QUILLMARK_ON_EVERY_BACKEND(Security);

TEST(PrivateFiles, TheBooksTheirLogAndTheBackupsAreTheOwnersAlone) {
    test_support::TempServer server;
    const auto books = fs::path(server.Database().Describe());
    // The database file and its -wal companion must both be owner read/write only.
    EXPECT_EQ(Mode(books), 0600u);
    EXPECT_EQ(Mode(books.string() + "-wal"), 0600u);
    const auto login = test_support::Call(
        server.Port(), "/Login",
        Request("Login", {{"user", "admin"}, {"password", test_support::TempServer::kAdminPassword}}).Serialize());
    // A backup made through the service must land in a 0700 backups folder as the returned name
    // plus .sqlite, with mode 0600.
    const auto backup = test_support::Call(
        server.Port(), "/RequestBackup", Request("RequestBackup", {{"sessionid", Text(login, "sessionid")}}).Serialize());
    ASSERT_TRUE(Succeeded(backup)) << Text(backup, "error");
    EXPECT_EQ(Mode(server.Folder() / "backups"), 0700u);
    EXPECT_EQ(Mode(server.Folder() / "backups" / (Text(backup, "name") + ".sqlite")), 0600u);
}

TEST(PrivateFiles, ExistingFilesLoseTheRightsOfOthersAndNewFoldersAreMadePrivate) {
    // The process id in the folder name keeps parallel test runs apart.
    const fs::path dir = fs::temp_directory_path() / ("quillmark-private-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // Both missing levels are created, and each is checked for 0700.
    store::CreatePrivateDirectories(dir / "data" / "backups");
    EXPECT_EQ(Mode(dir / "data"), 0700u);
    EXPECT_EQ(Mode(dir / "data" / "backups"), 0700u);
    const auto file = dir / "data" / "books.sqlite";
    std::ofstream(file) << "";
    // The file starts readable by others, so opening it as a database must tighten it to 0600.
    fs::permissions(file, fs::perms(0644));
    { store::Database db(file.string(), 1); }
    EXPECT_EQ(Mode(file), 0600u);
    fs::remove_all(dir);
}

// A TLS client that reports whether the server handed it anything to resume a session with.
struct TlsProbe {
    // Set when the server's session carries a ticket to resume with.
    bool ticket = false;
    // Set when the handshake resumed an offered session.
    bool resumed = false;
};

TlsProbe Probe(unsigned short port, int version, SSL_SESSION* resume = nullptr, SSL_SESSION** keep = nullptr) {
    namespace net = boost::asio;
    net::io_context ioc;
    net::ssl::context tls(net::ssl::context::tls_client);
    // Minimum and maximum are pinned to one version, so each probe tests exactly TLS 1.2 or TLS
    // 1.3.
    SSL_CTX_set_min_proto_version(tls.native_handle(), version);
    SSL_CTX_set_max_proto_version(tls.native_handle(), version);
    // Client-side caching lets OpenSSL keep the session and any ticket that arrives.
    SSL_CTX_set_session_cache_mode(tls.native_handle(), SSL_SESS_CACHE_CLIENT);
    net::ssl::stream<net::ip::tcp::socket> stream(ioc, tls);
    stream.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
    // The saved session must be set before the handshake for resumption to be asked for.
    if (resume) SSL_set_session(stream.native_handle(), resume);
    stream.handshake(net::ssl::stream_base::client);
    // TLS 1.3 sends tickets after the handshake; a whole exchange makes sure they would have come.
    const std::string request = "POST /GetOptions HTTP/1.0\r\nContent-Length: 13\r\n\r\n<GetOptions/>";
    net::write(stream, net::buffer(request));
    boost::system::error_code ec;
    // The buffer is overwritten by each read until the server closes or an error ends the loop;
    // only reaching that end matters, not the reply.
    std::string reply(4096, '\0');
    while (!ec) stream.read_some(net::buffer(reply), ec);
    TlsProbe probe;
    probe.resumed = SSL_session_reused(stream.native_handle()) == 1;
    // SSL_get1_session adds a reference, so the session is freed here or handed to the caller
    // through keep.
    SSL_SESSION* session = SSL_get1_session(stream.native_handle());
    probe.ticket = session && SSL_SESSION_has_ticket(session) == 1;
    if (keep) {
        *keep = session;
    } else if (session) {
        SSL_SESSION_free(session);
    }
    return probe;
}

TEST(Tls, NoSessionTicketsAndNoResumption) {
    test_support::TempServer server;
    for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        SSL_SESSION* first = nullptr;
        // The first connection keeps its session so the second can offer it.
        EXPECT_FALSE(Probe(server.Port(), version, nullptr, &first).ticket) << version;
        ASSERT_NE(first, nullptr);
        // Even when offered that session, the server must do a full handshake.
        EXPECT_FALSE(Probe(server.Port(), version, first).resumed) << version;
        SSL_SESSION_free(first);
    }
}

TEST(Tls, TheGeneratedCertificateIsForServerHandshakesOnly) {
    const fs::path dir = fs::temp_directory_path() / ("quillmark-cert-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    bool created = false;
    // created must come back true, since the folder was just emptied, so the checks see a freshly
    // written certificate.
    const auto certificate = http::EnsureSelfSignedCertificate(dir, created);
    ASSERT_TRUE(created);
    FILE* file = std::fopen(certificate.certFile.c_str(), "r");
    ASSERT_NE(file, nullptr);
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(cert, nullptr);
    // Key usage must be digital signature alone and extended key usage server authentication
    // alone.
    EXPECT_EQ(X509_get_key_usage(cert), static_cast<std::uint32_t>(KU_DIGITAL_SIGNATURE));
    EXPECT_EQ(X509_get_extended_key_usage(cert), static_cast<std::uint32_t>(XKU_SSL_SERVER));
    EXPECT_NE(X509_get0_subject_key_id(cert), nullptr);
    // The certificate must match the host name localhost.
    EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
    X509_free(cert);
    // The private key file must be owner read/write only.
    EXPECT_EQ(Mode(certificate.keyFile), 0600u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace server_test
