/*
 * Lists audit trail entries as text or CSV. The voucher, user and day-range criteria become SQL
 * conditions, while the account criterion is tested on each fetched row by parsing its stored
 * contents. Stored contents that are XML are flattened into name=value parts on one line, and
 * other text has its line breaks escaped. Times are shown in UTC or the local zone, and day bounds
 * become epoch seconds in the same zone, so a filter and the times it prints agree.
 */
#include "server/tools/audit_list.hpp"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include <pugixml.hpp>

namespace tools {
namespace {

// Letters, digits, a few punctuation marks and every byte of a multi-byte UTF-8 character pass
// unquoted. An empty value is not plain, so it shows as two quotes.
bool PlainToken(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '/' || c == ':' || c == '_' || c == '+' ||
                           static_cast<unsigned char>(c) >= 0x80;
        if (!plain) return false;
    }
    return true;
}

std::string Quoted(const std::string& text) {
    if (PlainToken(text)) return text;
    std::string out = "\"";
    for (char c : text) {
        // Only quotes, backslashes and the three control characters are escaped. For example, the
        // value a "b" becomes "a \"b\"".
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

bool HasElementChildren(pugi::xml_node node) {
    for (auto child : node.children()) {
        if (child.type() == pugi::node_element) return true;
    }
    return false;
}

// A list (Lines) holds groups (Line) only.
bool HoldsGroupsOnly(pugi::xml_node node) {
    for (auto child : node.children()) {
        // This is called only on elements that have element children. True therefore means that
        // every element child is itself a group, and text children are ignored.
        if (child.type() == pugi::node_element && !HasElementChildren(child)) return false;
    }
    return true;
}

// "name=value" for a value, "Name: a=1, b=2" for a group of values; a list's groups follow one
// another in its place.
void Flatten(pugi::xml_node node, std::vector<std::string>& parts) {
    for (auto child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (!HasElementChildren(child)) {
            parts.push_back(std::string(child.name()) + "=" + Quoted(child.text().get()));
            continue;
        }
        // A list adds no prefix of its own.
        // <Lines><Line><a>1</a></Line><Line><a>2</a></Line></Lines> gives two parts, "Line: a=1"
        // and "Line: a=2".
        if (HoldsGroupsOnly(child)) {
            Flatten(child, parts);
            continue;
        }
        std::vector<std::string> inner;
        Flatten(child, inner);
        std::string joined = std::string(child.name()) + ":";
        // The first part follows the colon after one blank and later parts follow commas, so a=1
        // and b=2 under Line give "Line: a=1, b=2".
        for (std::size_t i = 0; i < inner.size(); ++i) joined += (i ? ", " : " ") + inner[i];
        parts.push_back(joined);
    }
}

// Plain text on one line: line breaks and tabs written as \n, \r and \t.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

// The field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
// doubled: say "hi" becomes "say ""hi""".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::tm Broken(std::int64_t at, bool utc) {
    const std::time_t t = static_cast<std::time_t>(at);
    std::tm parts{};
    if (utc) {
        // These are the reentrant POSIX forms; they write into the local struct rather than a
        // shared static one.
        gmtime_r(&t, &parts);
    } else {
        localtime_r(&t, &parts);
    }
    return parts;
}

// "2026-03-05 14:02:11 +01:00" (or with "T" and no blank before the offset, for CSV).
std::string TimeText(std::int64_t at, bool utc, bool iso) {
    const std::tm parts = Broken(at, utc);
    char text[64];
    std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S%z" : "%Y-%m-%d %H:%M:%S %z", &parts);
    std::string out(text);
    // %z gives ±hhmm, so inserting a colon two characters from the end turns -0530 into -05:30.
    out.insert(out.size() - 2, ":");  // +0100 -> +01:00
    return out;
}

// The first second of `date`, in UTC or the local time zone.
std::int64_t StartOf(const wire::Date& date, bool utc) {
    std::tm parts{};
    parts.tm_year = date.Year() - 1900;
    parts.tm_mon = date.Month() - 1;
    parts.tm_mday = date.Day();
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets above. tm_isdst -1 lets mktime
    // decide whether daylight saving applies on that day.
    parts.tm_isdst = -1;
    return utc ? timegm(&parts) : std::mktime(&parts);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// `code` is `account` or one of its sub-accounts ("1-1-1" is under "1-1").
bool Within(const std::string& code, const std::string& account) {
    // The trailing dash keeps "1-10" from counting as under "1-1". rfind at position 0 is a prefix
    // test.
    return code == account || code.rfind(account + "-", 0) == 0;
}

bool NamesAccount(const std::string& content, const std::string& account) {
    pugi::xml_document doc;
    if (content.empty() || !doc.load_string(content.c_str())) return false;
    // //acccode matches at any depth of the document, so every line element is looked at.
    for (auto node : doc.select_nodes("//acccode")) {
        if (Within(node.node().text().get(), account)) return true;
    }
    return false;
}

bool IsCashVoucher(const std::string& subject) {
    // Only the first three characters count, compared in lower case, so "DV-7" and "cv-12" both
    // match. A shorter subject yields a shorter string and fails.
    const std::string kind = Lower(subject.substr(0, 3));
    return kind == "dv-" || kind == "cv-";
}

struct Entry {
    long long id = 0;
    long long at = 0;
    std::string user, action, subject, before, after;
};

// CSV rows end in CRLF as RFC 4180 asks, and only CSV fields are quoted. The text form writes
// user, action and subject as they are, and the contents after "before:" and "after:".
void Write(const Entry& e, const AuditFilter& filter, AuditFormat format, std::ostream& out) {
    const std::string before = ReadableContent(e.before);
    const std::string after = ReadableContent(e.after);
    if (format == AuditFormat::Csv) {
        out << e.id << ',' << TimeText(e.at, filter.utc, true) << ',' << CsvField(e.user) << ','
            << CsvField(e.action) << ',' << CsvField(e.subject) << ',' << CsvField(before) << ','
            << CsvField(after) << "\r\n";
        return;
    }
    out << '#' << e.id << "  " << TimeText(e.at, filter.utc, false) << "  " << e.user << "  " << e.action
        << "  " << e.subject << "\n    before: " << (before.empty() ? "(none)" : before)
        << "\n    after:  " << (after.empty() ? "(none)" : after) << "\n";
}

}  // namespace

std::string ReadableContent(const std::string& content) {
    pugi::xml_document doc;
    if (content.empty()) return {};
    if (content.front() != '<' || !doc.load_string(content.c_str()) || !doc.document_element()) {
        return OneLine(content);
    }
    std::vector<std::string> parts;
    Flatten(doc.document_element(), parts);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "; " : "") + parts[i];
    return out;
}

// The WHERE clause and the bindings are built from the same four conditions, so each placeholder
// is bound exactly when it is in the query. An unset bound stays 0 and is neither added nor bound.
std::size_t ListAudit(soci::session& sql, const AuditFilter& filter, AuditFormat format, std::ostream& out) {
    std::string query = "SELECT id, at, user_name, action, subject, content_before, content_after FROM audit_log"
                        " WHERE 1 = 1";
    const std::string voucher = Lower(filter.voucher);
    const long long from = filter.from ? StartOf(*filter.from, filter.utc) : 0;
    // The day after `to` begins where the range ends.
    const long long to = filter.to ? StartOf(wire::Date::FromDays(filter.to->ToDays() + std::chrono::days(1)),
                                             filter.utc)
                                   : 0;
    // Both sides are compared in lower case, so "dv-7" finds "DV-7".
    if (!voucher.empty()) query += " AND LOWER(subject) = :v";
    if (!filter.user.empty()) query += " AND user_name = :u";
    if (filter.from) query += " AND at >= :f";
    if (filter.to) query += " AND at < :t";
    query += " ORDER BY id";

    std::string cash;
    if (!filter.account.empty()) {
        // The cash account matters only to the account filter, so it is read only then. Without an
        // acccash option it stays empty, and cash vouchers then count only through the accounts
        // their contents name.
        sql << "SELECT value FROM options WHERE name = 'acccash'", soci::into(cash);
        if (!sql.got_data()) cash.clear();
    }
    // This is true when the chosen account is the cash account or one of its parents. Filtering on
    // "1" with acccash "1-2" takes in cash vouchers.
    const bool cashCounts = !cash.empty() && Within(cash, filter.account);

    Entry e;
    soci::statement st(sql);
    st.exchange(soci::into(e.id));
    st.exchange(soci::into(e.at));
    st.exchange(soci::into(e.user));
    st.exchange(soci::into(e.action));
    st.exchange(soci::into(e.subject));
    st.exchange(soci::into(e.before));
    st.exchange(soci::into(e.after));
    if (!voucher.empty()) st.exchange(soci::use(voucher, "v"));
    if (!filter.user.empty()) st.exchange(soci::use(filter.user, "u"));
    if (filter.from) st.exchange(soci::use(from, "f"));
    if (filter.to) st.exchange(soci::use(to, "t"));
    // The statement is set up by hand because how many values are bound depends on the filter.
    // execute(false) runs it without fetching, so each fetch fills e with the next row.
    st.alloc();
    st.prepare(query);
    st.define_and_bind();
    st.execute(false);

    if (format == AuditFormat::Csv) out << "id,time,user,operation,subject,before,after\r\n";
    std::size_t written = 0;
    while (st.fetch()) {
        // The account test needs the parsed contents, so it runs here on every fetched row rather
        // than in SQL.
        if (!filter.account.empty()) {
            const bool voucherChange = e.action == "create" || e.action == "modify";
            const bool matches = NamesAccount(e.before, filter.account) || NamesAccount(e.after, filter.account) ||
                                 (cashCounts && voucherChange && IsCashVoucher(e.subject));
            if (!matches) continue;
        }
        Write(e, filter, format, out);
        ++written;
    }
    return written;
}

}  // namespace tools
