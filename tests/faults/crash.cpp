// Crash: clients save vouchers while the server is killed at random moments and started again.
// After each round every acknowledged voucher is there exactly once and whole, every voucher whose
// save was cut off is either whole or absent, and `check` finds the books sound.
#include <condition_variable>
#include <iostream>
#include <set>
#include <thread>

#include "tests/faults/harness.hpp"

namespace faults {
namespace {

using namespace std::chrono_literals;

// How the client saw one save: Acknowledged when the reply's isSuccess is "1", Refused for any
// other reply, CutOff when the call throws.
enum class Outcome { Acknowledged, CutOff, Refused };

// Verify finds stored vouchers by description, so every attempt needs a distinct one; ClientLoop
// builds it from the client id and its own save count.
struct Attempt {
    Voucher voucher;
    Outcome outcome = Outcome::CutOff;
    std::string voucherNo;  // when acknowledged
    std::string error;      // when refused
};

// The clients' shared state: what they sent and heard, and whether they may send now.
class Ledger {
public:
    void Record(Attempt attempt) {
        std::lock_guard lock(mutex_);
        attempts_.push_back(std::move(attempt));
    }
    // Returns a copy, so Verify works on it without holding the mutex.
    std::vector<Attempt> Attempts() {
        std::lock_guard lock(mutex_);
        return attempts_;
    }

    // Clients wait here while the harness restarts and verifies.
    void WaitUntilOpen(const std::atomic<bool>& stop) {
        std::unique_lock lock(mutex_);
        // The count goes up and the waiters are notified before this thread blocks, so AwaitIdle,
        // which waits on the same condition variable, can see this client arrive.
        ++waiting_;
        changed_.notify_all();
        // stop is not guarded by the mutex, so WakeAll has to wake the waiters for this predicate
        // to see it set.
        changed_.wait(lock, [&] { return open_ || stop; });
        --waiting_;
    }
    // No notify is needed: clients see the closed ledger through IsOpen at the top of their next
    // pass.
    void Close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void WakeAll() { changed_.notify_all(); }
    bool IsOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }
    // Returns once `clients` clients wait.
    void AwaitIdle(int clients) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= clients; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Attempt> attempts_;
    bool open_ = false;
    // Number of clients currently inside WaitUntilOpen.
    int waiting_ = 0;
};

void ClientLoop(int id, unsigned short port, Ledger& ledger, const std::atomic<bool>& stop) {
    // A fixed seed per client, for example 1 * 7919 + 17 = 7936 for client 1, makes each client's
    // vouchers repeat from run to run.
    std::mt19937_64 random(static_cast<std::uint64_t>(id) * 7919 + 17);
    Client client(port);
    int sequence = 0;
    bool loggedIn = false;
    while (!stop) {
        if (!ledger.IsOpen()) {
            ledger.WaitUntilOpen(stop);
            continue;
        }
        // Logs in once; a failed login is retried on the next pass, after the open check.
        if (!loggedIn) {
            try {
                client.LogIn(5s);
                loggedIn = true;
            } catch (const std::exception&) {
                continue;
            }
        }
        Attempt attempt;
        // Gives a unique description such as "client 3 save 12", which Verify uses as the key.
        attempt.voucher = RandomVoucher(random, "client " + std::to_string(id) + " save " + std::to_string(++sequence));
        try {
            const auto reply = client.Call("/" + std::string(attempt.voucher.kind == "dv"   ? "CreateDebitVoucher"
                                                             : attempt.voucher.kind == "cv" ? "CreateCreditVoucher"
                                                                                            : "CreateJournalVoucher"),
                                           CreateRequest(attempt.voucher, client.Session()));
            const auto root = reply.document_element();
            // child_value gives "" for a missing element, so a reply without isSuccess counts as
            // Refused.
            if (std::string(root.child_value("isSuccess")) == "1") {
                attempt.outcome = Outcome::Acknowledged;
                attempt.voucherNo = root.child_value("voucherno");
            } else {
                attempt.outcome = Outcome::Refused;
                attempt.error = root.child_value("error");
            }
        } catch (const std::exception&) {
            attempt.outcome = Outcome::CutOff;  // the server went away before it answered
        }
        // Recorded before the loop returns to the open check, which is what makes AwaitIdle mean
        // every attempt is in the ledger.
        ledger.Record(std::move(attempt));
    }
}

// Counts from the latest Verify; only kills accumulates across rounds.
struct Figures {
    int kills = 0;
    std::size_t acknowledged = 0, cutOffFound = 0, cutOffAbsent = 0, refused = 0, checked = 0;
};

void Verify(const Books& books, const Options& options, const std::vector<Attempt>& attempts, Figures& figures) {
    const auto stored = ReadVouchers(books);
    std::set<std::string> numbers;
    // Resets every count except kills, because each round checks the whole history of attempts
    // again.
    figures = {figures.kills};
    for (const auto& attempt : attempts) {
        // Stored vouchers are looked up by description; more than one match means a save landed
        // twice.
        const auto [first, last] = stored.equal_range(attempt.voucher.description);
        const auto count = std::distance(first, last);
        const std::string what = "\"" + attempt.voucher.description + "\"";
        Expect(count <= 1, what + " is stored " + std::to_string(count) + " times");
        if (count == 1) {
            Expect(first->second.lines == ExpectedLines(attempt.voucher), what + " is stored with other lines than sent");
            Expect(first->second.kind == attempt.voucher.kind, what + " is stored as another kind");
        }
        switch (attempt.outcome) {
            case Outcome::Acknowledged:
                ++figures.acknowledged;
                Expect(count == 1, what + " was acknowledged as " + attempt.voucherNo + " but is not stored");
                Expect(first->second.voucherNo == attempt.voucherNo,
                       what + " was acknowledged as " + attempt.voucherNo + " but is " + first->second.voucherNo);
                Expect(numbers.insert(attempt.voucherNo).second, attempt.voucherNo + " was acknowledged twice");
                break;
            // A cut-off save may be stored or not; if stored, its lines and kind have already been
            // checked above.
            case Outcome::CutOff: ++(count ? figures.cutOffFound : figures.cutOffAbsent); break;
            case Outcome::Refused:
                ++figures.refused;
                Expect(count == 0, what + " was refused (" + attempt.error + ") but is stored");
                break;
        }
        // Summed over distinct descriptions, this equals the stored count only when every stored
        // voucher belongs to some attempt.
        figures.checked += static_cast<std::size_t>(count);
    }
    Expect(figures.checked == stored.size(), std::to_string(stored.size() - figures.checked) +
                                                 " stored vouchers were never sent");
    // After the per-voucher checks, the books' own consistency check runs.
    books.Check(options);
}

}  // namespace

int RunCrash(const Options& options) {
    // The process id in the folder name keeps concurrent runs apart.
    const auto dir = std::filesystem::temp_directory_path() / ("quillmark-crash-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    int result = 0;
    {
        Books books(options, dir);
        books.Init(options);
        ServerProcess server(options, books);
        server.Start();
        Ledger ledger;
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < options.clients; ++c) {
            // Client ids start at 1; std::ref and std::cref hand the threads the shared ledger and
            // flag instead of copies.
            clients.emplace_back(ClientLoop, c + 1, server.Port(), std::ref(ledger), std::cref(stop));
        }
        // A fixed seed makes the round lengths repeat between runs.
        std::mt19937_64 random(20261213);
        Figures figures;
        const auto started = std::chrono::steady_clock::now();
        try {
            for (int round = 1; round <= options.rounds; ++round) {
                ledger.Open();
                // Each round runs for 150 to 1649 ms, as random() % 1500 is 0 to 1499.
                std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 1500));
                // Saves under way are cut off by the kill; none starts against a dead server.
                ledger.Close();
                server.Kill();
                ++figures.kills;
                server.Start();
                // Verify reads only once every client has recorded its attempt and is waiting.
                ledger.AwaitIdle(options.clients);
                Verify(books, options, ledger.Attempts(), figures);
                if (options.verbose || round == options.rounds) {
                    std::cout << "crash round " << round << (books.OnPostgres() ? " (PostgreSQL)" : " (SQLite)") << ": "
                              << figures.kills << " kills, " << figures.acknowledged << " acknowledged saves all there"
                              << " exactly once and whole, " << figures.cutOffFound << " cut-off saves found whole, "
                              << figures.cutOffAbsent << " absent, " << figures.refused << " refused; "
                              << figures.checked << " vouchers checked; books sound ("
                              << static_cast<long>(MsSince(started) / 1000) << " s)" << std::endl;
                }
            }
            // Without at least one acknowledged save, the acknowledged-save checks would never
            // have run.
            Expect(figures.acknowledged > 0, "no save was acknowledged");
        } catch (const HarnessFailure& failure) {
            std::cerr << "crash: " << failure.what() << "\nserver log: " << server.Log() << std::endl;
            result = 1;
        }
        // Setting stop before waking lets WaitUntilOpen's predicate and the loop condition both
        // end each client, and the clients are joined before the server stops.
        stop = true;
        ledger.WakeAll();
        ledger.Open();
        for (auto& client : clients) client.join();
        server.Stop();
    }
    // The books folder is kept only when the run failed.
    if (result == 0) std::filesystem::remove_all(dir);
    return result;
}

}  // namespace faults
