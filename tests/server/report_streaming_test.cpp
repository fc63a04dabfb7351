// Long reports go out in pieces while they are read: the client gets the same packet as when it
// is sent whole, told complete by the connection's end (HTTP/1.0) or by its last chunk (HTTP/1.1);
// a client that leaves halfway costs the service nothing but that report.
#include <filesystem>
#include <random>

#include "server/clock.hpp"
#include "server/http/server.hpp"
#include "server/http/tls.hpp"
#include "server/store/batch_query.hpp"
#include "tests/server/books_fixture.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// A second server on the same books whose reports are sent in pieces of a few hundred bytes.
class PiecesServer {
public:
    // The certificate and key go in a fresh temporary directory with a random suffix. The service
    // shares the fixture's database, so it sees the same books. Port 0 lets the system choose a
    // free port, which Port() reads back.
    explicit PiecesServer(store::Database& db)
        : dir_(fs::temp_directory_path() / ("quillmark-pieces-" + std::to_string(std::random_device()()))) {
        fs::create_directories(dir_);
        bool created = false;
        tls_.emplace(http::MakeServerContext(http::EnsureSelfSignedCertificate(dir_, created)));
        ops::Settings settings;
        // 300-byte pieces split every report the tests use, which the tests check is over 1000
        // bytes, into several pieces.
        settings.reportPieceBytes = 300;
        service_.emplace(db, settings, clock_source::SystemClock());
        http::ServerOptions options;
        options.port = 0;
        server_.emplace(options, *tls_, *service_);
        server_->Start();
    }
    ~PiecesServer() {
        // The server is stopped before the directory holding its certificate is removed. The
        // error_code overload keeps a failed removal from throwing in a destructor.
        server_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    unsigned short Port() const { return server_->Port(); }

private:
    fs::path dir_;
    // These are optional so that each can be built in the constructor body once the directory
    // exists. Reverse declaration order destroys the server first, then the service, then the TLS
    // context.
    std::optional<boost::asio::ssl::context> tls_;
    std::optional<ops::Service> service_;
    std::optional<http::Server> server_;
};

// The body of an HTTP/1.1 chunked reply, or "" when the chunks do not end properly.
std::string Unchunk(std::string_view body) {
    std::string out;
    for (;;) {
        const auto lineEnd = body.find("\r\n");
        if (lineEnd == std::string_view::npos) return {};
        const std::size_t size = std::stoul(std::string(body.substr(0, lineEnd)), nullptr, 16);
        body.remove_prefix(lineEnd + 2);
        if (size == 0) return body == "\r\n" ? out : std::string();
        // A chunk shorter than its size, or one not closed by CRLF, makes the whole body
        // unreadable.
        if (body.size() < size + 2 || body.substr(size, 2) != "\r\n") return {};
        out += body.substr(0, size);
        body.remove_prefix(size + 2);
    }
}

class ReportStreaming : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        // Without books there is nothing to stream, so no second server is started.
        if (IsSkipped()) return;
        AddAccount("5", "Northwind");  // 1-2-1
        // Twenty-eight days of a two-line payment and a sale make the reports long. The
        // descriptions carry "&", "<", ">" and "é", so escaped and multi-byte text must cross
        // piece boundaries intact.
        for (int day = 1; day <= 28; ++day) {
            const std::string date = "2/" + std::to_string(day) + "/2026";
            Saved("dv", date, "Rent & more <" + std::to_string(day) + ">", {{"5", "Office", "300.25"}, {"1-2-1", "", "5"}});
            Saved("cv", date, "Sales \u00e9", {{"4", "Counter", "500"}});
        }
        pieces_.emplace(Server().Database());
    }

    // The request is built as the client sends it: the XML, form-encoded, with the admin session.
    std::string RequestBody(const std::string& root, const Params& fields) {
        wire::XmlElement request(root);
        request.Add("sessionid", Admin());
        for (const auto& [name, value] : fields) request.Add(name, value);
        return wire::FormEncodeBody(request.Serialize());
    }

    // What a raw HTTP exchange with the pieces server returns: head and body apart.
    std::pair<std::string, std::string> Raw(const std::string& root, const Params& fields, const char* version) {
        const std::string body = RequestBody(root, fields);
        const std::string answer = test_support::SendRaw(
            pieces_->Port(), "POST /" + root + " " + version + "\r\nHost: x\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
        const auto split = answer.find("\r\n\r\n");
        if (split == std::string::npos) return {answer, {}};
        return {answer.substr(0, split + 2), answer.substr(split + 4)};
    }

    std::optional<PiecesServer> pieces_;
};

TEST_P(ReportStreaming, APacketSentInPiecesIsThePacketSentWhole) {
    const std::vector<std::pair<std::string, Params>> reports{
        {"ReportVoucherBook", {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"dv", "1"}, {"cv", "1"}, {"jv", "1"}}},
        {"ReportAccountLedger", {{"from", "2/3/2026"}, {"to", "12/31/2026"}, {"acccode", "1"}}},
        {"ReportCashBook", {{"from", "2/3/2026"}, {"to", "2/20/2026"}, {"acccode", "1-1-1"}}},
        {"ReportChartOfAccounts", {}},
    };
    for (const auto& [root, fields] : reports) {
        const std::string whole = ReportBody(root, fields);
        // A long body with rows makes sure the report really went out in several pieces.
        ASSERT_GT(whole.size(), 1000u) << root;
        ASSERT_NE(whole.find("<ROW "), std::string::npos) << root;

        const auto old = Raw(root, fields, "HTTP/1.0");
        EXPECT_EQ(old.first.substr(0, 15), "HTTP/1.0 200 OK") << root;
        // In HTTP/1.0 the streamed body has no length; the end of the connection marks it
        // complete.
        EXPECT_EQ(old.first.find("Content-Length"), std::string::npos) << root << ": " << old.first;
        EXPECT_EQ(old.second, whole) << root;

        const auto chunked = Raw(root, fields, "HTTP/1.1");
        EXPECT_NE(chunked.first.find("Transfer-Encoding: chunked"), std::string::npos) << root << ": " << chunked.first;
        EXPECT_EQ(Unchunk(chunked.second), whole) << root;

        // As the client's own reader takes it.
        const auto posted = test_support::Post(pieces_->Port(), "/" + root, RequestBody(root, fields));
        EXPECT_EQ(posted.body, whole) << root;
    }
    // Short replies and refusals keep their length.
    const auto refused = Raw("ReportAccountLedger", {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"acccode", "9-9"}},
                             "HTTP/1.0");
    // Refusals are sent whole, so they still carry a Content-Length.
    EXPECT_NE(refused.first.find("Content-Length"), std::string::npos);
    EXPECT_EQ(Error(wire::ParseXml(refused.second)), "There is no account with the code \"9-9\".");
}

TEST_P(ReportStreaming, AClientLeavingHalfwayLeavesTheServiceServing) {
    const std::string body = RequestBody("ReportVoucherBook",
                                         {{"from", "1/1/2026"}, {"to", "12/31/2026"}, {"dv", "1"}, {"cv", "1"}, {"jv", "1"}});
    // Five clients leave before the reply ends; the service must then still answer a full report
    // unchanged.
    for (int i = 0; i < 5; ++i) {
        const auto read = test_support::SendAndLeave(
            pieces_->Port(),
            "POST /ReportVoucherBook HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
            400);
        EXPECT_EQ(read.substr(0, 15), "HTTP/1.0 200 OK");
    }
    const auto whole = test_support::Post(pieces_->Port(), "/ReportVoucherBook", body);
    EXPECT_EQ(whole.body, ReportBody("ReportVoucherBook", {{"from", "1/1/2026"}, {"to", "12/31/2026"},
                                                           {"dv", "1"}, {"cv", "1"}, {"jv", "1"}}));
}

// Batches on either back end: every row once, in order, with the bound values applied; a query
// of no rows; two queries one after the other in one transaction.
TEST_P(ReportStreaming, BatchQueriesReadEveryRowInOrder) {
    store::Transaction tx(Server().Database(), store::Intent::Read);
    for (const long long count : {1000LL, 0LL, 7LL}) {
        std::vector<long long> numbers;
        std::vector<std::string> texts;
        const std::string prefix = "row ";
        // The recursive query counts from 1 to :c, with :c2 bound to the same count and :p as the
        // text prefix. Rows come back in batches of at most 64.
        store::BatchQuery rows(tx, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :c)"
                                   " SELECT i, :p || CAST(i AS TEXT) FROM n WHERE i <= :c2 ORDER BY i", 64);
        rows.Use(count, "c").Use(prefix, "p").Use(count, "c2");
        rows.Into(numbers).Into(texts);
        long long expected = 0;
        std::size_t batches = 0;
        while (rows.Next()) {
            ++batches;
            EXPECT_LE(numbers.size(), 64u);
            // The vectors hold only the current batch, so counting continues across batches
            // through expected.
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                ++expected;
                ASSERT_EQ(numbers[i], expected);
                ASSERT_EQ(texts[i], "row " + std::to_string(expected));
            }
        }
        EXPECT_EQ(expected, count);
        // For example, 1000 rows give (1000 + 63) / 64 = 16 batches, the last holding 40; 0 rows
        // give none; 7 rows give one.
        EXPECT_EQ(batches, static_cast<std::size_t>((count + 63) / 64));
        // Once exhausted, the query keeps reporting no more rows.
        EXPECT_FALSE(rows.Next());
    }
    tx.Commit();
}

QUILLMARK_ON_EVERY_BACKEND(ReportStreaming);

}  // namespace
}  // namespace server_test
