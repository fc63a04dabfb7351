/*
 * Builds the XML request texts that the voucher windows and the voucher search send, and reads
 * single rows of their replies. Create and modify requests share one header builder and one detail
 * builder, and the VoucherKind picks the root element and the amount elements. For a new journal
 * voucher, the kind also makes blank line descriptions go as empty text. Fetch and search requests
 * are put together directly, and the two readers turn one reply Voucher node into a VoucherLine or
 * a VoucherSearchResult.
 */
#include "app/VoucherRequests.hpp"

#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace app {
namespace {

// Only an all-blank cell is replaced: "   " goes as "0", while " 12 " goes with its blanks.
std::string AmountText(const std::string& cell) { return IsBlank(cell) ? std::string("0") : cell; }

enum class LineDescriptions { AsTyped, BlankAsEmpty };

// Elements come in the order sessionid, date, description, and callers add theirs after this
// returns; modify puts voucherno right after description.
wire::XmlElement VoucherDocument(const Tdata& data, std::string_view operation, const VoucherHeader& header) {
    wire::XmlElement request{std::string(operation)};
    request.Add("sessionid", data.SessionId()).Add("date", header.date).Add("description", header.description);
    return request;
}

void AddDetails(wire::XmlElement& request, const VoucherKind& kind, const std::vector<VoucherLine>& lines,
                LineDescriptions descriptions) {
    auto& details = request.AddGroup("details");
    for (const VoucherLine& line : lines) {
        // With BlankAsEmpty, a description of only spaces goes as empty text; with AsTyped it goes
        // unchanged.
        const bool emptyDescription = descriptions == LineDescriptions::BlankAsEmpty && IsBlank(line.description);
        auto& detail = details.AddGroup("detail");
        detail.Add("acccode", line.acccode).Add("description", emptyDescription ? std::string() : line.description);
        // A journal line always sends both amount elements, each blank one as "0"; other kinds
        // send one amount element.
        if (kind.journal) {
            detail.Add("amountdb", AmountText(line.amount)).Add("amountcr", AmountText(line.credit));
        } else {
            detail.Add("amount", AmountText(line.amount));
        }
    }
}

}  // namespace

std::string BuildFetchRequest(const Tdata& data, const VoucherKind& kind, std::string_view voucherNo) {
    wire::XmlElement request("FetchVoucher");
    request.Add("sessionid", data.SessionId()).Add("voucherno", std::string(voucherNo)).Add("vtype", std::string(kind.vtype));
    return request.Serialize();
}

std::string BuildCreateRequest(const Tdata& data, const VoucherKind& kind, const VoucherHeader& header,
                               const std::vector<VoucherLine>& lines) {
    auto request = VoucherDocument(data, kind.createOperation, header);
    AddDetails(request, kind, lines, kind.journal ? LineDescriptions::BlankAsEmpty : LineDescriptions::AsTyped);
    return request.Serialize();
}

std::string BuildModifyRequest(const Tdata& data, const VoucherKind& kind, const VoucherHeader& header,
                               std::string_view voucherNo, const std::vector<VoucherLine>& lines,
                               std::string_view revision) {
    auto request = VoucherDocument(data, kind.modifyOperation, header);
    request.Add("voucherno", std::string(voucherNo));
    AddDetails(request, kind, lines, LineDescriptions::AsTyped);
    // Revision is added after the details, so it is the last element of the request.
    if (!revision.empty()) request.Add("revision", std::string(revision));
    return request.Serialize();
}

VoucherLine ReadFetchedLine(pugi::xml_node voucher, const VoucherKind& kind) {
    VoucherLine line;
    line.acccode = wire::ReadChildText(voucher, "acccode");
    line.accname = wire::ReadChildText(voucher, "accname");
    line.description = wire::ReadOptionalText(voucher, "description");
    // This reads "debit" for a debit voucher and "credit" for a credit voucher; a journal voucher
    // reads "debit" here and "credit" into the second column below.
    line.amount = wire::ReadChildText(voucher, kind.fetchedAmount);
    if (kind.journal) line.credit = wire::ReadChildText(voucher, "credit");
    return line;
}

std::string BuildSearchRequest(const Tdata& data, std::string_view searchKind, const VoucherSearchCriteria& criteria) {
    const VoucherKind* kind = KindOfSearch(searchKind);
    wire::XmlElement request("SearchVoucher");
    request.Add("sessionid", data.SessionId());
    if (!criteria.voucherNo.empty()) request.Add("voucherno", criteria.voucherNo);
    if (!criteria.acccode.empty()) request.Add("acccode", criteria.acccode);
    request.Add("datefrom", criteria.dateFrom).Add("dateto", criteria.dateTo);
    if (!criteria.amount.empty()) request.Add("amount", criteria.amount);
    // A searchKind that matches no kind still sends vtype, as empty text; datefrom, dateto and
    // amountoption always go, even when they are empty.
    request.Add("amountoption", criteria.amountOption).Add("vtype", kind ? std::string(kind->vtype) : std::string());
    return request.Serialize();
}

VoucherSearchResult ReadSearchResult(pugi::xml_node voucher) {
    VoucherSearchResult result;
    result.voucherNo = wire::ReadChildText(voucher, "voucherno");
    result.date = wire::ReadChildText(voucher, "voucherdate");
    result.description = wire::ReadOptionalText(voucher, "description");
    result.amount = wire::ReadChildText(voucher, "amount");
    return result;
}

}  // namespace app
