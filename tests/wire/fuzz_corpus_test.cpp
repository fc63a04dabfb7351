/*
 * Replays stored input files through the four fuzz targets. Replay reads each file in a subfolder
 * of the QUILLMARK_FUZZ_CORPUS folder and hands its bytes to one target. A crash or an escaping
 * exception fails the test, and a folder with no files fails it too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/targets.hpp"

namespace {

namespace fs = std::filesystem;

// Replays every checked-in fuzz input, so that an input that once found a fault stays fixed.
void Replay(const char* folder, void (*target)(const std::uint8_t*, std::size_t)) {
    const fs::path dir = fs::path(QUILLMARK_FUZZ_CORPUS) / folder;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The whole file is read in binary mode, so CR and zero bytes reach the target unchanged.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The trace names the file in any failure raised while the target runs.
        SCOPED_TRACE(entry.path().string());
        target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    // Without this check, an empty corpus folder would pass silently.
    EXPECT_GT(count, 0) << "no corpus in " << dir;
}

TEST(FuzzCorpus, BodyDecoder) { Replay("body", &fuzz::BodyDecoder); }
TEST(FuzzCorpus, ReplyReader) { Replay("reply", &fuzz::ReplyReader); }
TEST(FuzzCorpus, DataPacketReader) { Replay("packet", &fuzz::DataPacketReader); }
TEST(FuzzCorpus, SavedReportReader) { Replay("saved", &fuzz::SavedReportReader); }

}  // namespace
