/*
 * Works out, for each left-aligned text of auto width on a page, the right edge where it must
 * stop. Text items are sorted by height, and each one's possible neighbours are scanned within the
 * tallest text's height. The nearest left edge to its right on the same line, less kGap, becomes
 * its limit. Neighbours' left edges are cached in leftEdges, so textWidth is asked only for
 * right-aligned neighbours that are actually reached.
 */
#include "report/TextRuns.hpp"

#include <algorithm>

namespace report {
namespace {

constexpr double kGap = 2;  // page units kept free before the next text

// Example: a at y 0 with h 10 and b at y 4 with h 10 overlap by 6, and 12 > 10, so they share a
// line; a text of zero height never does.
bool SameLine(const Item& a, const Item& b) {
    // Their boxes overlap vertically by more than half the lower one.
    const int overlap = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return 2 * overlap > std::min(a.h, b.h);
}

}  // namespace

std::vector<double> RunLimits(const ProducedReport& report, std::size_t page,
                              const std::function<double(const Item&)>& textWidth) {
    const auto items = report.PageItems(page);
    std::vector<double> limits(items.size(), kNoLimit);
    std::vector<std::size_t> texts;
    int tallest = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != ItemKind::Text) continue;
        texts.push_back(i);
        tallest = std::max<int>(tallest, items[i].h);
    }
    // Stable, so texts at equal heights keep their PageItems order.
    std::stable_sort(texts.begin(), texts.end(), [&](std::size_t a, std::size_t b) { return items[a].y < items[b].y; });

    // -1 marks an edge not yet computed.
    std::vector<double> leftEdges(items.size(), -1);
    const auto leftEdge = [&](std::size_t i) {
        if (leftEdges[i] < 0) {
            const auto& item = items[i];
            leftEdges[i] = (item.flags & kAlignRight) ? item.x - std::max<double>(item.w, textWidth(item)) : item.x;
        }
        return leftEdges[i];
    };
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const auto& item = items[texts[k]];
        // Right-aligned and fixed-width texts keep kNoLimit.
        if ((item.flags & kAlignRight) || item.w > 0) continue;
        // Neighbours on the line lie within the tallest text's height above or below in y order.
        std::size_t first = k;
        while (first > 0 && items[texts[first - 1]].y > item.y - tallest) --first;
        // Sorted by y, so the scan ends at the first text starting below this one's bottom.
        for (std::size_t j = first; j < texts.size() && items[texts[j]].y < item.y + item.h; ++j) {
            const auto& other = items[texts[j]];
            if (j == k || !SameLine(item, other)) continue;
            const double edge = leftEdge(texts[j]);
            // The max keeps the limit at or right of the text's own start: x 100 with a neighbour
            // at 101 gives 100, not 99.
            if (edge > item.x) limits[texts[k]] = std::min(limits[texts[k]], std::max<double>(item.x, edge - kGap));
        }
    }
    return limits;
}

}  // namespace report
