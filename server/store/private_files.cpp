/*
 * Creates folders and fixes file modes through POSIX calls, so that new and existing book files
 * end up with only owner rights.
 */
#include "server/store/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace store {

void CreatePrivateDirectories(const std::filesystem::path& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return;
    // Missing parents are made first, one recursive call each; the parent_path check stops at the
    // root, whose parent is itself.
    if (dir.has_parent_path() && dir.parent_path() != dir) CreatePrivateDirectories(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::filesystem::filesystem_error("Cannot make the folder", dir, std::error_code(errno, std::generic_category()));
    }
}

void MakePrivateFile(const std::filesystem::path& file, bool create) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return;
    struct stat info {};
    // Only a regular file that has any group or other bit is changed, and it keeps just its
    // owner's bits.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
        ::fchmod(fd, info.st_mode & 0700);
    }
    ::close(fd);
}

}  // namespace store
