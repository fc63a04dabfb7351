// The saved-report file: what is saved reads back as the same pages, and anything else is refused
// with a message naming the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "report/CsvExport.hpp"
#include "report/SavedReport.hpp"
#include "report/TextExport.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using report::Item;
using report::ItemKind;
using report::ProducedReport;
using report::ReportId;
using report_test::ProduceFromRows;
using report_test::RowText;

// Shadows report_test::LedgerRows, which no using declaration brings in. Every line is a debit of
// 10 on one date, and every third line also credits 45.
std::vector<RowText> LedgerRows(int count) {
    std::vector<RowText> rows;
    for (int i = 1; i <= count; ++i) {
        rows.push_back({{"voucherno_", "DV-" + std::to_string(i)}, {"voucherdate", "1/5/2026"},
                        {"description", "Line " + std::to_string(i)}, {"debit", "10"}, {"credit", i % 3 ? "0" : "45"}});
    }
    return rows;
}

std::vector<RowText> VoucherRows() {
    std::vector<RowText> rows;
    for (int v = 1; v <= 40; ++v) {
        for (int line = 0; line < 3; ++line) {
            rows.push_back({{"voucher_", "JV-" + std::to_string(v)}, {"voucherdate", "3/" + std::to_string(v % 28 + 1) + "/2026"},
                            {"acccode", "5-" + std::to_string(line)}, {"accname", line == 1 ? "نقد رقم" : "Rent"},
                            {"description", "ادائیگی کرایہ، مارچ " + std::to_string(v)}, {"debit", line ? "0" : "1200"},
                            {"credit", line ? "600" : "0"}});
        }
    }
    return rows;
}

// Every kind with every flag combination and every font, coordinates at both ends of their range,
// an empty page, empty texts, a shape that carries a column and texts that share bytes.
ProducedReport EveryItemShape() {
    ProducedReport report;
    report.title = "Every shape";
    report.producedAt = "1/2/2026 3:04:05 PM";
    report.columns = {"One", "دو", ""};
    report.groupColumns = {2};
    // "Alpha" 0-4, the Urdu word 5-10, then "\nBeta\r\n\t\"quoted\"," 11-27, " comma" 28-33.
    const std::string texts = "Alphaکیش\nBeta\r\n\t\"quoted\", comma";
    std::vector<Item> items;
    // Loops over four kinds, every flags value from 0 up to kKnownFlags, and every font code, with
    // one item for each combination.
    for (int kind = 0; kind < 4; ++kind) {
        for (int flags = 0; flags <= report::kKnownFlags; ++flags) {
            for (int font = 0; font < report::kFontCount; ++font) {
                Item item;
                item.kind = static_cast<ItemKind>(kind);
                item.flags = static_cast<std::uint8_t>(flags);
                item.font = static_cast<report::FontCode>(font);
                // x flips between the int16 extremes with the flags' parity, and h between 32767
                // and -1. y runs from -200 in steps of 131 per font, so both ends of the range are
                // written.
                item.x = static_cast<std::int16_t>(flags % 2 ? -32768 : 32767);
                item.y = static_cast<std::int16_t>(font * 131 - 200);
                item.w = static_cast<std::int16_t>(kind == 1 ? 0 : flags * 40);
                item.h = static_cast<std::int16_t>(flags % 3 ? 32767 : -1);
                // Only kind 0 and font 7 get texts and columns; all other items keep Item's
                // defaults for them.
                if (kind == 0 || font == 7) {
                    // Index (flags + font) % 6 picks a slice of the store, including an empty one
                    // at 17 and two starting at 0 with lengths 5 and 17. Flags 3 with font 7 give
                    // index 4: offset 0, length 17.
                    const std::uint32_t starts[] = {0, 5, 12, 17, 0, 28};
                    const std::uint32_t lengths[] = {5, 12, 5, 0, 17, 6};
                    item.textOffset = starts[(flags + font) % 6];
                    item.textLength = lengths[(flags + font) % 6];
                    // font % 4 spreads the text items over columns 0 to 3.
                    item.column = static_cast<std::uint8_t>(font % 4);
                }
                items.push_back(item);
            }
        }
    }
    Item lastEmpty;
    lastEmpty.textOffset = static_cast<std::uint32_t>(texts.size());  // an empty text at the store's end
    items.push_back(lastEmpty);
    // The page list repeats 100, which gives the empty page that the comment above the function
    // names.
    report.Assign(texts, std::move(items), {0, 100, 100, 300});
    return report;
}

struct Shape {
    const char* name;
    ProducedReport report;
};

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    // A default ProducedReport has no pages, the smallest report a file can hold.
    shapes.push_back({"no pages at all", ProducedReport{}});
    shapes.push_back({"a report without rows", ProduceFromRows(ReportId::CashBook, {})});
    shapes.push_back({"three ledger pages", ProduceFromRows(ReportId::AccountLedger, LedgerRows(120))});
    shapes.push_back({"voucher book with groups in Urdu", ProduceFromRows(ReportId::VoucherBook, VoucherRows())});
    // The account name runs past 65535 bytes, so no 16-bit length could hold it. The code is 200
    // digits long.
    shapes.push_back({"long texts", ProduceFromRows(ReportId::TrialBalance,
                                                    {{{"acccode", std::string(200, '7')},
                                                      {"accname", std::string(70000, 'N') + "آخر"},
                                                      {"totaldebit", "99999999999.99"},
                                                      {"totalcredit", "0"}}})});
    shapes.push_back({"every item kind, flag and font", EveryItemShape()});
    return shapes;
}

// A scratch folder under gtest's TempDir. Names returns entries in directory order, which the
// tests compare only when a single name is expected.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::path(testing::TempDir()) / "saved-report-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    fs::path path_;
};

// Reads every byte in binary mode. A file that cannot be opened gives an empty string, which the
// golden test checks for with its own assertion.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces any earlier file at the path.
void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns the ReportError message, or a marker that no expected message equals, so a file read
// without complaint fails the comparison.
std::string RefusalOf(const fs::path& path) {
    try {
        report::ReadSavedReport(path);
    } catch (const report::ReportError& error) {
        return error.what();
    }
    return "(read without complaint)";
}

// --- round trip ---------------------------------------------------------------------------------

TEST(SavedReport, ChecksumIsTheCommonCrc32) {
    // The CRC of no bytes is 0.
    EXPECT_EQ(report::Crc32(""), 0u);
    EXPECT_EQ(report::Crc32("123456789"), 0xCBF43926u);  // the published check value
}

TEST(SavedReport, EveryShapeReadsBackAsTheSamePagesTextAndCsv) {
    TempFolder folder;
    for (const auto& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        const auto file = folder.path() / "report.qrp";
        // Every shape is written over the same file name.
        report::WriteSavedReport(shape.report, file);
        const auto back = report::ReadSavedReport(file);
        EXPECT_TRUE(back == shape.report);
        ASSERT_EQ(back.PageCount(), shape.report.PageCount());
        EXPECT_EQ(back.title, shape.report.title);
        EXPECT_EQ(back.columns, shape.report.columns);
        EXPECT_EQ(report::RenderText(back), report::RenderText(shape.report));
        EXPECT_EQ(report::RenderCsv(back), report::RenderCsv(shape.report));
        // Saving what was read gives the same bytes: the file holds nothing the reader drops.
        EXPECT_EQ(report::SavedReportBytes(back), ReadBytes(file));
    }
}

TEST(SavedReport, ThreePagesStayThreePagesWithTheirOwnItems) {
    const auto produced = ProduceFromRows(ReportId::AccountLedger, LedgerRows(120));
    ASSERT_EQ(produced.PageCount(), 3u);
    // SavedReportBytes gives the same bytes a save puts in the file, as the round-trip test shows,
    // so this tests the format without disk I/O.
    const auto back = report::ParseSavedReport(report::SavedReportBytes(produced));
    ASSERT_EQ(back.PageCount(), 3u);
    for (std::size_t page = 0; page < 3; ++page) {
        EXPECT_EQ(back.PageItems(page).size(), produced.PageItems(page).size());
        EXPECT_EQ(report::RenderTextPage(back, page), report::RenderTextPage(produced, page));
    }
}

TEST(SavedReport, TheFileIsFarSmallerThanTheItemsInMemory) {
    const auto produced = ProduceFromRows(ReportId::AccountLedger, LedgerRows(3000));
    const auto bytes = report::SavedReportBytes(produced);
    // The limit is half the raw size: items times sizeof(Item) plus the text store. 3000 lines
    // keep the header's size from mattering.
    EXPECT_LT(bytes.size(), (produced.ItemCount() * sizeof(Item) + produced.Texts().size()) / 2);
}

// A file may place items anywhere a coordinate reaches, off the sheet included; they still print.
TEST(SavedReport, ItemsOffTheSheetStillRenderAsText) {
    ProducedReport report;
    report.columns = {"A"};
    report.BeginPage();
    // These items sit at the int16 limits, -32768 and 32767, in their positions and sizes.
    report.AddShape(ItemKind::Line, -32768, 10, 720, 0);
    report.AddShape(ItemKind::Box, 100, 40, -32768, 20);
    report.AddText(-32768, -32768, 0, 0, report::FontCode::T10, report::kAlignRight | report::kRowStart, 1, "left");
    report.AddText(32767, 32767, -5, 0, report::FontCode::T10, report::kClip, 0, "right");
    const auto back = report::ParseSavedReport(report::SavedReportBytes(report));
    const auto text = report::RenderText(back);
    EXPECT_EQ(text, report::RenderText(report));
    EXPECT_NE(text.find("left"), std::string::npos);
    EXPECT_NE(text.find("right"), std::string::npos);
    // Only the kRowStart item opens a row, and it fills column 1, so the row has the one cell
    // "left"; the column-0 text adds no cell.
    EXPECT_EQ(report::RowTable(back), (std::vector<std::vector<std::string>>{{"left"}}));
}

TEST(SavedReport, TextsThatAreNotUtf8AreSavedAsTheScreenShowsThem) {
    ProducedReport report;
    report.title = "Bad \xFF title";
    report.columns = {"C\xC3"};
    report.BeginPage();
    report.AddText(10, 10, 0, 0, report::FontCode::T10, 0, 1, "a\xE2\x82 b");
    report.AddText(10, 30, 0, 0, report::FontCode::T10, 0, 1, "fine");
    const auto back = report::ParseSavedReport(report::SavedReportBytes(report));
    // Each invalid byte becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(back.title, "Bad \xEF\xBF\xBD title");
    EXPECT_EQ(back.columns, std::vector<std::string>{"C\xEF\xBF\xBD"});
    ASSERT_EQ(back.ItemCount(), 2u);
    // The cut-short sequence E2 82 becomes two replacement characters, one per byte. Each item
    // still reads back its own text although the byte lengths changed.
    EXPECT_EQ(back.Text(back.Items()[0]), "a\xEF\xBF\xBD\xEF\xBF\xBD b");
    EXPECT_EQ(back.Text(back.Items()[1]), "fine");
}

// A version-1 file from an earlier build must open in every later one. When the layout changes on
// purpose, raise kSavedReportVersion, keep reading this file, and add one of the new version
// (QUILLMARK_UPDATE_GOLDEN=1 writes it).
TEST(SavedReport, AVersionOneFileStillReads) {
    // The golden file's folder comes from a compile-time definition.
    const auto path = fs::path(QUILLMARK_GOLDEN_DIR) / "every-shape-v1.qrp";
    const auto expected = EveryItemShape();
    // The file is rewritten only on request and only while the current version is 1, so a later
    // writer can never replace the version-1 file.
    if (std::getenv("QUILLMARK_UPDATE_GOLDEN") && report::kSavedReportVersion == 1) {
        WriteBytes(path, report::SavedReportBytes(expected));
    }
    const auto bytes = ReadBytes(path);
    // A missing file reads as empty bytes, so this reports the path rather than a parse error.
    ASSERT_FALSE(bytes.empty()) << "missing " << path;
    EXPECT_TRUE(report::ParseSavedReport(bytes) == expected);
    // Byte equality holds only while the writer still writes version 1; later writers only have to
    // read this file.
    if (report::kSavedReportVersion == 1) {
        EXPECT_EQ(report::SavedReportBytes(expected), bytes);
    }
}

// --- writing ------------------------------------------------------------------------------------

TEST(SavedReport, ProgressCountsPagesAndCancellingLeavesNoFile) {
    TempFolder folder;
    const auto produced = ProduceFromRows(ReportId::AccountLedger, LedgerRows(120));
    const auto fresh = folder.path() / "fresh.qrp";
    const auto existing = folder.path() / "existing.qrp";
    WriteBytes(existing, "what was there before");

    std::vector<std::pair<std::size_t, std::size_t>> calls;
    // done < 1 lets the call for done 0 pass and refuses the next one, so each write stops after
    // its first page.
    const report::Progress stopAtSecondPage = [&](std::size_t done, std::size_t total) {
        calls.emplace_back(done, total);
        return done < 1;
    };
    EXPECT_THROW(report::WriteSavedReport(produced, fresh, stopAtSecondPage), report::Cancelled);
    EXPECT_THROW(report::WriteSavedReport(produced, existing, stopAtSecondPage), report::Cancelled);
    // Both cancelled writes, the fresh one and the one over the existing file, must leave only the
    // existing file, with its old bytes.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"existing.qrp"});  // no part-written file either
    EXPECT_EQ(ReadBytes(existing), "what was there before");
    // The first call reports 0 of 3 before any page is written.
    EXPECT_EQ(calls.front(), std::make_pair(std::size_t{0}, std::size_t{3}));

    calls.clear();
    report::WriteSavedReport(produced, existing, [&](std::size_t done, std::size_t total) {
        calls.emplace_back(done, total);
        return true;
    });
    // A full write reports done from 0 up to the page count: one call more than there are pages.
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(report::ReadSavedReport(existing) == produced);
}

TEST(SavedReport, ASavedFileGetsTheUsualPermissionsOfNewFiles) {
    TempFolder folder;
    const auto file = folder.path() / "report.qrp";
    // A umask of 027 clears group write and all bits for others, so a file created with the usual
    // 0666 gets 0640. The old mask is restored right after the write.
    const mode_t previous = ::umask(027);
    report::WriteSavedReport(ProducedReport{}, file);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only report.qrp may remain, so any temporary file used while writing must be gone.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"report.qrp"});
}

TEST(SavedReport, AFileThatCannotBeWrittenIsNamedInTheMessage) {
    TempFolder folder;
    const auto file = folder.path() / "missing-folder" / "report.qrp";
    try {
        report::WriteSavedReport(ProducedReport{}, file);
        FAIL() << "wrote into a folder that does not exist";
    } catch (const report::ReportError& error) {
        // The match includes the closing quote after the path, so the path must appear quoted.
        EXPECT_NE(std::string(error.what()).find(file.string() + "\" cannot be written"), std::string::npos) << error.what();
    }
}

// --- refusing what is not a saved report --------------------------------------------------------

// Builds file contents by hand, following the documented layout, to make files that only a fault
// or a forger would write.
class Forge {
public:
    // Appends one raw byte; every other writer is built on it.
    Forge& Byte(std::uint8_t value) {
        out_.push_back(static_cast<char>(value));
        return *this;
    }
    Forge& Varint(std::uint64_t value) {
        // Seven bits per byte, low bits first, with the top bit set on every byte but the last.
        // 300 becomes AC 02.
        for (; value >= 0x80; value >>= 7) Byte(static_cast<std::uint8_t>(value | 0x80));
        return Byte(static_cast<std::uint8_t>(value));
    }
    Forge& Signed(std::int64_t value) {
        // Zigzag mapping keeps small magnitudes short: 0 becomes 0, -1 becomes 1, 1 becomes 2 and
        // -2 becomes 3, before the value is written as a varint.
        return Varint((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    Forge& String(std::string_view text) {
        // A varint byte length, then the raw bytes with no terminator.
        Varint(text.size());
        out_.append(text);
        return *this;
    }
    // A text item with a text part: with only y changed from its reference, or with this font
    // and x, w and h as the reference's.
    Forge& TextItem(std::uint64_t length, std::int64_t offsetChange, std::uint8_t column = 0, int font = -1,
                    std::int64_t dy = 0) {
        Byte(font < 0 ? 0xC0 : 0x80).Byte(column);
        if (font < 0) {
            Signed(dy);
        } else {
            Byte(static_cast<std::uint8_t>(font)).Signed(0).Signed(dy).Signed(0).Signed(0);
        }
        // Offsets are written as a change from the reference, the previous item in the same
        // column. In the check test the third item's change of 2 moves from the first item's
        // offset 0 to offset 2.
        return Varint(length).Signed(offsetChange);
    }
    // The header and these contents, with their true length and checksum.
    std::string File(std::uint32_t version = 1) const {
        // The 8-byte signature, then version, contents length and CRC-32 of the contents, each 4
        // bytes, making 20 bytes before the contents. The checksum covers the contents only.
        std::string file("\x89QRP\r\n\x1A\n", 8);
        for (const std::uint32_t value : {version, static_cast<std::uint32_t>(out_.size()), report::Crc32(out_)}) {
            // Little-endian: byte i is (value >> 8*i) & 0xFF.
            for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return file + out_;
    }

private:
    std::string out_;
};

// Contents up to the item count: a title, a date, these columns, these group columns, these texts.
Forge Start(std::vector<std::string_view> columns = {}, std::string_view groups = {}, std::string_view texts = {},
            std::string_view title = "T") {
    // Contents start with the title, the date, a varint column count and the names, the group
    // columns as one byte string, and the text store. The caller adds the item count, the items
    // and the pages.
    Forge forge;
    forge.String(title).String("1/1/2026");
    forge.Varint(columns.size());
    for (const auto column : columns) forge.String(column);
    forge.String(groups).String(texts);
    return forge;
}

// `count` items each showing the same 300 bytes; a report may repeat 256 bytes an item besides
// its texts, so six are allowed and seven are not.
std::string ItemsRepeatingALongText(int count) {
    // Three hundred bytes of 'x' make the texts, and each item shows all of them. The allowance is
    // 300 + 256 per item: six items repeat 1800 bytes against 1836 allowed, while seven repeat
    // 2100 against 2092.
    auto forge = Start({}, {}, std::string(300, 'x'));
    forge.Varint(count);
    for (int i = 0; i < count; ++i) forge.TextItem(300, 0);
    // Pages follow the items: a page count, then each page's item count. Here one page holds all
    // the items.
    return forge.Varint(1).Varint(count).File();
}

struct Refusal {
    const char* name;
    std::string bytes;
    const char* message;  // what the message says after the quoted file name
};

const char* kNotOurs = " is not a Quillmark saved report.";
const char* kNewer = " was saved by a newer version of Quillmark and cannot be opened by this one.";

std::vector<Refusal> Refusals() {
    // A real 60-line ledger is the sound file that the first group of cases cuts or alters.
    const std::string good = report::SavedReportBytes(ProduceFromRows(ReportId::AccountLedger, LedgerRows(60)));
    const auto cut = [&](std::size_t size) { return good.substr(0, size); };
    const auto flipped = [&](std::size_t pos) {
        std::string bytes = good;
        // XOR with 0x10 changes one bit, so the byte always differs from the original.
        bytes[pos] = static_cast<char>(bytes[pos] ^ 0x10);
        return bytes;
    };
    const auto withVersion = [&](std::uint32_t version) {
        std::string bytes = good;
        // The version is the 4 bytes after the signature. Only they change, and the checksum does
        // not cover the header, so the version check is what fails.
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>((version >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Three letters of two UTF-8 bytes each, 6 bytes in all. An offset of 1, or a length of 3 from
    // offset 0, lands inside a letter.
    const std::string urdu = "کیش";
    // Flipping bit 4 of byte 15, the length's top byte, makes the stated length 2^28 larger, so
    // the file ends early before its checksum is checked. The forged cases carry true checksums
    // and each break one layout rule. The 64-bit case writes nine 0xFF bytes and then 0x7F,
    // seventy bits of varint.
    return {
        {"an empty file", "", " is empty; it is not a Quillmark saved report."},
        {"a text file", "Trial Balance\r\n", kNotOurs},
        {"a PDF file", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj", kNotOurs},
        {"the magic's first byte changed", flipped(0), kNotOurs},
        {"the magic carried as text", good.substr(0, 4) + "\n" + good.substr(6), kNotOurs},
        {"cut inside the magic", cut(3), " is damaged and cannot be opened (it ends early)."},
        {"cut inside the header", cut(12), " is damaged and cannot be opened (it ends early)."},
        {"only the header", cut(20), " is damaged and cannot be opened (it ends early)."},
        {"cut in the texts", cut(100), " is damaged and cannot be opened (it ends early)."},
        {"cut in half", cut(good.size() / 2), " is damaged and cannot be opened (it ends early)."},
        {"the last byte missing", cut(good.size() - 1), " is damaged and cannot be opened (it ends early)."},
        {"a byte too many", good + "x", " is damaged and cannot be opened (it has more bytes than its contents)."},
        {"a flipped byte in the length", flipped(15), " is damaged and cannot be opened (it ends early)."},
        {"a flipped byte in the checksum", flipped(17), " is damaged and cannot be opened (its contents do not match their checksum)."},
        {"a flipped byte in the title", flipped(21), " is damaged and cannot be opened (its contents do not match their checksum)."},
        {"a flipped byte in the items", flipped(good.size() / 2), " is damaged and cannot be opened (its contents do not match their checksum)."},
        {"a flipped byte in the pages", flipped(good.size() - 1), " is damaged and cannot be opened (its contents do not match their checksum)."},
        {"the next version", withVersion(2), kNewer},
        {"a far later version", withVersion(0xFFFFFFFF), kNewer},
        {"version 0", withVersion(0), " is damaged and cannot be opened (its format version is 0)."},

        // Contents whose checksum matches but which break the layout's rules.
        {"a forged huge text count", Start().Varint(std::uint64_t{1} << 31).File(),
         " is damaged and cannot be opened (a count in it is larger than the file)."},
        {"a forged huge item count", Start().Varint(0xFFFFFFFF).Byte(0).Byte(0).File(),
         " is damaged and cannot be opened (a count in it is larger than the file)."},
        {"a count beyond 64 bits", Forge().String("T").Varint(0).Byte(0xFF).Byte(0xFF).Byte(0xFF).Byte(0xFF).Byte(0xFF)
                                       .Byte(0xFF).Byte(0xFF).Byte(0xFF).Byte(0xFF).Byte(0x7F).File(),
         " is damaged and cannot be opened (a number in it is too large)."},
        {"more columns than a report can have",
         Start(std::vector<std::string_view>(256, "c")).Varint(0).Varint(0).File(),
         " is damaged and cannot be opened (a count in it is out of range)."},
        {"a string longer than the file", Forge().Varint(1000).String("short").File(),
         " is damaged and cannot be opened (a count in it is larger than the file)."},
        {"an item's text past the store's end", Start({}, {}, "abcd").Varint(1).TextItem(5, 0).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (an item's text lies outside the texts)."},
        {"an item's text before the store's start", Start({}, {}, "abcd").Varint(1).TextItem(1, -1).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (an item's text lies outside the texts)."},
        {"an item's text far outside", Start({}, {}, "abcd").Varint(1).TextItem(1, INT64_MAX).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (an item's text lies outside the texts)."},
        {"an unknown font", Start().Varint(1).TextItem(0, 0, 0, report::kFontCount).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (an item names an unknown font)."},
        {"a column the report does not have", Start({"A"}).Varint(1).TextItem(0, 0, 2).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (an item fills a column the report does not have)."},
        {"group column 0", Start({"A"}, std::string_view("\0", 1)).Varint(0).Varint(0).File(),
         " is damaged and cannot be opened (a group column is not one of its columns)."},
        {"a group column past the columns", Start({"A"}, "\x02").Varint(0).Varint(0).File(),
         " is damaged and cannot be opened (a group column is not one of its columns)."},
        {"an item beyond the page's coordinates", Start().Varint(1).TextItem(0, 0, 0, -1, 40000).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (an item lies outside the page)."},
        {"items repeating a long text beyond any report", ItemsRepeatingALongText(7),
         " is damaged and cannot be opened (its items repeat its texts beyond any report)."},
        {"pages holding more items than there are", Start().Varint(1).TextItem(0, 0).Varint(1).Varint(2).File(),
         " is damaged and cannot be opened (its pages hold more items than it has)."},
        {"items after the last page", Start().Varint(2).TextItem(0, 0).TextItem(0, 0).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (it holds items outside any page)."},
        {"items without pages", Start().Varint(1).TextItem(0, 0).Varint(0).File(),
         " is damaged and cannot be opened (it holds items outside any page)."},
        {"a page count beyond the pages", Start().Varint(1).TextItem(0, 0).Varint(3).Varint(1).File(),
         " is damaged and cannot be opened (a count in it is larger than the file)."},
        {"bytes after the pages", Start().Varint(0).Varint(0).Byte(0).File(),
         " is damaged and cannot be opened (it has more bytes than its contents)."},
        {"texts that are not UTF-8", Start({}, {}, "ok \xC3(").Varint(0).Varint(0).File(),
         " is damaged and cannot be opened (its texts are not UTF-8 text)."},
        {"a title that is not UTF-8", Start({}, {}, {}, "\xFF").Varint(0).Varint(0).File(),
         " is damaged and cannot be opened (its title or date is not UTF-8 text)."},
        {"a column name that is not UTF-8", Start({"\xED\xA0\x80"}).Varint(0).Varint(0).File(),
         " is damaged and cannot be opened (a column name is not UTF-8 text)."},
        {"an item's text starting inside a character", Start({}, {}, urdu).Varint(1).TextItem(2, 1).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (an item's text starts or ends inside a character)."},
        {"an item's text ending inside a character", Start({}, {}, urdu).Varint(1).TextItem(3, 0).Varint(1).Varint(1).File(),
         " is damaged and cannot be opened (an item's text starts or ends inside a character)."},
    };
}

TEST(SavedReport, TheForgeWritesWhatTheReaderTakes) {
    // The refusals below differ from a file like this in one rule each. Each item follows the last
    // one in its column: the third takes the first one's font, and its y and offset from there.
    const auto report = report::ParseSavedReport(Start({"A", "B"}, "\x02", "abکیش")
                                                     .Varint(3)
                                                     .TextItem(2, 0, 1, 3)
                                                     .TextItem(6, 0, 2)
                                                     .TextItem(2, 2, 1, -1, 7)
                                                     .Varint(2)
                                                     .Varint(2)
                                                     .Varint(1)
                                                     .File());
    // The pages list of 2, then 2 and 1, gives two pages holding items 0 to 1 and item 2.
    ASSERT_EQ(report.PageCount(), 2u);
    ASSERT_EQ(report.ItemCount(), 3u);
    const auto& items = report.Items();
    EXPECT_EQ(report.Text(items[0]), "ab");
    EXPECT_EQ(report.Text(items[1]), "abکی");
    EXPECT_EQ(report.Text(items[2]), "ک");
    // Font 3 written for the first item reads back as T9b, and the third item inherits it. The
    // second has no earlier item in its column, so it gets T10 and offset 0, and its 6 bytes are
    // "ab" plus two Urdu letters.
    EXPECT_EQ(items[0].font, report::FontCode::T9b);
    EXPECT_EQ(items[1].font, report::FontCode::T10);
    EXPECT_EQ(items[2].font, report::FontCode::T9b);
    EXPECT_EQ(items[2].y, 7);
    EXPECT_EQ(report.PageItems(1).size(), 1u);
    // Six repeats stay within the allowance that seven exceed.
    EXPECT_EQ(report::ParseSavedReport(ItemsRepeatingALongText(6)).ItemCount(), 6u);
}

TEST(SavedReport, AFileThatIsNotASoundSavedReportIsRefusedByName) {
    TempFolder folder;
    const auto file = folder.path() / "suspect.qrp";
    // Every refusal message starts with the file's path in double quotes.
    const std::string quoted = "\"" + file.string() + "\"";
    for (const auto& refusal : Refusals()) {
        SCOPED_TRACE(refusal.name);
        WriteBytes(file, refusal.bytes);
        EXPECT_EQ(RefusalOf(file), quoted + refusal.message);
    }
}

TEST(SavedReport, BytesWithoutAFileNameAreCalledTheFile) {
    try {
        report::ParseSavedReport("not a report");
        FAIL();
    } catch (const report::ReportError& error) {
        EXPECT_STREQ(error.what(), "The file is not a Quillmark saved report.");
    }
}

TEST(SavedReport, WhatIsNotAFileIsRefusedWithoutWaiting) {
    TempFolder folder;
    const auto quoted = [](const fs::path& path) { return "\"" + path.string() + "\""; };
    const auto missing = folder.path() / "missing.qrp";
    // A missing file's message carries the system's error text after the quoted path.
    EXPECT_EQ(RefusalOf(missing), quoted(missing) + " cannot be opened: No such file or directory.");
    EXPECT_EQ(RefusalOf(folder.path()), quoted(folder.path()) + " is a folder, not a Quillmark saved report.");
    const auto pipe = folder.path() / "pipe.qrp";
    // A FIFO with no writer would make a plain open for reading block. The refusal must come back
    // without waiting, with the same message as any other content that is not a saved report.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(RefusalOf(pipe), quoted(pipe) + kNotOurs);  // no writer comes; reading must not wait for one
}

}  // namespace
