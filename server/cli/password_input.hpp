#pragma once

#include <string>

namespace cli {

// Reads a password without it ever being an argument that process listings show: the first line
// of `file` when one is named ("-": standard input); otherwise, at a terminal, typed after
// `prompt` without echo (twice when `confirm`, and both must agree); otherwise the first line of
// standard input. Throws std::runtime_error when nothing could be read.
std::string ReadPassword(const std::string& file, const std::string& prompt, bool confirm);

}  // namespace cli
