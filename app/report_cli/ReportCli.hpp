#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/ReportRequests.hpp"
#include "report/Catalog.hpp"
#include "report/Page.hpp"

namespace report_cli {

enum class Format { Pdf, Html, Text, Csv, Saved };

// What the command line asked for, checked.
struct Request {
    report::ReportId report;
    Format format = Format::Pdf;
    std::filesystem::path output;
    // From a server ...
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    std::filesystem::path caFile;
    // ... or from a saved reply, with the heading texts given.
    std::filesystem::path packet;
    std::string company;
    std::string address;
    std::string period;
    std::string accountLabel;

    app::ReportParameters parameters;
};

// Parses the command line (argv[0] is the program's name). Returns nothing and fills `message` with the
// help text when --help was asked for; throws std::runtime_error with a one-line message for
// anything wrong. `environment` looks up variables (QUILLMARK_PASSWORD).
std::optional<Request> ParseArguments(int argc, char** argv, std::string& message,
                                      const std::function<const char*(const char*)>& environment);

// The report's data and heading, from the server or the packet file. Throws std::runtime_error
// (or a failure of the service call) with a message for the user.
struct Fetched {
    std::string body;
    std::string company;
    std::string address;
    std::string period;
    std::string accountLabel;
};
Fetched FetchReport(const Request& request, const std::filesystem::path& trustFile);

// Writes the produced report in the requested format.
using Writer = std::function<void(const report::ProducedReport&, Format, const std::filesystem::path&)>;

}  // namespace report_cli
