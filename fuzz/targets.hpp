#pragma once

#include <cstddef>
#include <cstdint>

// One input for each fuzz target. Each accepts any bytes: a WireError (a ReportError for the saved
// report) is an expected answer to bad input; anything else (a crash, a sanitizer report, a broken
// invariant) aborts.
namespace fuzz {

void BodyDecoder(const std::uint8_t* data, std::size_t size);
void ReplyReader(const std::uint8_t* data, std::size_t size);
void DataPacketReader(const std::uint8_t* data, std::size_t size);
void SavedReportReader(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
