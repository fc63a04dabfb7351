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
    // Flushes to disk and gives the file its final name.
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
    bool committed_ = false;
};

}  // namespace report
