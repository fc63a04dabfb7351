#include "report/TextExport.hpp"

#include <algorithm>
#include <vector>

#include "report/OutputFile.hpp"
#include "report/Utf8Text.hpp"

namespace report {
namespace {

constexpr int kColumnWidth = 6;  // 1/96 inch per character
constexpr int kLinePitch = 16;   // 1/96 inch per line
constexpr int kSameLine = 6;     // texts this close in height share a line
constexpr int kMaxBlankLines = 2;

int Column(int x) { return (x - kMargin + kColumnWidth / 2) / kColumnWidth; }

// About how many characters of the item's font its box holds: the average character of these
// faces is half as wide as the font is high.
int CharactersFitting(const Item& item) {
    const int em = StyleOf(item.font).points * 96 / 72;
    return std::max(1, item.w * 2 / std::max(1, em));
}

struct Entry {
    int y;
    bool rule;  // a horizontal line of "-" of `width` characters at column `start`
    int start;
    int width;
    const Item* item;
};

// Places each text of one line at its column; a text that would overwrite the one before it moves
// right behind it, so no character is lost.
std::string LayOutLine(const ProducedReport& report, std::vector<const Item*> items) {
    struct Placed {
        int start;
        std::string text;
    };
    std::vector<Placed> placed;
    for (const auto* item : items) {
        auto text = PrintableText(report.Text(*item));
        if ((item->flags & kClip) && item->w > 0) text = FirstCodePoints(text, CharactersFitting(*item));
        const int length = static_cast<int>(CodePointCount(text));
        const int start = (item->flags & kAlignRight) ? Column(item->x) - length : Column(item->x);
        placed.push_back({std::max(0, start), std::move(text)});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.start < b.start; });
    std::string line;
    int length = 0;
    for (auto& p : placed) {
        const int start = std::max(p.start, length > 0 ? length + 1 : 0);
        line.append(static_cast<std::size_t>(start - length), ' ');
        line += p.text;
        length = start + static_cast<int>(CodePointCount(p.text));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace

std::string RenderTextPage(const ProducedReport& report, std::size_t page) {
    std::vector<Entry> entries;
    for (const auto& item : report.PageItems(page)) {
        switch (item.kind) {
            case ItemKind::Text: entries.push_back({item.y, false, 0, 0, &item}); break;
            case ItemKind::Line:
                if (item.h == 0) entries.push_back({item.y, true, Column(item.x), item.w / kColumnWidth, nullptr});
                break;
            case ItemKind::Box:
                entries.push_back({item.y, true, Column(item.x), item.w / kColumnWidth, nullptr});
                entries.push_back({item.y + item.h, true, Column(item.x), item.w / kColumnWidth, nullptr});
                break;
            case ItemKind::Marker: break;
        }
    }
    // Rules before the texts at their height; otherwise top to bottom as placed.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.y != b.y) return a.y < b.y;
        return a.rule && !b.rule;
    });

    std::string out;
    int previousY = -1;
    for (std::size_t i = 0; i < entries.size();) {
        const int y = entries[i].y;
        if (previousY >= 0) {
            const int blank = (y - previousY + kLinePitch / 2) / kLinePitch - 1;
            out.append(static_cast<std::size_t>(std::clamp(blank, 0, kMaxBlankLines)), '\n');
        }
        previousY = y;
        if (entries[i].rule) {
            // A rule reaching left of the margin (or of negative width, from a saved file) starts at the
            // line's beginning.
            out.append(static_cast<std::size_t>(std::max(0, entries[i].start)), ' ');
            out.append(static_cast<std::size_t>(std::max(0, entries[i].width)), '-');
            out += '\n';
            ++i;
            continue;
        }
        std::vector<const Item*> line;
        while (i < entries.size() && !entries[i].rule && entries[i].y <= y + kSameLine) line.push_back(entries[i++].item);
        out += LayOutLine(report, std::move(line));
        out += '\n';
    }
    return out;
}

std::string RenderText(const ProducedReport& report) {
    std::string out;
    for (std::size_t page = 0; page < report.PageCount(); ++page) {
        if (page > 0) out += '\f';
        out += RenderTextPage(report, page);
    }
    return out;
}

void WriteText(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress) {
    OutputFile out(path);
    const std::size_t count = report.PageCount();
    for (std::size_t page = 0; page < count; ++page) {
        if (progress && !progress(page, count)) throw Cancelled();
        if (page > 0) out.Write("\f");
        out.Write(RenderTextPage(report, page));
    }
    if (progress && !progress(count, count)) throw Cancelled();
    out.Commit();
}

}  // namespace report
