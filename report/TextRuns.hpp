#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "report/Page.hpp"

namespace report {

// Where a left-aligned text of auto width must stop. Such a text grows to the right, but it is cut
// where the next text on its line begins (less a small gap), so a long description or account name
// never runs over the amount beside it; a text with nothing to its right is not cut.
//
// Returns one right edge per item of the page (as PageItems lists them), in page units; items that
// are not cut this way get kNoLimit. `textWidth` measures a text item in page units; it is asked
// only about right-aligned neighbours, whose left edge depends on their text.
inline constexpr double kNoLimit = 1e9;
std::vector<double> RunLimits(const ProducedReport& report, std::size_t page,
                              const std::function<double(const Item&)>& textWidth);

}  // namespace report
