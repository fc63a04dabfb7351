#pragma once

#include <cstdint>
#include <string>

#include "server/passwords.hpp"
#include "server/store/database.hpp"

namespace setup {

struct BooksOptions {
    std::string adminPassword;  // empty: generate one
    passwords::Cost cost = passwords::Cost::Interactive;
    bool demo = false;  // add a demo company: profile, customers, suppliers, balances, vouchers
};

// A secret kept in a file rather than on the command line, where process listings show it: the
// file's first line, without its line break. Throws std::runtime_error when it cannot be read
// or is empty.
std::string ReadSecretFile(const std::string& path);

// True once books have been set up (the database has a user).
bool BooksExist(store::Database& db);

// Sets up new books in one transaction: the standard chart, the four special accounts of the
// options, and the user "admin" with every role. Returns admin's password. Throws
// std::runtime_error when the books exist already or the password is too short.
std::string CreateBooks(store::Database& db, const BooksOptions& options, std::int64_t now);

}  // namespace setup
