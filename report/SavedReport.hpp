#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "report/Page.hpp"
#include "report/Producer.hpp"

namespace report {

// The saved-report file (".qrp"): the produced pages of a report, exactly as shown, to be opened
// again later. The layout is described at the top of SavedReport.cpp.

// The version this build writes; it reads this one and every earlier one.
inline constexpr std::uint32_t kSavedReportVersion = 1;
// No saved report is larger; a larger file is refused before it is read.
inline constexpr std::uint64_t kMaxSavedReportBytes = std::uint64_t{2} << 30;  // 2 GiB

// Writes `report`, every page, to `path`. Progress counts pages; a cancelled or failed write leaves
// no file behind (and an existing file of that name as it was). Throws ReportError naming the
// file when it cannot be written, and Cancelled when progress says stop.
void WriteSavedReport(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress = {});

// The bytes WriteSavedReport puts in the file. Texts that are not UTF-8 (a malformed reply can
// carry stray bytes) are saved as the screen shows them, each stray byte as U+FFFD.
std::string SavedReportBytes(const ProducedReport& report, const Progress& progress = {});

// Reads a saved report. Throws ReportError with a message for the user naming the file when it
// cannot be opened, is not a saved report, was saved by a newer version, or is damaged.
ProducedReport ReadSavedReport(const std::filesystem::path& path);

// Reads a saved report from its bytes; `fileName` names the file in the messages (when empty
// they say "The file").
ProducedReport ParseSavedReport(std::string_view bytes, std::string_view fileName = {});

// The checksum of the file's contents: CRC-32 as in zip and PNG (reflected polynomial
// 0xEDB88320, initial value and final mask all ones).
std::uint32_t Crc32(std::string_view bytes);

}  // namespace report
