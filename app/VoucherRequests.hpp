#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "app/Datamf.hpp"
#include "app/VoucherKind.hpp"
#include "app/VoucherRules.hpp"

// Requests and reply rows of the voucher windows and the voucher search. Qt-free, so tests reach
// them directly.
namespace app {

// A voucher's header as it travels: the date as M/d/yyyy, the description as typed.
struct VoucherHeader {
    std::string date;
    std::string description;
};

// The lines of voucher `voucherNo` of `kind`.
std::string BuildFetchRequest(const Tdata& data, const VoucherKind& kind, std::string_view voucherNo);

// A new voucher: every line, in order, whatever it holds. An amount that is blank after trimming
// goes as "0", any other as typed, blanks included. A new journal voucher sends a blank line
// description as empty text.
std::string BuildCreateRequest(const Tdata& data, const VoucherKind& kind, const VoucherHeader& header,
                               const std::vector<VoucherLine>& lines);
// The loaded voucher `voucherNo`, replaced whole; line descriptions always go as typed. A
// `revision` (the fetch reply's) goes last, so the service refuses the change when someone else
// changed the voucher since it was loaded; without one the change is made whatever happened.
std::string BuildModifyRequest(const Tdata& data, const VoucherKind& kind, const VoucherHeader& header,
                               std::string_view voucherNo, const std::vector<VoucherLine>& lines,
                               std::string_view revision = {});

// One Voucher of a FetchVoucher reply: acccode, accname, a description that may be empty, and the
// kind's amount elements (debit or credit; both for a journal voucher). Throws wire::WireError at
// the first required value missing or empty.
VoucherLine ReadFetchedLine(pugi::xml_node voucher, const VoucherKind& kind);

// The criteria of the voucher search, texts as typed; dates as M/d/yyyy.
struct VoucherSearchCriteria {
    std::string voucherNo;
    std::string acccode;
    std::string dateFrom;
    std::string dateTo;
    std::string amount;
    std::string amountOption;  // ">", "<" or "="
};

// The search for vouchers of the kind whose search kind text is `searchKind`. Voucher number,
// account code and amount are sent only when not empty (blanks alone count as text).
std::string BuildSearchRequest(const Tdata& data, std::string_view searchKind, const VoucherSearchCriteria& criteria);

// One row of the search result, texts as the service sent them.
struct VoucherSearchResult {
    std::string voucherNo;
    std::string date;
    std::string description;
    std::string amount;

    bool operator==(const VoucherSearchResult&) const = default;
};

// One Voucher of a search reply; the description may be empty, the others are required (throws
// wire::WireError).
VoucherSearchResult ReadSearchResult(pugi::xml_node voucher);

}  // namespace app
