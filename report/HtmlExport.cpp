/*
 * Turns a produced report into standalone HTML pages, one document per page, and writes them as a
 * set. RenderHtmlPage builds each document in three parts: a stylesheet with one class per font
 * code, then every item of the page placed absolutely in 1/96-inch units, then a navigation bar
 * that links the page files by name. Texts go through AppendText, and lines and boxes through
 * AppendShape. Auto-width texts are capped at limits from RunLimits, which is fed a wide width
 * estimate. WriteHtml names the files with HtmlPagePaths, then renders and finishes every page
 * into an OutputFile, and commits them all only after the last is written.
 */
#include "report/HtmlExport.hpp"

#include <memory>

#include "report/OutputFile.hpp"
#include "report/TextRuns.hpp"
#include "report/Utf8Text.hpp"

namespace report {
namespace {

// Each family falls back through metric-compatible fonts and then an Arabic-script font before the
// generic family, so text keeps its layout width where the named fonts are missing.
std::string FamilyList(Family family) {
    return family == Family::Serif ? "\"Times New Roman\",\"Liberation Serif\",Tinos,\"Noto Naskh Arabic\",serif"
                                   : "Arial,\"Liberation Sans\",Arimo,\"Noto Sans Arabic\",sans-serif";
}

// A class per font code: .f0 is FontCode 0 and so on.
std::string FontClasses() {
    std::string css;
    for (int code = 0; code < kFontCount; ++code) {
        const auto font = static_cast<FontCode>(code);
        const auto style = StyleOf(font);
        // For example code 4 (T10) gives ".f4{font:10pt/15px ...}", since LineHeight computes (10
        // * 96 * 115 / 72 + 50) / 100 = 15 pixels.
        css += ".f" + std::to_string(code) + "{font:" + (style.bold ? "bold " : "") + std::to_string(style.points) +
               "pt/" + std::to_string(LineHeight(font)) + "px " + FamilyList(style.family) + "}\n";
    }
    return css;
}

// A file name as a relative link: every byte but the unreserved ones percent-encoded, so spaces,
// "#", "?", ":" and letters of any script survive.
std::string LinkTo(std::string_view fileName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : fileName) {
        const auto byte = static_cast<unsigned char>(c);
        // Each byte of a multi-byte UTF-8 letter is encoded on its own, and a space becomes %20,
        // so "a b.html" links as "a%20b.html".
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string Px(int value) { return std::to_string(value) + "px"; }

// A text's width in page units as a browser may draw it, on the generous side (0.6 em a character;
// digits are 0.5 em), so the room it leaves the text before it is not overstated.
double GenerousWidth(const ProducedReport& report, const Item& item) {
    // Counts code points, not bytes, at 0.6 em each in pixels: 10 characters at 10 pt give 10 * 10
    // * 96 / 72 * 0.6 = 80 px.
    return static_cast<double>(CodePointCount(report.Text(item))) * StyleOf(item.font).points * 96.0 / 72.0 * 0.6;
}

// `limit`: where a text of auto width must stop (see RunLimits).
void AppendText(std::string& out, const ProducedReport& report, const Item& item, double limit) {
    const bool right = item.flags & kAlignRight;
    bool clip = (item.flags & kClip) && item.w > 0;
    std::string style;
    if (right) {
        // Anchoring by CSS right keeps the text's end at x while it grows leftward: x = 768 gives
        // right:48px.
        style = "right:" + Px(kPageWidth - item.x) + ";text-align:right";
        if (item.w > 0) style += ";min-width:" + Px(item.w);
    } else {
        style = "left:" + Px(item.x) + ";text-align:left";
        if (item.w > 0) {
            style += ";width:" + Px(item.w);
        } else if (limit < kNoLimit) {
            // An auto-width left text stops at the limit and is cut there: limit 400 at x = 100
            // gives max-width:300px.
            style += ";max-width:" + Px(static_cast<int>(limit) - item.x);
            clip = true;
        }
    }
    if (clip) {
        // Cut at the box's sides only: the padding keeps tall letters of other scripts inside.
        const int pad = std::max<int>(item.h, 1);
        // The box moves up by the padding and grows by it above and below, so the text still
        // starts at y while overflow:hidden leaves vertical room; h = 15 at y = 200 gives
        // top:185px;padding:15px 0.
        style += ";top:" + Px(item.y - pad) + ";padding:" + Px(pad) + " 0;overflow:hidden";
        // A right-aligned clipped text gets a fixed width and packs to its right end, so what
        // overflows is lost on the left and the end stays at x.
        if (right) style += ";width:" + Px(item.w) + ";display:flex;justify-content:flex-end";
    } else {
        style += ";top:" + Px(item.y);
    }
    // dir=auto lets the browser take the direction from the text's own letters.
    out += "<div class=\"f" + std::to_string(static_cast<int>(item.font)) + "\" dir=\"auto\" style=\"" + style + "\">";
    out += EscapeHtml(PrintableText(report.Text(item)));
    out += "</div>\n";
}

void AppendShape(std::string& out, const Item& item) {
    const std::string at = "left:" + Px(item.x) + ";top:" + Px(item.y);
    if (item.kind == ItemKind::Box) {
        // With box-sizing:border-box the extra pixel makes the 1 px border cover both column x and
        // column x + w, so w = 100 spans 101 pixels.
        out += "<div class=\"box\" style=\"" + at + ";width:" + Px(item.w + 1) + ";height:" + Px(item.h + 1) + "\"></div>\n";
    } else if (item.h == 0) {
        out += "<div class=\"hr\" style=\"" + at + ";width:" + Px(item.w) + "\"></div>\n";
    } else if (item.w == 0) {
        out += "<div class=\"vr\" style=\"" + at + ";height:" + Px(item.h) + "\"></div>\n";
    } else {
        // The SVG starts at the line's top left corner so negative extents work: x = 10, w = -5
        // puts it at left 5, width 5, with the line from x1 = 5 to x2 = 0.
        const int left = std::min<int>(item.x, item.x + item.w);
        const int top = std::min<int>(item.y, item.y + item.h);
        out += "<svg style=\"left:" + Px(left) + ";top:" + Px(top) + "\" width=\"" + std::to_string(std::abs(item.w)) +
               "\" height=\"" + std::to_string(std::abs(item.h)) + "\"><line x1=\"" + std::to_string(item.x - left) +
               "\" y1=\"" + std::to_string(item.y - top) + "\" x2=\"" + std::to_string(item.x + item.w - left) +
               "\" y2=\"" + std::to_string(item.y + item.h - top) + "\" stroke=\"#000\" stroke-width=\"1\"/></svg>\n";
    }
}

void AppendLink(std::string& out, const char* caption, const std::vector<std::string>& pageFiles, std::size_t current,
                std::size_t target) {
    // The current page shows as a greyed span, not a link; this also covers Previous on the first
    // page and Next on the last, whose targets fall back to the current page.
    if (target == current) {
        out += std::string("<span>") + caption + "</span>\n";
    } else {
        out += "<a href=\"" + EscapeHtml(LinkTo(pageFiles[target])) + "\">" + caption + "</a>\n";
    }
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::vector<std::filesystem::path> HtmlPagePaths(const std::filesystem::path& first, std::size_t pageCount) {
    std::vector<std::filesystem::path> paths;
    if (pageCount == 0) return paths;
    paths.push_back(first);
    const auto stem = first.stem().string();
    const auto extension = first.extension().string();
    for (std::size_t page = 2; page <= pageCount; ++page) {
        // Later pages sit beside the first; a first path with no folder yields bare names.
        paths.push_back(first.parent_path() / (stem + "_" + std::to_string(page) + extension));
    }
    return paths;
}

std::string RenderHtmlPage(const ProducedReport& report, std::size_t page, const std::vector<std::string>& pageFiles) {
    const std::size_t count = report.PageCount();
    const std::string title = EscapeHtml(report.title.empty() ? std::string("Report") : report.title);
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title + " - page " +
        std::to_string(page + 1) + " of " + std::to_string(count) +
        "</title>\n<style>\n"
        "body{margin:0;background:#FFFFFF}\n"
        ".sheet{position:relative;width:" + Px(kPageWidth) + ";height:" + Px(kPageHeight) + "}\n"
        ".sheet div,.sheet svg{position:absolute;margin:0;padding:0;white-space:pre;background:transparent;overflow:visible}\n"
        ".hr{height:0;border-top:1px solid #000}\n.vr{width:0;border-left:1px solid #000}\n"
        ".box{box-sizing:border-box;border:1px solid #000}\n"
        "nav{width:" + Px(kPageWidth) + ";padding:8px 0 16px;text-align:center;font:10pt Arial,\"Liberation Sans\",sans-serif}\n"
        "nav a,nav span{margin:0 8px}\nnav span{color:#808080}\nnav .at{color:#000}\n" +
        FontClasses() +
        "</style>\n</head>\n"
        "<body bgcolor=\"#FFFFFF\" alink=&#8221;red&#8221;>\n<div class=\"sheet\">\n";
    const auto items = report.PageItems(page);
    // RunLimits yields one limit per item, read by the same index as items below.
    const auto limits = RunLimits(report, page, [&](const Item& item) { return GenerousWidth(report, item); });
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        switch (item.kind) {
            case ItemKind::Text: AppendText(out, report, item, limits[i]); break;
            case ItemKind::Line:
            case ItemKind::Box: AppendShape(out, item); break;
            case ItemKind::Marker: break;
        }
    }
    out += "</div>\n<nav>\n";
    // Navigation appears only when every page has a file name and there is more than one page;
    // otherwise the nav element stays empty.
    if (pageFiles.size() == count && count > 1) {
        AppendLink(out, "First", pageFiles, page, 0);
        AppendLink(out, "Previous", pageFiles, page, page > 0 ? page - 1 : 0);
        out += "<span class=\"at\">Page " + std::to_string(page + 1) + " of " + std::to_string(count) + "</span>\n";
        AppendLink(out, "Next", pageFiles, page, page + 1 < count ? page + 1 : page);
        AppendLink(out, "Last", pageFiles, page, count - 1);
    }
    out += "</nav>\n</body>\n</html>\n";
    return out;
}

void WriteHtml(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress) {
    const std::size_t count = report.PageCount();
    if (count == 0) throw ReportError("The report has no pages to write.");
    const auto paths = HtmlPagePaths(path, count);
    std::vector<std::string> names;
    // Links use file names only, since every page sits in the first page's folder.
    for (const auto& page : paths) names.push_back(page.filename().string());
    // Every page is finished on disk before any takes its name, so the pages appear together.
    std::vector<std::unique_ptr<OutputFile>> files;
    for (std::size_t page = 0; page < count; ++page) {
        // progress hears the 0-based index before each page and (count, count) once all are
        // finished; a false answer throws Cancelled, and the OutputFile destructors then delete
        // every working file.
        if (progress && !progress(page, count)) throw Cancelled();
        auto file = std::make_unique<OutputFile>(paths[page]);
        file->Write(RenderHtmlPage(report, page, names));
        file->Finish();
        files.push_back(std::move(file));
    }
    if (progress && !progress(count, count)) throw Cancelled();
    // Names are given only after the last page is on disk and progress has allowed it.
    for (auto& file : files) file->Commit();
}

}  // namespace report
