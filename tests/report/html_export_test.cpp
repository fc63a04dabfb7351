/*
 * Tests the HTML export of produced reports. It covers writing one file per page with
 * First/Previous/Next/Last links, the markup and CSS positions of a single page, the width cut of
 * auto-width text, escaping of data, and cleanup after cancellation or a write failure. The
 * written HTML is read back with regular expressions. Links are percent-decoded and checked
 * against the files actually on disk in a TempFolder. Positions are page units carried over as CSS
 * pixels: an 816-wide page with a 48-pixel margin.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "report/HtmlExport.hpp"
#include "report/ReportError.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

using report::ReportId;
using report_test::ProduceFromRows;
using report_test::ReadWholeFile;
using report_test::TempFolder;

// Replaces each "%XX" with the byte of that hex value, so "Ledger%20%231" becomes "Ledger #1".
// UTF-8 letters come back one byte at a time. A '%' without two characters after it is copied as
// is, and non-hex digits make std::stoi throw.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every double-quoted href value in the order it appears, still percent-encoded.
std::vector<std::string> Hrefs(const std::string& html) {
    std::vector<std::string> hrefs;
    static const std::regex kHref("href=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), kHref); it != std::sregex_iterator(); ++it) {
        hrefs.push_back((*it)[1]);
    }
    return hrefs;
}

// The target of the link with this caption, or "" when the caption is not a link.
std::string LinkNamed(const std::string& html, const std::string& caption) {
    // The caption goes into the pattern unescaped, so it must be a plain word. The tag must be
    // exactly <a href="..."> with no other attributes to match.
    const std::regex link("<a href=\"([^\"]*)\">" + caption + "</a>");
    std::smatch match;
    return std::regex_search(html, match, link) ? PercentDecode(match[1]) : std::string();
}

report::ProducedReport MultiPageLedger() {
    // A ledger of 130 rows is expected to span at least three pages, so the link test sees a
    // first, a middle and a last page. EXPECT_GE only records a shortfall and the report is still
    // returned.
    auto report = ProduceFromRows(ReportId::AccountLedger, report_test::LedgerRows(130));
    EXPECT_GE(report.PageCount(), 3u);
    return report;
}

TEST(HtmlExport, WritesOnePageFilePerPageLinkedInOrder) {
    const auto report = MultiPageLedger();
    const std::size_t pages = report.PageCount();
    TempFolder folder;
    // A name with a space, a "#" and Urdu letters must still make links that resolve.
    const std::string first = "Ledger #1 کھاتہ.html";
    report::WriteHtml(report, folder / first);

    // The first page keeps the given name; the next assertion pins the second page's name to the
    // stem with "_2" added.
    const auto paths = report::HtmlPagePaths(folder / first, pages);
    std::set<std::string> expected;
    for (const auto& path : paths) expected.insert(path.filename().string());
    EXPECT_EQ(paths[1].filename().string(), "Ledger #1 کھاتہ_2.html");
    const auto written = folder.Files();
    // Comparing sets of names also catches any leftover temporary or extra file in the folder.
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected) << "one file per page, nothing else";

    for (std::size_t page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const auto html = ReadWholeFile(paths[page]);
        for (const auto& href : Hrefs(html)) {
            // Every link, once decoded, must name an existing file in the same folder, so links
            // are relative and their encoding must round-trip the space, '#' and Urdu letters.
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / PercentDecode(href))) << href;
        }
        const auto name = [&](std::size_t p) { return paths[p].filename().string(); };
        // The first page has no First or Previous link and the last page has no Next or Last. A
        // middle page must carry all four, each pointing at the expected neighbour.
        EXPECT_EQ(LinkNamed(html, "First"), page == 0 ? "" : name(0));
        EXPECT_EQ(LinkNamed(html, "Previous"), page == 0 ? "" : name(page - 1));
        EXPECT_EQ(LinkNamed(html, "Next"), page + 1 == pages ? "" : name(page + 1));
        EXPECT_EQ(LinkNamed(html, "Last"), page + 1 == pages ? "" : name(pages - 1));
        EXPECT_NE(html.find("Page " + std::to_string(page + 1) + " of " + std::to_string(pages)), std::string::npos);
        // The page number in the footer is this page's.
        EXPECT_NE(html.find(">" + std::to_string(page + 1) + "</div>"), std::string::npos);
    }
}

TEST(HtmlExport, PageCarriesTheBodySettingsAndTheItemsAtTheirPlaces) {
    auto options = report_test::FixtureOptions();
    options.heading.companyName = report_test::kUrduCompany;
    const auto report = report::Produce(
        ReportId::OpeningBalances,
        report::LoadDataSet(ReportId::OpeningBalances,
                            report_test::Packet(ReportId::OpeningBalances,
                                                {{{"acccode", "1-1"}, {"accname", "Cash"}, {"acctype", "Asset"},
                                                  {"opendb", "1500"}, {"opencr", "0"}}})),
        options);
    // The list holds the names of all pages; with a single name there are no neighbours to link.
    const auto html = report::RenderHtmlPage(report, 0, {"only.html"});

    EXPECT_NE(html.find("<body bgcolor=\"#FFFFFF\" alink=&#8221;red&#8221;>"), std::string::npos);
    EXPECT_EQ(html.find("background-image"), std::string::npos);
    EXPECT_EQ(html.find("<a "), std::string::npos) << "a single page links nowhere";
    // Page units carry over as CSS pixels: the company name at (5, 5) inside the half-inch margin,
    // in its own direction; the right-aligned 1500.00 ends at 420 from the margin.
    EXPECT_NE(html.find("dir=\"auto\" style=\"left:53px;text-align:left;top:53px\">" + std::string(report_test::kUrduCompany) +
                        "</div>"),
              std::string::npos);
    // The page is 816 px wide (8.5 inches at 96 per inch) and the margin is 48, so text ending 420
    // from the margin sits at right:348px.
    EXPECT_NE(html.find("style=\"right:" + std::to_string(816 - (48 + 420)) + "px;text-align:right;top:"), std::string::npos);
    EXPECT_NE(html.find(">1500.00</div>"), std::string::npos);
    EXPECT_NE(html.find("background:transparent"), std::string::npos);
    // The column header's box and the summary's line.
    EXPECT_NE(html.find("class=\"box\" style=\"left:48px;"), std::string::npos);
    EXPECT_NE(html.find("class=\"hr\" style=\"left:48px;"), std::string::npos);
}

TEST(HtmlExport, TextOfAutoWidthStopsBeforeTheNextColumn) {
    const std::string description = "Paid to Al-Noor Textiles against invoice 4471 for cotton yarn, freight included";
    const auto report = ProduceFromRows(ReportId::AccountLedger, {{{"voucherno_", "DV-7"}, {"voucherdate", "1/5/2026"},
                                                                   {"description", description}, {"debit", "10"},
                                                                   {"credit", "0"}}});
    const auto html = report::RenderHtmlPage(report, 0, {"x.html"});
    // The description (x 148) stops 2 units before the debit column's box (right edge 425, width 89).
    const std::string cut = "left:196px;text-align:left;max-width:" + std::to_string(425 - 89 - 2 - 148) + "px;";
    EXPECT_NE(html.find(cut), std::string::npos);
    // max-width only limits what the browser shows; the file still holds the whole description.
    EXPECT_NE(html.find(description), std::string::npos) << "cut on the page, not in the file";
}

TEST(HtmlExport, EscapesMarkupInData) {
    const auto report = ProduceFromRows(
        ReportId::ChartOfAccounts,
        {{{"acccode", "1-1"}, {"accname", "<b>Tom & \"Jerry's\"</b>"}, {"description", "a<script>x</script>"},
          {"acctype", "Asset"}}});
    const auto html = report::RenderHtmlPage(report, 0, {"x.html"});
    // &, <, >, " and ' each become their entity, so the data cannot open tags.
    EXPECT_NE(html.find("&lt;b&gt;Tom &amp; &quot;Jerry&#39;s&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
}

TEST(HtmlExport, CancelledOrFailedExportLeavesNoFile) {
    const auto report = MultiPageLedger();
    TempFolder folder;
    // The progress callback receives pages done and the page total, and returning false cancels.
    // Stopping at 0 cancels before any page, at 2 partway through, and at PageCount after every
    // page has been written. Each case must still leave the folder empty.
    for (const std::size_t stopAt : {std::size_t{0}, std::size_t{2}, report.PageCount()}) {
        SCOPED_TRACE("stopped at " + std::to_string(stopAt));
        EXPECT_THROW(report::WriteHtml(report, folder / "ledger.html",
                                       [&](std::size_t done, std::size_t) { return done < stopAt; }),
                     report::Cancelled);
        EXPECT_TRUE(folder.Files().empty());
    }

    // A folder that is a file: the message names the page that could not be written.
    std::ofstream(folder / "plain") << "x";
    try {
        // The parent path is a regular file, so no page can be created and WriteHtml must throw
        // ReportError, not Cancelled.
        report::WriteHtml(report, folder / "plain" / "ledger.html");
        ADD_FAILURE() << "no failure";
    } catch (const report::ReportError& error) {
        EXPECT_NE(std::string(error.what()).find("ledger.html\" cannot be written"), std::string::npos) << error.what();
    }
    // After the failure only the blocking file remains; no page file is left behind.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"plain"});
}

}  // namespace
