#pragma once

#include <filesystem>

namespace store {

// The books, their write-ahead log and the backups hold every password hash and every figure of
// the books: they are the owner's alone.

// Creates `dir` and any missing parents with mode 0700. Folders that exist keep their mode.
// Throws std::filesystem::filesystem_error when a folder cannot be made.
void CreatePrivateDirectories(const std::filesystem::path& dir);

// Makes sure only its owner may read or write `file`: a new file (made when `create` is set) gets
// mode 0600, and group and others lose their rights on an existing one. SQLite gives its -wal and
// -shm files the mode of the database. Does nothing when the file cannot be opened; the caller's
// own open then reports why.
void MakePrivateFile(const std::filesystem::path& file, bool create = true);

}  // namespace store
