// The saved-report file, format version 1.
//
// Every number is little-endian. A varint is an unsigned LEB128 number (seven bits a byte, low
// bits first, the top bit set on every byte but the last; at most ten bytes); an svarint is a
// signed number as a varint of its zigzag form (0, -1, 1, -2 ... as 0, 1, 2, 3 ...). A string is a
// varint byte count and then that many bytes of UTF-8.
//
// Header, 20 bytes:
//   0   8 bytes   magic 89 51 52 50 0D 0A 1A 0A ("\x89QRP\r\n\x1A\n": the high byte and the line
//                 ends show a file that was carried as text)
//   8   uint32    format version, 1. These twelve bytes keep their meaning in every later
//                 version, so that an older reader can say the file is newer than it.
//   12  uint32    byte count of the contents; the file ends right after them
//   16  uint32    CRC-32 of the contents (see Crc32)
//
// Contents, the sections one after the other:
//   string        title
//   string        produced at (the date and time the footers print)
//   varint        column count C, at most 255; then C strings, the row table's column names
//   varint        group column count G; then G bytes, each a 1-based column (1..C)
//   varint        text store size T; then T bytes, the texts the items show (valid UTF-8)
//   varint        item count N; then N items, in page order (below)
//   varint        page count P; then P varints, the number of items on each page in turn; they
//                 add up to N
//
// An item:
//   byte          bits 0-3 the flags (kAlignRight 1, kClip 2, kRowStart 4, kGroupStart 8), bits
//                 4-5 the kind (Text 0, Line 1, Box 2, Marker 3), bit 6 set when only y differs
//                 from the reference (below), bit 7 set when a text part follows
//   [byte]        the column (0 for none, else 1..C), when bit 7 is set; otherwise 0
//   when bit 6 is set:
//     svarint     y as its change from the reference's; the font, x, w and h are the reference's
//   otherwise:
//     byte        the font code (0..7)
//     4 svarints  x, y, w, h, each as its change from the reference's
//   [text part]   when bit 7 is set: varint text length, svarint text offset as its change from
//                 the reference's offset. Without it the offset and length are 0.
// The reference of an item is the last item before it with the same column (0 included); where
// there is none, an item with every number 0 and the font T10. In a table that is the item one
// row up, so a row costs little more than its new texts.
// An item's text lies inside the store and starts and ends on whole characters.
//
// A reader refuses a file whose magic differs, whose version is 0 or above its own, whose size or
// checksum does not match the header, or whose contents break any rule above.
#include "report/SavedReport.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/OutputFile.hpp"
#include "report/ReportError.hpp"
#include "wire/utf8.hpp"

namespace report {
namespace {

constexpr std::string_view kMagic("\x89QRP\r\n\x1A\n", 8);
constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kMaxColumns = std::numeric_limits<std::uint8_t>::max();
constexpr std::size_t kMinItemBytes = 2;  // the head byte and a one-byte change of y
// Items share the bytes of texts they repeat. A produced report repeats only short texts (dates,
// amounts, sides), so what its items show is bounded by its texts and this much per item; a file
// beyond that would only make its printing and exports balloon.
constexpr std::uint64_t kRepeatedTextPerItem = 256;

constexpr std::uint8_t kMovedDownOnly = 0x40;
constexpr std::uint8_t kTextFollows = 0x80;
// The file stores these numbers as they are; changing any of them needs a new format version.
static_assert(kAlignRight == 1 && kClip == 2 && kRowStart == 4 && kGroupStart == 8 && kKnownFlags == 0x0F);
static_assert(static_cast<int>(ItemKind::Text) == 0 && static_cast<int>(ItemKind::Line) == 1 &&
              static_cast<int>(ItemKind::Box) == 2 && static_cast<int>(ItemKind::Marker) == 3);
static_assert(static_cast<int>(FontCode::A10) == 0 && static_cast<int>(FontCode::T8) == 1 &&
              static_cast<int>(FontCode::T9) == 2 && static_cast<int>(FontCode::T9b) == 3 &&
              static_cast<int>(FontCode::T10) == 4 && static_cast<int>(FontCode::T10b) == 5 &&
              static_cast<int>(FontCode::T12b) == 6 && static_cast<int>(FontCode::T14b) == 7 && kFontCount == 8);

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A text's bytes as the screen shows them: each byte that does not start a well-formed UTF-8
// character becomes U+FFFD.
std::string RepairedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        if (wire::utf8::Next(text, pos)) {
            out.append(text.substr(start, pos - start));
        } else {
            out.append("\xEF\xBF\xBD");
            ++pos;
        }
    }
    return out;
}

// Why the pages break a rule every produced report keeps, or nullptr.
const char* StructureFault(const ProducedReport& report) {
    const auto& items = report.Items();
    const auto& starts = report.PageStarts();
    const auto& texts = report.Texts();
    if (report.columns.size() > kMaxColumns) return "it names more columns than a report can have";
    for (const auto column : report.groupColumns) {
        if (column == 0 || column > report.columns.size()) return "a group column is not one of its columns";
    }
    if (starts.empty() && !items.empty()) return "it holds items outside any page";
    for (std::size_t p = 0; p < starts.size(); ++p) {
        if ((p == 0 && starts[p] != 0) || (p > 0 && starts[p] < starts[p - 1]) || starts[p] > items.size()) {
            return "its pages do not follow one another";
        }
    }
    std::uint64_t shown = 0;
    for (const auto& item : items) {
        shown += item.textLength;
        if ((item.flags & ~kKnownFlags) != 0) return "an item has flags that are not known";
        if (static_cast<int>(item.kind) > static_cast<int>(ItemKind::Marker)) return "an item is of an unknown kind";
        if (static_cast<int>(item.font) >= kFontCount) return "an item names an unknown font";
        if (item.column > report.columns.size()) return "an item fills a column the report does not have";
        if (std::uint64_t{item.textOffset} + item.textLength > texts.size()) {
            return "an item's text lies outside the texts";
        }
    }
    if (shown > texts.size() + kRepeatedTextPerItem * items.size()) return "its items repeat its texts beyond any report";
    return nullptr;
}

// Why the texts are not whole UTF-8 characters, or nullptr.
const char* TextFault(const ProducedReport& report) {
    if (!wire::utf8::IsValid(report.title) || !wire::utf8::IsValid(report.producedAt)) return "its title or date is not UTF-8 text";
    for (const auto& column : report.columns) {
        if (!wire::utf8::IsValid(column)) return "a column name is not UTF-8 text";
    }
    const auto& texts = report.Texts();
    if (!wire::utf8::IsValid(texts)) return "its texts are not UTF-8 text";
    for (const auto& item : report.Items()) {
        const std::size_t end = std::size_t{item.textOffset} + item.textLength;
        if ((item.textOffset < texts.size() && IsContinuation(texts[item.textOffset])) ||
            (end < texts.size() && IsContinuation(texts[end]))) {
            return "an item's text starts or ends inside a character";
        }
    }
    return nullptr;
}

// A copy whose texts are all well-formed UTF-8, for saving a report built from malformed data.
ProducedReport WithRepairedTexts(const ProducedReport& report) {
    ProducedReport out;
    out.title = RepairedUtf8(report.title);
    out.producedAt = RepairedUtf8(report.producedAt);
    for (const auto& column : report.columns) out.columns.push_back(RepairedUtf8(column));
    out.groupColumns = report.groupColumns;
    std::vector<Item> items = report.Items();
    for (auto& item : items) {
        const auto text = RepairedUtf8(report.Text(item));
        item.textOffset = text.empty() ? 0 : out.StoreText(text);
        item.textLength = static_cast<std::uint32_t>(text.size());
    }
    out.Assign(std::string(out.Texts()), std::move(items), report.PageStarts());
    return out;
}

class Encoder {
public:
    std::string out;

    void Byte(std::uint8_t value) { out.push_back(static_cast<char>(value)); }
    void Varint(std::uint64_t value) {
        while (value >= 0x80) {
            Byte(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        Byte(static_cast<std::uint8_t>(value));
    }
    void Signed(std::int64_t value) {
        Varint((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    void String(std::string_view text) {
        Varint(text.size());
        out.append(text);
    }
    void Uint32At(std::size_t pos, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out[pos + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
};

// Each item is written as its change from the last item before it in the same column (column 0
// counting as one): in a table the item one row up, which differs only in y and its text.
class ItemContext {
public:
    Item& ReferenceFor(std::uint8_t column) { return last_[column]; }

private:
    std::array<Item, 256> last_{};
};

void EncodeItem(Encoder& e, const Item& item, ItemContext& context) {
    Item& reference = context.ReferenceFor(item.column);
    const bool movedDownOnly =
        item.font == reference.font && item.x == reference.x && item.w == reference.w && item.h == reference.h;
    const bool textFollows = item.textOffset != 0 || item.textLength != 0 || item.column != 0;
    e.Byte(static_cast<std::uint8_t>(item.flags | (static_cast<unsigned>(item.kind) << 4) |
                                     (movedDownOnly ? kMovedDownOnly : 0) | (textFollows ? kTextFollows : 0)));
    if (textFollows) e.Byte(item.column);
    if (movedDownOnly) {
        e.Signed(item.y - reference.y);
    } else {
        e.Byte(static_cast<std::uint8_t>(item.font));
        e.Signed(item.x - reference.x);
        e.Signed(item.y - reference.y);
        e.Signed(item.w - reference.w);
        e.Signed(item.h - reference.h);
    }
    if (textFollows) {
        e.Varint(item.textLength);
        e.Signed(static_cast<std::int64_t>(item.textOffset) - static_cast<std::int64_t>(reference.textOffset));
    }
    reference = item;
}

std::string Encode(const ProducedReport& report, const Progress& progress) {
    Encoder e;
    e.out.append(kMagic);
    e.out.append(kHeaderSize - kMagic.size(), '\0');
    e.Uint32At(kMagic.size(), kSavedReportVersion);
    e.String(report.title);
    e.String(report.producedAt);
    e.Varint(report.columns.size());
    for (const auto& column : report.columns) e.String(column);
    e.Varint(report.groupColumns.size());
    for (const auto column : report.groupColumns) e.Byte(column);
    e.String(report.Texts());
    e.Varint(report.ItemCount());
    ItemContext context;
    const std::size_t pages = report.PageCount();
    for (std::size_t page = 0; page < pages; ++page) {
        if (progress && !progress(page, pages)) throw Cancelled();
        for (const auto& item : report.PageItems(page)) EncodeItem(e, item, context);
    }
    e.Varint(pages);
    for (std::size_t page = 0; page < pages; ++page) e.Varint(report.PageItems(page).size());
    if (progress && !progress(pages, pages)) throw Cancelled();

    if (e.out.size() > kMaxSavedReportBytes) throw ReportError("The report is too large to save (more than 2 GB).");
    const std::string_view contents = std::string_view(e.out).substr(kHeaderSize);
    e.Uint32At(12, static_cast<std::uint32_t>(contents.size()));
    e.Uint32At(16, Crc32(contents));
    return std::move(e.out);
}

// Reads the file's parts, refusing any that would reach past its end.
class Decoder {
public:
    Decoder(std::string_view bytes, const std::string& subject) : bytes_(bytes), subject_(subject) {}

    [[noreturn]] void Damaged(const std::string& reason) const {
        throw ReportError(subject_ + " is damaged and cannot be opened (" + reason + ").");
    }

    std::size_t Remaining() const { return bytes_.size() - pos_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

    std::uint8_t Byte() {
        if (AtEnd()) Damaged("it ends early");
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    std::uint64_t Varint() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = Byte();
            if (shift == 63 && b > 1) Damaged("a number in it is too large");
            value |= std::uint64_t{b & 0x7Fu} << shift;
            if ((b & 0x80) == 0) return value;
        }
    }
    std::int64_t Signed() {
        const std::uint64_t v = Varint();
        return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    // A count of things each taking at least `minBytes` of what is left: a forged count is refused
    // before anything is allocated for it.
    std::size_t Count(std::size_t minBytes, std::size_t limit = std::numeric_limits<std::uint32_t>::max()) {
        const std::uint64_t count = Varint();
        if (count > limit) Damaged("a count in it is out of range");
        if (count > Remaining() / minBytes) Damaged("a count in it is larger than the file");
        return static_cast<std::size_t>(count);
    }
    std::string_view Bytes(std::size_t count) {
        if (count > Remaining()) Damaged("it ends early");
        const auto part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }
    std::string String() { return std::string(Bytes(Count(1))); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    const std::string& subject_;
};

std::int16_t Coordinate(Decoder& d, std::int16_t previous) {
    const std::int64_t change = d.Signed();
    const std::int64_t value = change < -65536 || change > 65536 ? change : previous + change;
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        d.Damaged("an item lies outside the page");
    }
    return static_cast<std::int16_t>(value);
}

Item DecodeItem(Decoder& d, ItemContext& context, std::size_t textSize) {
    Item item;
    const std::uint8_t head = d.Byte();
    item.flags = head & kKnownFlags;
    item.kind = static_cast<ItemKind>((head >> 4) & 3);
    if (head & kTextFollows) item.column = d.Byte();
    Item& reference = context.ReferenceFor(item.column);
    if (head & kMovedDownOnly) {
        item.font = reference.font;
        item.x = reference.x;
        item.y = Coordinate(d, reference.y);
        item.w = reference.w;
        item.h = reference.h;
    } else {
        const std::uint8_t font = d.Byte();
        if (font >= kFontCount) d.Damaged("an item names an unknown font");
        item.font = static_cast<FontCode>(font);
        item.x = Coordinate(d, reference.x);
        item.y = Coordinate(d, reference.y);
        item.w = Coordinate(d, reference.w);
        item.h = Coordinate(d, reference.h);
    }
    if (head & kTextFollows) {
        const std::uint64_t length = d.Varint();
        // Unsigned wrap-around turns an offset before the store into a huge one.
        const std::uint64_t offset = reference.textOffset + static_cast<std::uint64_t>(d.Signed());
        if (offset > textSize || length > textSize - offset) d.Damaged("an item's text lies outside the texts");
        item.textOffset = static_cast<std::uint32_t>(offset);
        item.textLength = static_cast<std::uint32_t>(length);
    }
    reference = item;
    return item;
}

ProducedReport DecodeContents(Decoder& d) {
    ProducedReport report;
    report.title = d.String();
    report.producedAt = d.String();
    report.columns.resize(d.Count(1, kMaxColumns));
    for (auto& column : report.columns) column = d.String();
    report.groupColumns.resize(d.Count(1));
    for (auto& column : report.groupColumns) column = d.Byte();
    std::string texts(d.Bytes(d.Count(1)));

    std::vector<Item> items(d.Count(kMinItemBytes));
    ItemContext context;
    for (auto& item : items) item = DecodeItem(d, context, texts.size());

    std::vector<std::uint32_t> starts(d.Count(1));
    std::uint64_t start = 0;
    for (auto& pageStart : starts) {
        pageStart = static_cast<std::uint32_t>(start);
        start += d.Varint();
        if (start > items.size()) d.Damaged("its pages hold more items than it has");
    }
    if (start != items.size()) d.Damaged("it holds items outside any page");
    if (!d.AtEnd()) d.Damaged("it has more bytes than its contents");

    report.Assign(std::move(texts), std::move(items), std::move(starts));
    if (const char* fault = StructureFault(report)) d.Damaged(fault);
    if (const char* fault = TextFault(report)) d.Damaged(fault);
    return report;
}

std::uint32_t Uint32At(std::string_view bytes, std::size_t pos) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
    return value;
}

std::string Subject(std::string_view fileName) {
    if (fileName.empty()) return "The file";
    std::string subject(1, '"');
    subject += fileName;
    subject += '"';
    return subject;
}

[[noreturn]] void NotASavedReport(const std::string& subject) {
    throw ReportError(subject + " is not a Quillmark saved report.");
}

[[noreturn]] void TooLarge(const std::string& subject) {
    throw ReportError(subject + " is too large to be a Quillmark saved report (more than 2 GB).");
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string SavedReportBytes(const ProducedReport& report, const Progress& progress) {
    if (const char* fault = StructureFault(report)) throw ReportError(std::string("The report cannot be saved: ") + fault + ".");
    if (TextFault(report)) return Encode(WithRepairedTexts(report), progress);
    return Encode(report, progress);
}

void WriteSavedReport(const ProducedReport& report, const std::filesystem::path& path, const Progress& progress) {
    OutputFile file(path);
    file.Write(SavedReportBytes(report, progress));
    file.Commit();
}

ProducedReport ParseSavedReport(std::string_view bytes, std::string_view fileName) {
    const std::string subject = Subject(fileName);
    if (bytes.empty()) throw ReportError(subject + " is empty; it is not a Quillmark saved report.");
    if (bytes.size() > kMaxSavedReportBytes) TooLarge(subject);
    Decoder header(bytes, subject);
    // A file cut short inside the magic is a damaged report; one that differs from it is another file.
    if (bytes.substr(0, kMagic.size()) != kMagic.substr(0, std::min(bytes.size(), kMagic.size()))) {
        NotASavedReport(subject);
    }
    if (bytes.size() < kHeaderSize) header.Damaged("it ends early");
    const std::uint32_t version = Uint32At(bytes, 8);
    if (version > kSavedReportVersion) {
        throw ReportError(subject + " was saved by a newer version of Quillmark and cannot be opened by this one.");
    }
    if (version == 0) header.Damaged("its format version is 0");
    const std::uint64_t length = Uint32At(bytes, 12);
    if (kHeaderSize + length > bytes.size()) header.Damaged("it ends early");
    if (kHeaderSize + length < bytes.size()) header.Damaged("it has more bytes than its contents");
    const auto contents = bytes.substr(kHeaderSize);
    if (Crc32(contents) != Uint32At(bytes, 16)) header.Damaged("its contents do not match their checksum");
    Decoder decoder(contents, subject);
    return DecodeContents(decoder);
}

ProducedReport ReadSavedReport(const std::filesystem::path& path) {
    const std::string name = path.string();
    const std::string subject = Subject(name);
    // Non-blocking, so that naming a pipe does not wait for a writer; regular files read as usual.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ReportError(subject + " cannot be opened: " + std::strerror(errno) + ".");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw ReportError(subject + " cannot be opened: " + std::strerror(errno) + ".");
    if (S_ISDIR(info.st_mode)) throw ReportError(subject + " is a folder, not a Quillmark saved report.");
    if (!S_ISREG(info.st_mode)) NotASavedReport(subject);
    if (static_cast<std::uint64_t>(info.st_size) > kMaxSavedReportBytes) TooLarge(subject);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ReportError(subject + " cannot be read: " + std::strerror(errno) + ".");
        if (n == 0) break;  // the file shrank while being read; what is left is judged as it is
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return ParseSavedReport(bytes, name);
}

}  // namespace report
