/*
 * Keeps every page's items in one vector and every text in one string. A page is found by the
 * index of its first item, and a text by its offset and length. Coordinates are range-checked into
 * 16 bits as items are added. Short texts are stored once through a small hash table of recent
 * offsets, which Assign and ReleaseBuildingAids drop.
 */
#include "report/Page.hpp"

#include <functional>
#include <limits>

#include "report/ReportError.hpp"

namespace report {
namespace {

// recent_ holds two entries per slot, offset then length; the maximum uint32 offset marks an empty
// slot.
constexpr std::size_t kRecentSlots = 4096;
constexpr std::size_t kShortText = 24;

std::int16_t Coordinate(int value) {
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        throw ReportError("A report element lies outside the page.");
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace

std::span<const Item> ProducedReport::PageItems(std::size_t page) const {
    const std::size_t begin = pageStarts_.at(page);
    // A page ends where the next begins, and the last at the end of the items: starts {0, 12, 30}
    // with 41 items give page 1 items 12 to 29. at() throws std::out_of_range for a page past the
    // end.
    const std::size_t end = page + 1 < pageStarts_.size() ? pageStarts_[page + 1] : items_.size();
    return std::span<const Item>(items_).subspan(begin, end - begin);
}

std::uint32_t ProducedReport::StoreText(std::string_view text) {
    // Keeps every offset and length within uint32.
    if (texts_.size() + text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw ReportError("The report is too large to produce (more than 4 GB of text).");
    }
    // Dates, amounts, sides and the page headings repeat on every row or page: keep them once.
    std::size_t slot = 0;
    if (text.size() <= kShortText) {
        if (recent_.empty()) recent_.assign(2 * kRecentSlots, std::numeric_limits<std::uint32_t>::max());
        // Different texts can share a slot, so a hit also needs equal length and bytes; a
        // colliding text overwrites the slot, so a repeat is found only while its slot still holds
        // it.
        slot = std::hash<std::string_view>{}(text) % kRecentSlots;
        const auto offset = recent_[2 * slot];
        if (offset != std::numeric_limits<std::uint32_t>::max() && recent_[2 * slot + 1] == text.size() &&
            std::string_view(texts_).substr(offset, text.size()) == text) {
            return offset;
        }
    }
    const auto offset = static_cast<std::uint32_t>(texts_.size());
    texts_.append(text);
    if (text.size() <= kShortText) {
        recent_[2 * slot] = offset;
        recent_[2 * slot + 1] = static_cast<std::uint32_t>(text.size());
    }
    return offset;
}

void ProducedReport::AddText(int x, int y, int w, int h, FontCode font, std::uint8_t flags, std::uint8_t column,
                             std::string_view text) {
    Item item;
    item.x = Coordinate(x);
    item.y = Coordinate(y);
    item.w = Coordinate(w);
    item.h = Coordinate(h);
    item.textOffset = StoreText(text);
    item.textLength = static_cast<std::uint32_t>(text.size());
    item.kind = ItemKind::Text;
    item.font = font;
    item.flags = flags;
    item.column = column;
    items_.push_back(item);
}

void ProducedReport::AddShape(ItemKind kind, int x, int y, int w, int h) {
    Item item;
    item.x = Coordinate(x);
    item.y = Coordinate(y);
    item.w = Coordinate(w);
    item.h = Coordinate(h);
    item.kind = kind;
    items_.push_back(item);
}

void ProducedReport::MarkStart(std::size_t firstItem, std::uint8_t flag) {
    // With no item added since firstItem, a Marker at 0,0 carries the flag instead.
    if (firstItem < items_.size()) {
        items_[firstItem].flags |= flag;
        return;
    }
    Item item;
    item.kind = ItemKind::Marker;
    item.flags = flag;
    items_.push_back(item);
}

void ProducedReport::Assign(std::string texts, std::vector<Item> items, std::vector<std::uint32_t> pageStarts) {
    texts_ = std::move(texts);
    items_ = std::move(items);
    pageStarts_ = std::move(pageStarts);
    // Offsets remembered from the old store would point into the new texts, so the table is
    // emptied.
    recent_.clear();
}

std::size_t ProducedReport::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + texts_.capacity() + items_.capacity() * sizeof(Item) +
                        pageStarts_.capacity() * sizeof(std::uint32_t) + recent_.capacity() * sizeof(std::uint32_t) +
                        title.capacity() + producedAt.capacity();
    for (const auto& column : columns) bytes += sizeof(column) + column.capacity();
    return bytes;
}

void ProducedReport::ReleaseBuildingAids() {
    // Assigning an empty vector frees its memory, which clear alone would not.
    recent_ = {};
    texts_.shrink_to_fit();
    items_.shrink_to_fit();
    pageStarts_.shrink_to_fit();
}

bool ProducedReport::operator==(const ProducedReport& other) const {
    if (title != other.title || producedAt != other.producedAt || columns != other.columns ||
        groupColumns != other.groupColumns || pageStarts_ != other.pageStarts_ || items_.size() != other.items_.size()) {
        return false;
    }
    // Equal pages: the same items showing the same texts, wherever the texts are stored.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item a = items_[i];
        Item b = other.items_[i];
        if (Text(a) != other.Text(b)) return false;
        // Offsets are zeroed only after the texts compare equal, since the same text may sit at
        // different offsets in the two reports.
        a.textOffset = b.textOffset = 0;
        if (!(a == b)) return false;
    }
    return true;
}

}  // namespace report
