#pragma once

#include <string>
#include <vector>

#include "server/books/balances.hpp"
#include "server/ops/context.hpp"
#include "wire/data_packet.hpp"

namespace ops::report {

// A report's period as yyyymmdd day keys; refused when a date does not read or From is after To.
struct Period {
    long long from = 0;
    long long to = 0;
};
Period ReadPeriod(pugi::xml_node request);

struct LeafAccount {
    long long id = 0;
    std::string code;
    std::string name;
    std::string type;
    long long openingDebit = 0;
    long long openingCredit = 0;
    // Filled by LeafBalances only: everything posted before its period's first day, and up to and
    // including its last.
    books::Totals postedBefore;
    books::Totals postedThrough;
};

// The accounts without sub-accounts in chart order (each parent followed by its sub-accounts):
// all of them, or those at and under `code`.
std::vector<LeafAccount> LeafAccounts(soci::session& sql, const std::string& code = {});

// LeafAccounts with each account's posted totals before `period.from` and through `period.to`,
// in one statement (index lookups in the running totals, however many postings there are).
std::vector<LeafAccount> LeafBalances(soci::session& sql, const Period& period, const std::string& code = {});

// The code of an account named by the options (acccash, accreceiveable, ...); refused when the
// option is empty or names no account.
std::string OptionAccount(soci::session& sql, const std::string& option, const std::string& label);

// Refuses a code that names no account. Codes are hyphen paths of digits, so a code that passed
// this check is safe inside a LIKE pattern.
void RequireAccount(soci::session& sql, const std::string& code);

// Orders account codes as the chart shows them: "1-2" before "1-10", "1-1-1" before "1-2".
bool ChartOrder(const std::string& a, const std::string& b);

// A report's packet writer: it hands its text to the context's report output as it grows, so a
// long report is sent while it is read instead of being held whole.
wire::DataPacketWriter NewPacket(Context& ctx, std::vector<wire::Field> fields);

wire::Value Money(long long cents);
wire::Value Text(std::string text);

}  // namespace ops::report
