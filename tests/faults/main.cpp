// quillmark-fault-harness: drives a real quillmark-server through crashes, full disks and floods
// and checks the books after each. A short run of each part is in the tests; long runs by hand:
//   quillmark-fault-harness crash --server build/dev/server/quillmark-server --rounds 200
//   quillmark-fault-harness crash --server ... --postgres "$QUILLMARK_TEST_PG" --rounds 200
//   quillmark-fault-harness disk-full --server ... --rounds 20      (as root: it mounts a tmpfs)
//   quillmark-fault-harness disk-full --server ... --postgres own   (a PostgreSQL cluster of its own)
//   quillmark-fault-harness flood --server ... --seconds 600
#include <cstdlib>
#include <iostream>
#include <string>

#include "server/passwords.hpp"
#include "tests/faults/harness.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: quillmark-fault-harness crash|disk-full|flood --server PATH [--postgres URL] [--rounds N]"
                     " [--clients N] [--seconds N] [--verbose]\n";
        return 2;
    }
    const std::string part = argv[1];
    faults::Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(option + " needs a value");
            return argv[++i];
        };
        try {
            if (option == "--server") options.server = value();
            else if (option == "--postgres") options.postgres = value();
            else if (option == "--postgres-env") {
                const std::string name = value();
                const char* url = std::getenv(name.c_str());
                if (!url || !*url) {
                    std::cout << part << " on PostgreSQL skipped: " << name << " is not set" << std::endl;
                    return faults::kSkipped;
                }
                options.postgres = url;
            }
            else if (option == "--rounds") options.rounds = std::stoi(value());
            else if (option == "--clients") options.clients = std::stoi(value());
            else if (option == "--seconds") options.seconds = std::stoi(value());
            else if (option == "--verbose") options.verbose = true;
            else throw std::runtime_error("unknown option " + option);
        } catch (const std::exception& e) {
            std::cerr << "quillmark-fault-harness: " << e.what() << "\n";
            return 2;
        }
    }
    if (options.server.empty()) {
        std::cerr << "quillmark-fault-harness: --server names the quillmark-server to drive\n";
        return 2;
    }
    try {
        passwords::Initialise();
        if (part == "crash") return faults::RunCrash(options);
        if (part == "disk-full") return faults::RunDiskFull(options);
        if (part == "flood") return faults::RunFlood(options);
        std::cerr << "quillmark-fault-harness: no part named " << part << "\n";
        return 2;
    } catch (const faults::Skipped& skipped) {
        std::cout << part << " skipped: " << skipped.what() << std::endl;
        return faults::kSkipped;
    } catch (const std::exception& e) {
        std::cerr << "quillmark-fault-harness " << part << ": " << e.what() << "\n";
        return 1;
    }
}
