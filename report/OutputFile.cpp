/*
 * Writes a file under a hidden temporary name in the target's folder, and gives it the target name
 * by rename only in Commit. The constructor creates the working file with mkstemp, and Write
 * appends to it through stdio. Finish or Commit flushes and fsyncs it, and the destructor closes
 * and deletes it unless Commit succeeded.
 */
#include "report/OutputFile.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/ReportError.hpp"

namespace report {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, int error) {
    throw ReportError("\"" + path.string() + "\" cannot be written: " + std::strerror(error) + ".");
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
    if (target_.empty() || !target_.has_filename()) throw ReportError("No file name was given.");
    const auto folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    std::string hidden(".");
    hidden += target_.filename().string();
    // mkstemp replaces the six X's, so "ledger.html" is written as ".ledger.html.part-" plus six
    // characters in the same folder, where a rename can reach the target.
    hidden += ".part-XXXXXX";
    std::string pattern = (folder / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) Fail(target_, errno);
    // mkstemp makes the file private; a finished report gets the usual permissions of new files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    working_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        std::filesystem::remove(working_);
        Fail(target_, error);
    }
}

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(working_, ignored);
    }
}

void OutputFile::Write(std::string_view bytes) {
    if (!file_) throw ReportError("\"" + target_.string() + "\" is already closed.");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail(target_, errno);
}

void OutputFile::CloseForOtherWriter() {
    if (!file_) return;
    const bool failed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed) Fail(target_, errno);
}

void OutputFile::Finish() {
    if (!file_) return;
    // fsync after fflush puts the bytes on disk before the file can be renamed to its final name.
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) Fail(target_, errno);
    CloseForOtherWriter();
    durable_ = true;
}

void OutputFile::Commit() {
    if (file_) {
        Finish();
    } else if (!durable_) {
        // Filled by another writer: make its bytes durable before the name points at them.
        const int fd = ::open(working_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const int error = errno;
            if (fd >= 0) ::close(fd);
            Fail(target_, error);
        }
        ::close(fd);
    }
    std::error_code error;
    // Renaming within one folder replaces any file already at the target name in one step.
    std::filesystem::rename(working_, target_, error);
    if (error) throw ReportError("\"" + target_.string() + "\" cannot be written: " + error.message() + ".");
    committed_ = true;
}

}  // namespace report
