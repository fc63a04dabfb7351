#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "server/passwords.hpp"
#include "server/store/database.hpp"
#include "wire/xml_writer.hpp"

namespace ops {

// The one exception type of the operations: a refusal whose message the user reads in the
// reply's `error`, with an optional `errorcode` for clients that act on it.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const std::string& message, std::string code = {})
        : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& Code() const { return code_; }

private:
    std::string code_;
};

struct Settings {
    std::int64_t sessionIdleSeconds = 2 * 3600;
    std::int64_t sessionAbsoluteSeconds = 12 * 3600;
    passwords::Cost passwordCost = passwords::Cost::Interactive;
    // Where backups are kept; empty beside a SQLite database means its folder's "backups".
    std::filesystem::path backupDir;
    // A report is sent on in pieces of about this size while it is written, when it is longer.
    std::size_t reportPieceBytes = 256 * 1024;
};

// The user behind a live session.
struct Caller {
    long long userId = 0;
    std::string userName;
    std::string tokenHash;  // the hash of the session id the request carried
};

// What an operation works with: its one transaction and, unless it is open to everyone, the
// caller. The operation throws Refusal to answer isSuccess 0; the transaction then rolls back.
struct Context {
    store::Transaction& tx;
    const Settings& settings;
    std::int64_t now;
    Caller caller;
    // The hash of the request's "password", made before the transaction began, for the
    // operations that store one (empty when the request's password is empty).
    std::string passwordHash;
    // What to undo outside the database (files made on the way) when the operation fails, its
    // commit included: a full disk may refuse only the commit.
    std::vector<std::function<void()>> undoOnFailure;
    // For reports: where the packet's text goes while it is written, when the reply can be sent
    // in pieces; empty when the whole packet is returned.
    std::function<void(std::string_view)> reportOutput = {};

    soci::session& Sql() { return tx.Sql(); }
};

using Handler = void (*)(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

// Reading request values. Each refuses with a message that names the element.
std::string ReadRequired(pugi::xml_node request, std::string_view name);
std::string ReadOptional(pugi::xml_node request, std::string_view name);
// A positive decimal id ("7", "007").
long long ReadId(pugi::xml_node request, std::string_view name);
// "1" enabled, "0" disabled.
bool ReadEnabledFlag(pugi::xml_node request, std::string_view name);

std::string Trim(std::string_view text);

}  // namespace ops
