/*
 * Holds the fixed list of roles the client shows and tests, with the ids that key the roles table;
 * All hands it out as a view over storage that lasts for the whole program, so its names and
 * descriptions never dangle.
 */
#include "server/roles.hpp"

#include <array>

namespace roles {
namespace {

// The size must match the entries: one entry too many fails to compile, one too few leaves a
// zeroed role with id 0 and empty texts. Ids run 1 to 22 in order and names are compared exactly,
// so neither may change.
constexpr std::array<Role, 22> kRoles{{
    {1, "MANAGE_OPTIONS", "Change the company profile and the special accounts"},
    {2, "MANAGE_USERS", "Create and change users and their roles"},
    {3, "BACKUP_DATABASE", "Make backups of the books"},
    {4, "RESTORE_DATABASE", "Restore the books from a backup"},
    {5, "VIEW_CHART_OF_ACCOUNTS", "Open the chart of accounts"},
    {6, "CREATE_ACCOUNT", "Open the chart of accounts (to create accounts)"},
    {7, "MODIFY_ACCOUNT", "Open the chart of accounts (to change accounts)"},
    {8, "CREATE_ACCOUNTS", "Create accounts in the chart of accounts"},
    {9, "MODIFY_ACCOUNTS", "Change the names and descriptions of accounts"},
    {10, "NEW_DEBIT_VOUCHER", "Enter and change cash payments (debit vouchers)"},
    {11, "NEW_CREDIT_VOUCHER", "Enter and change cash receipts (credit vouchers)"},
    {12, "NEW_JOURNAL_VOUCHER", "Enter and change journal vouchers"},
    {13, "OPENING_BALANCES", "View and change the opening balances"},
    {14, "REPORT_VOUCHER_BOOK", "Print the voucher book"},
    {15, "REPORT_CHART_OF_ACCOUNTS", "Print the chart of accounts"},
    {16, "REPORT_ACCOUNT_LEDGER", "Print account ledgers"},
    {17, "REPORT_CASH_BOOK", "Print the cash book"},
    {18, "REPORT_TRIAL_BALANCE", "Print the trial balance"},
    {19, "REPORT_BALANCE_SHEET", "Print the balance sheet"},
    {20, "REPORT_ACCOUNTS_RECEIVEABLE", "Print the accounts receivable"},
    {21, "REPORT_ACCOUNTS_PAYABLE", "Print the accounts payable"},
    {22, "REPORT_OPENING_BALANCES", "Print the opening balances"},
}};

}  // namespace

std::span<const Role> All() { return kRoles; }

}  // namespace roles
