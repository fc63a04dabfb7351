#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/Fonts.hpp"

namespace report {

// Page geometry in 1/96 inch: US Letter, portrait, half-inch margins.
inline constexpr int kPageWidth = 816;
inline constexpr int kPageHeight = 1056;
inline constexpr int kMargin = 48;
inline constexpr int kBodyWidth = kPageWidth - 2 * kMargin;    // 720
inline constexpr int kBodyHeight = kPageHeight - 2 * kMargin;  // 960

enum class ItemKind : std::uint8_t {
    Text,    // a text in a box
    Line,    // a thin line from (x, y) to (x + w, y + h)
    Box,     // a thin rectangle
    Marker,  // draws nothing; carries flags for a detail row that printed no text
};

// Item flags.
inline constexpr std::uint8_t kAlignRight = 1;  // the text ends at the right edge of its box
inline constexpr std::uint8_t kClip = 2;        // text beyond the box is cut at its edge
inline constexpr std::uint8_t kRowStart = 4;    // the first item of a detail row (for the row table)
inline constexpr std::uint8_t kGroupStart = 8;  // the first item of a group header
inline constexpr std::uint8_t kKnownFlags = kAlignRight | kClip | kRowStart | kGroupStart;

// One thing drawn on a page. Positions are page coordinates in 1/96 inch from the top left corner
// of the sheet. x is a text box's left edge, or its right edge when it is right-aligned; a text box
// of width 0 takes the width of its text, growing away from that edge.
struct Item {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t w = 0;
    std::int16_t h = 0;
    std::uint32_t textOffset = 0;  // into ProducedReport::texts
    std::uint32_t textLength = 0;
    ItemKind kind = ItemKind::Text;
    FontCode font = FontCode::T10;
    std::uint8_t flags = 0;
    // 1-based column of the row table this text fills (see ProducedReport::columns); 0 for none.
    std::uint8_t column = 0;

    bool operator==(const Item&) const = default;
};

// A produced report: every page as a list of items, drawn the same way on screen, on paper and in
// every file format. Pages are produced once and then only read.
class ProducedReport {
public:
    std::string title;       // "Trial Balance"; the preview's caption
    std::string producedAt;  // the date and time printed in the footers
    // The row table: a name per column. Detail rows fill these columns; a group header's values
    // stay in force for the rows under it.
    std::vector<std::string> columns;
    std::vector<std::uint8_t> groupColumns;  // 1-based columns filled by group headers

    std::size_t PageCount() const { return pageStarts_.size(); }
    std::span<const Item> PageItems(std::size_t page) const;
    std::string_view Text(const Item& item) const { return std::string_view(texts_).substr(item.textOffset, item.textLength); }

    // Building, used by the producer and the file reader.
    void BeginPage() { pageStarts_.push_back(static_cast<std::uint32_t>(items_.size())); }
    void AddText(int x, int y, int w, int h, FontCode font, std::uint8_t flags, std::uint8_t column, std::string_view text);
    void AddShape(ItemKind kind, int x, int y, int w, int h);
    // Flags the first item added since `firstItem` (a marker when there is none) as starting a row
    // or a group.
    void MarkStart(std::size_t firstItem, std::uint8_t flag);
    std::size_t ItemCount() const { return items_.size(); }
    // Appends `text` to the text store and returns its offset; short texts that repeat are kept once.
    std::uint32_t StoreText(std::string_view text);

    // Raw parts, for the saved-report file.
    const std::string& Texts() const { return texts_; }
    const std::vector<Item>& Items() const { return items_; }
    const std::vector<std::uint32_t>& PageStarts() const { return pageStarts_; }
    void Assign(std::string texts, std::vector<Item> items, std::vector<std::uint32_t> pageStarts);

    // Bytes held by the produced pages (for the benchmark's memory figure).
    std::size_t MemoryBytes() const;
    void ReleaseBuildingAids();

    bool operator==(const ProducedReport& other) const;

private:
    std::string texts_;
    std::vector<Item> items_;
    std::vector<std::uint32_t> pageStarts_;
    // Offsets of short texts already stored, by a hash of the text; production only.
    std::vector<std::uint32_t> recent_;
};

}  // namespace report
