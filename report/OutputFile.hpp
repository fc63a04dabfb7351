#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace report {

// A file written beside its final name and moved there only by Commit, so a failed or cancelled
// export leaves no half-written file (and an existing file of that name stays as it was until the
// new one is complete). Throws ReportError naming the file when it cannot be written.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the unfinished file unless committed

    void Write(std::string_view bytes);
    // Flushes the bytes to disk and closes the working file, for a writer that keeps many files
    // ready before it commits them all; Commit then only gives it its name.
    void Finish();
    // Flushes to disk (also what another writer wrote by name) and gives the file its final name.
    void Commit();

    const std::filesystem::path& Target() const { return target_; }
    // Where the bytes go until Commit (for writers that open the file by name themselves).
    const std::filesystem::path& WorkingPath() const { return working_; }
    // Closes the working file so a writer of its own can fill it by name; Commit still applies.
    void CloseForOtherWriter();

private:
    std::filesystem::path target_;
    std::filesystem::path working_;
    std::FILE* file_ = nullptr;
    bool durable_ = false;  // the bytes are on disk
    bool committed_ = false;
};

}  // namespace report
