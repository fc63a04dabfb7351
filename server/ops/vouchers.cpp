#include "server/ops/vouchers.hpp"

#include "server/books/balances.hpp"
#include "server/books/voucher_store.hpp"
#include "server/ops/report_support.hpp"
#include "server/ops/sessions.hpp"
#include "wire/amount.hpp"
#include "wire/error.hpp"

namespace ops {
namespace {

using books::Kind;

books::Actor ActorOf(const Context& ctx) { return {ctx.caller.userId, ctx.caller.userName}; }

void Create(Context& ctx, Kind kind, pugi::xml_node request, wire::XmlElement& reply) {
    const auto draft = books::ReadDraft(kind, request);
    reply.Add("voucherno", books::CreateVoucher(ctx.tx, draft, ActorOf(ctx), ctx.now));
}

void Modify(Context& ctx, Kind kind, pugi::xml_node request, wire::XmlElement& reply) {
    const long long number = books::ParseNumber(kind, ReadRequired(request, "voucherno"));
    const auto draft = books::ReadDraft(kind, request);
    // Without a revision (older clients) the change is made whatever happened meanwhile.
    std::optional<std::string> loadedRevision;
    if (const std::string revision = ReadOptional(request, "revision"); !Trim(revision).empty()) {
        loadedRevision = revision;
    }
    books::ModifyVoucher(ctx.tx, number, draft, ActorOf(ctx), ctx.now, loadedRevision);
    reply.Add("voucherno", books::FormatNumber(kind, number));
}

// The kind named by `vtype`, once the caller is known to hold its role.
Kind KindOfRequest(Context& ctx, pugi::xml_node request) {
    const std::string code = Trim(ReadRequired(request, "vtype"));
    const auto kind = books::KindFromCode(code);
    if (!kind) throw Refusal("Element \"vtype\" must be dv, cv or jv, not \"" + code + "\".");
    const auto& info = books::Info(*kind);
    if (!HasRole(ctx.tx, ctx.caller.userId, info.role)) {
        throw Refusal("You do not have permission to work with " + std::string(info.noun) + "s.");
    }
    return *kind;
}

long long ReadDay(pugi::xml_node request, const char* element, const char* label) {
    const std::string text = Trim(ReadRequired(request, element));
    try {
        return books::DayKey(wire::Date::ParseWire(text));
    } catch (const wire::WireError& e) {
        throw Refusal(std::string("The ") + label + " " + e.what());
    }
}

// The search's optional criteria, each already checked.
struct Criteria {
    Kind kind = Kind::Debit;
    long long from = 0;
    long long to = 0;
    long long number = 0;  // 0: any
    std::string account;   // empty: any
    std::string comparison;
    long long amount = -1;  // -1: any
};

Criteria ReadCriteria(Kind kind, pugi::xml_node request) {
    Criteria c;
    c.kind = kind;
    c.from = ReadDay(request, "datefrom", "date from");
    c.to = ReadDay(request, "dateto", "date to");
    if (const std::string no = ReadOptional(request, "voucherno"); !Trim(no).empty()) {
        c.number = books::ParseNumber(kind, no);
    }
    c.account = Trim(ReadOptional(request, "acccode"));
    const std::string amount = ReadOptional(request, "amount");
    c.comparison = Trim(ReadOptional(request, "amountoption"));
    if (!Trim(amount).empty()) {
        try {
            c.amount = wire::Amount::Parse(amount).Cents();
        } catch (const wire::WireError& e) {
            throw Refusal(std::string("The search amount ") + e.what());
        }
        if (c.comparison.empty()) c.comparison.assign(1, '=');  // not "=": GCC 12 misreads that copy
        if (c.comparison != "=" && c.comparison != "<" && c.comparison != ">") {
            throw Refusal("Element \"amountoption\" must be >, < or =, not \"" + c.comparison + "\".");
        }
    }
    return c;
}

// The search's conditions, put together from fixed pieces only (the comparison is one of three
// checked texts); every value is bound by name (see BindCriteria).
std::string SearchConditions(const Criteria& c) {
    std::string where = " FROM vouchers v WHERE v.kind = :k AND v.vdate >= :f AND v.vdate <= :t";
    if (c.number != 0) where += " AND v.number = :n";
    if (c.amount >= 0) where += " AND v.total " + c.comparison + " :amt";
    if (!c.account.empty()) {
        // An account code matches any line of the voucher on it or on one of its sub-accounts.
        // Lines carry their voucher's kind, number and date, so the index on account, date, kind
        // and number answers the inner query alone, without reading a line.
        where += " AND v.number IN (SELECT p.number FROM postings p WHERE p.kind = :pk"
                 " AND p.vdate >= :pf AND p.vdate <= :pt"
                 " AND p.account_id IN (SELECT id FROM accounts WHERE code = :c OR code LIKE :cp))";
    }
    return where;
}

// The values SearchConditions names; they live as long as the statements that use them.
struct SearchValues {
    std::string kindCode;
    std::string accountPrefix;
};

void BindCriteria(soci::statement& st, const Criteria& c, const SearchValues& values) {
    st.exchange(soci::use(values.kindCode, "k"));
    st.exchange(soci::use(c.from, "f"));
    st.exchange(soci::use(c.to, "t"));
    if (c.number != 0) st.exchange(soci::use(c.number, "n"));
    if (c.amount >= 0) st.exchange(soci::use(c.amount, "amt"));
    if (!c.account.empty()) {
        st.exchange(soci::use(values.kindCode, "pk"));
        st.exchange(soci::use(c.from, "pf"));
        st.exchange(soci::use(c.to, "pt"));
        st.exchange(soci::use(c.account, "c"));
        st.exchange(soci::use(values.accountPrefix, "cp"));
    }
}

// A search answers at most this many vouchers, the newest, and says how many more matched. A
// thousand rows is more than anyone reads through to pick one voucher, fills the result list at
// once and keeps the reply near a hundred kilobytes; a search that needs older vouchers narrows
// the dates, the account, the number or the amount.
constexpr long long kMaxSearchResults = 1000;

long long CountMatches(soci::session& sql, const Criteria& c, const SearchValues& values) {
    long long count = 0;
    soci::statement st(sql);
    st.exchange(soci::into(count));
    BindCriteria(st, c, values);
    st.alloc();
    st.prepare("SELECT COUNT(*)" + SearchConditions(c));
    st.define_and_bind();
    st.execute(true);
    return count;
}

}  // namespace

void CreateDebitVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    Create(ctx, Kind::Debit, request, reply);
}
void CreateCreditVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    Create(ctx, Kind::Credit, request, reply);
}
void CreateJournalVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    Create(ctx, Kind::Journal, request, reply);
}
void ModifyDebitVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    Modify(ctx, Kind::Debit, request, reply);
}
void ModifyCreditVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    Modify(ctx, Kind::Credit, request, reply);
}
void ModifyJournalVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    Modify(ctx, Kind::Journal, request, reply);
}

void FetchVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    const Kind kind = KindOfRequest(ctx, request);
    const long long number = books::ParseNumber(kind, ReadRequired(request, "voucherno"));
    const auto voucher = books::LoadVoucher(ctx.Sql(), kind, number);
    if (!voucher) {
        throw Refusal("There is no " + std::string(books::Info(kind).noun) + " " +
                      books::FormatNumber(kind, number) + ".");
    }
    auto& list = reply.AddGroup("Vouchers");
    for (const auto& line : voucher->lines) {
        if (line.generated) continue;
        list.AddGroup("Voucher")
            .Add("acccode", line.acccode)
            .Add("accname", line.accname)
            .Add("description", line.description)
            .Add("debit", wire::Amount::FromCents(line.debit).ToFixed2())
            .Add("credit", wire::Amount::FromCents(line.credit).ToFixed2());
    }
    // The voucher as it stands now: what a modify sends back to be refused if someone changed it
    // meanwhile, and the header a window loading it again shows.
    const auto revision = books::CurrentRevision(ctx.Sql(), voucher->voucherNo);
    reply.Add("revision", std::to_string(revision ? revision->id : 0))
        .Add("voucherdate", voucher->date.ToWire())
        .Add("voucherdescription", voucher->description);
}

void SearchVouchers(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    const Kind kind = KindOfRequest(ctx, request);
    const Criteria c = ReadCriteria(kind, request);
    if (!c.account.empty()) report::RequireAccount(ctx.Sql(), c.account);
    const SearchValues values{std::string(books::Info(kind).code), c.account + "-%"};
    const long long limit = kMaxSearchResults + 1;
    struct Row {
        std::string vno, description;
        long long day = 0, total = 0;
    };
    std::vector<Row> newest;
    Row row;
    soci::statement st(ctx.Sql());
    st.exchange(soci::into(row.vno));
    st.exchange(soci::into(row.day));
    st.exchange(soci::into(row.description));
    st.exchange(soci::into(row.total));
    BindCriteria(st, c, values);
    st.exchange(soci::use(limit, "lim"));
    st.alloc();
    // Newest first, so the index on kind, date and number is read backwards and stops at the limit;
    // one round trip on PostgreSQL.
    st.prepare("SELECT v.vno, v.vdate, v.description, v.total" + SearchConditions(c) +
                   " ORDER BY v.vdate DESC, v.number DESC LIMIT :lim",
               soci::details::st_one_time_query);
    st.define_and_bind();
    st.execute(false);
    while (st.fetch()) newest.push_back(row);
    long long more = 0;
    if (static_cast<long long>(newest.size()) > kMaxSearchResults) {
        newest.pop_back();
        more = CountMatches(ctx.Sql(), c, values) - kMaxSearchResults;
    }
    // Oldest first, as the list has always shown them.
    auto& list = reply.AddGroup("Vouchers");
    for (auto it = newest.rbegin(); it != newest.rend(); ++it) {
        list.AddGroup("Voucher")
            .Add("voucherno", it->vno)
            .Add("voucherdate", books::FromDayKey(it->day).ToWire())
            .Add("description", it->description)
            .Add("amount", wire::Amount::FromCents(it->total).ToFixed2());
    }
    if (more > 0) reply.Add("more", std::to_string(more));
}

}  // namespace ops
