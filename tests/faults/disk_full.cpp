// Disk full: the books on a small tmpfs fill up (on PostgreSQL, the data of a cluster the harness
// starts for itself, whose write-ahead log stays on the ordinary disk). Saves are then refused with a clear error, what
// was saved stays whole, a restore that cannot be written leaves the books and the backup list
// as they were, and saving works again once there is room. The same for backups: one that does
// not fit is refused and leaves nothing behind. Needs the right to mount (root); without it the
// run says so and counts as skipped.
#include <pwd.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

#include "tests/faults/harness.hpp"
#include "wire/xml_writer.hpp"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBooksFull =
    "The disk that holds the books is full, so nothing was changed. Ask the administrator to free some space.";
constexpr const char* kBackupsFull =
    "The backup folder is full, so no backup was made. Free some space there and try again.";

// A tmpfs of `kib` KiB mounted at `dir` while it lives.
class SmallDisk {
public:
    SmallDisk(const fs::path& dir, unsigned long kib) : dir_(dir) {
        fs::create_directories(dir_);
        const std::string data = "size=" + std::to_string(kib) + "k,mode=0700";
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, data.c_str()) != 0) {
            throw Skipped("cannot mount a tmpfs at " + dir_.string() + " (" + std::strerror(errno) +
                          "); the disk-full run needs root or CAP_SYS_ADMIN");
        }
    }
    ~SmallDisk() { ::umount2(dir_.c_str(), MNT_DETACH); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    void Resize(unsigned long kib) {
        const std::string data = "size=" + std::to_string(kib) + "k";
        Expect(::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT, data.c_str()) == 0,
               "cannot resize the tmpfs at " + dir_.string() + ": " + std::strerror(errno));
    }
    unsigned long UsedKib() const {
        struct statvfs info {};
        ::statvfs(dir_.c_str(), &info);
        return static_cast<unsigned long>((info.f_blocks - info.f_bfree) * info.f_frsize / 1024);
    }

private:
    fs::path dir_;
};

// A PostgreSQL cluster of its own whose data (not its write-ahead log) lives on `disk`, so that
// filling the disk refuses new rows without stopping the database server.
class SmallPostgres {
public:
    SmallPostgres(const fs::path& root, const fs::path& disk) : root_(root), data_(disk / "data") {
        for (const char* dir : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/14/bin"}) {
            if (fs::exists(fs::path(dir) / "initdb")) bin_ = dir;
        }
        if (bin_.empty()) throw Skipped("the PostgreSQL server programs are not installed");
        if (::getpwnam("postgres") == nullptr) throw Skipped("there is no postgres user to run a cluster as");
        fs::create_directories(root_ / "socket");
        for (const auto& dir : {root_, root_ / "socket", disk}) {
            Expect(RunToEnd("chown", {"postgres", dir.string()}, root_ / "pg.log") == 0, "chown failed");
        }
        Expect(AsPostgres(bin_ / "initdb", {"-D", data_.string(), "--waldir", (root_ / "wal").string(), "-U", "postgres",
                                            "--auth=trust", "--encoding=UTF8", "--no-locale"}) == 0,
               "initdb failed; see " + (root_ / "pg.log").string());
        Expect(AsPostgres(bin_ / "pg_ctl", {"-D", data_.string(), "-l", (root_ / "server.log").string(), "-w", "-t", "60",
                                            "-o", "-c listen_addresses='' -k " + (root_ / "socket").string() + " -c fsync=off",
                                            "start"}) == 0,
               "the PostgreSQL server did not start; see " + (root_ / "server.log").string());
        started_ = true;
    }
    ~SmallPostgres() {
        if (started_) AsPostgres(bin_ / "pg_ctl", {"-D", data_.string(), "-m", "immediate", "-w", "stop"});
    }
    SmallPostgres(const SmallPostgres&) = delete;
    SmallPostgres& operator=(const SmallPostgres&) = delete;

    std::string Url() const { return "postgresql:///postgres?host=" + (root_ / "socket").string() + "&user=postgres"; }

private:
    int AsPostgres(const fs::path& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"-u", "postgres", "--", program.string()});
        return RunToEnd("runuser", args, root_ / "pg.log");
    }

    fs::path root_, data_, bin_;
    bool started_ = false;
};

std::string Text(const pugi::xml_document& reply, const char* name) { return reply.document_element().child_value(name); }

std::vector<std::string> Backups(const Client& client) {
    wire::XmlElement request("GetBackups");
    request.Add("sessionid", client.Session());
    std::vector<std::string> names;
    const auto reply = client.Call("/GetBackups", request.Serialize());
    for (auto item : reply.document_element().child("Backups").children("Backup")) {
        names.emplace_back(item.child_value("name"));
    }
    return names;
}

pugi::xml_document Simple(const Client& client, const std::string& operation, const std::string& extraName = {},
                          const std::string& extraValue = {}) {
    wire::XmlElement request(operation);
    request.Add("sessionid", client.Session());
    if (!extraName.empty()) request.Add(extraName, extraValue);
    return client.Call("/" + operation, request.Serialize());
}

std::string PathFor(const Voucher& voucher) {
    return voucher.kind == "dv" ? "/CreateDebitVoucher" : voucher.kind == "cv" ? "/CreateCreditVoucher" : "/CreateJournalVoucher";
}

struct Saved {
    Voucher voucher;
    std::string voucherNo;
};

void VerifySaved(const Books& books, const Options& options, const std::vector<Saved>& saved) {
    const auto stored = ReadVouchers(books);
    for (const auto& item : saved) {
        const auto [first, last] = stored.equal_range(item.voucher.description);
        Expect(std::distance(first, last) == 1, "\"" + item.voucher.description + "\" is not stored exactly once");
        Expect(first->second.voucherNo == item.voucherNo && first->second.lines == ExpectedLines(item.voucher),
               "\"" + item.voucher.description + "\" is not stored as saved");
    }
    Expect(stored.size() == saved.size(), "the books hold vouchers that were refused");
    books.Check(options);
}

bool NoPartialFiles(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(".partial-")) return false;
    }
    return true;
}

}  // namespace

int RunDiskFull(const Options& options) {
    const auto dir = fs::temp_directory_path() / ("quillmark-diskfull-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const bool postgres = !options.postgres.empty();
    int result = 0;
    try {
        // On SQLite the books' folder is the small disk; on PostgreSQL the cluster's data.
        const fs::path booksDir = dir / "books";
        SmallDisk booksDisk(postgres ? dir / "pgdata" : booksDir, postgres ? 96 * 1024 : 2048);
        std::unique_ptr<SmallPostgres> cluster;
        Options run = options;
        if (postgres) {
            cluster = std::make_unique<SmallPostgres>(dir / "pg", dir / "pgdata");
            run.postgres = cluster->Url();
        }
        SmallDisk backupDisk(dir / "backups", 64);
        Books books(run, booksDir);
        books.Init(run);
        if (postgres) booksDisk.Resize(booksDisk.UsedKib() + 1024);
        ServerProcess server(run, books, {"--backup-dir", (dir / "backups").string()}, dir / "server.log");
        server.Start();
        Client client(server.Port());
        client.LogIn();
        std::mt19937_64 random(42);
        std::vector<Saved> saved;
        int refusals = 0;

        // A backup that does not fit is refused and leaves nothing behind.
        Expect(Text(Simple(client, "RequestBackup"), "error") == kBackupsFull, "an oversized backup was not refused clearly");
        Expect(Backups(client).empty() && NoPartialFiles(dir / "backups"), "a refused backup left a file behind");
        backupDisk.Resize(64 * 1024);
        std::vector<std::string> backups;

        for (int round = 1; round <= options.rounds; ++round) {
            // Fill the books' disk until saves are refused, then try a few more.
            int refusedInRound = 0;
            for (int attempt = 0; refusedInRound < 5; ++attempt) {
                Expect(attempt < 100'000, "the disk never filled up");
                Voucher voucher = RandomVoucher(random, "round " + std::to_string(round) + " save " + std::to_string(attempt), 400);
                const auto reply = client.Call(PathFor(voucher), CreateRequest(voucher, client.Session()));
                if (Text(reply, "isSuccess") == "1") {
                    saved.push_back({voucher, Text(reply, "voucherno")});
                    continue;
                }
                Expect(Text(reply, "error") == kBooksFull, "a save on a full disk was refused with \"" + Text(reply, "error") + "\"");
                ++refusedInRound;
            }
            refusals += refusedInRound;
            Expect(Text(Simple(client, "GetOptions"), "isSuccess") == "1", "reading failed on a full disk");
            // PostgreSQL refuses new connections while its disk is too full for its cache files,
            // so there the harness reads the books once space has returned (below).
            if (!postgres) VerifySaved(books, run, saved);

            // A backup of the full books fits the backup folder; restoring it needs as much room
            // again on the books' disk, so it is refused, its safety backup goes again, and the
            // books stay as they were. The backups of earlier rounds stay, so the backup disk
            // grows to take this one and its safety backup.
            backupDisk.Resize(backupDisk.UsedKib() + 2 * booksDisk.UsedKib() + 1024);
            const auto backup = Simple(client, "RequestBackup");
            Expect(Text(backup, "isSuccess") == "1", "a backup failed with room for it: " + Text(backup, "error"));
            backups.push_back(Text(backup, "name"));
            const auto restore = Simple(client, "RequestRestore", "restore", backups.back());
            Expect(Text(restore, "error") == kBooksFull, "a restore onto a full disk was not refused for it: \"" +
                                                              Text(restore, "error") + "\"");
            const auto listed = Backups(client);
            Expect(listed == backups, "a failed restore left the list with " + std::to_string(listed.size()) +
                                          " backups, the last " + (listed.empty() ? std::string() : listed.back()));
            if (!postgres) VerifySaved(books, run, saved);

            // Room again: saving works.
            booksDisk.Resize(booksDisk.UsedKib() + 1024);
            Voucher after = RandomVoucher(random, "round " + std::to_string(round) + " after", 0);
            const auto reply = client.Call(PathFor(after), CreateRequest(after, client.Session()));
            Expect(Text(reply, "isSuccess") == "1", "saving failed after space returned: " + Text(reply, "error"));
            saved.push_back({after, Text(reply, "voucherno")});
            VerifySaved(books, run, saved);
            if (options.verbose || round == options.rounds) {
                std::cout << "disk-full round " << round << (postgres ? " (PostgreSQL)" : " (SQLite)") << ": "
                          << saved.size() << " vouchers saved and found whole, "
                          << refusals << " saves refused with \"disk full\", backups refused and restores refused "
                          << "without leftovers; books sound" << std::endl;
            }
        }
        server.Stop();
    } catch (const Skipped& skipped) {
        std::cout << "disk-full skipped: " << skipped.what() << std::endl;
        result = kSkipped;
    } catch (const HarnessFailure& failure) {
        std::cerr << "disk-full: " << failure.what() << "\nserver log: " << dir / "server.log" << std::endl;
        return 1;
    }
    fs::remove_all(dir);
    return result;
}

}  // namespace faults
