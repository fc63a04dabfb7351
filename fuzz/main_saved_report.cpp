/*
 * Fuzzer entry point that passes every input to the saved-report target and always returns zero.
 */
#include "fuzz/targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::SavedReportReader(data, size);
    return 0;
}
