// The benchmarks' generated books are books the service could have written: `check` finds them
// sound, audit trail included.
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "bench/book_generator.hpp"
#include "server/passwords.hpp"
#include "server/store/database.hpp"
#include "server/tools/check.hpp"

namespace server_test {
namespace {

TEST(GeneratedBooks, PassCheckWithAnAuditEntryForEveryVoucher) {
    passwords::Initialise();
    // The random suffix keeps runs that happen at the same time in separate directories.
    const auto dir = std::filesystem::temp_directory_path() / ("quillmark-generated-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "books.sqlite").string();
    // Generates 2000 vouchers, which is why exactly 2000 create entries are expected below.
    bench::GenerateBook(file, 2000, "generated-password-1");
    {
        // The inner scope closes the transaction and the database before the directory is removed.
        store::Database db(file, 1);
        const auto problems = tools::CheckBooks(db);
        // gtest streams the message only when the check fails, so front() is only read when
        // problems holds at least one entry.
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems.front();
        store::Transaction tx(db, store::Intent::Read);
        long long entries = 0;
        tx.Sql() << "SELECT COUNT(*) FROM audit_log WHERE action = 'create'", soci::into(entries);
        EXPECT_EQ(entries, 2000);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server_test
