#pragma once

#include <span>
#include <string_view>

namespace roles {

// A role as the client knows it: the name it tests exactly, and a plain description for the
// user roles window. Ids are the rows' ids in the roles table and never change.
struct Role {
    int id;
    std::string_view name;
    std::string_view description;
};

std::span<const Role> All();

// Names the service checks (the others only open windows on the client).
inline constexpr std::string_view kManageOptions = "MANAGE_OPTIONS";
inline constexpr std::string_view kManageUsers = "MANAGE_USERS";
inline constexpr std::string_view kCreateAccounts = "CREATE_ACCOUNTS";
inline constexpr std::string_view kModifyAccounts = "MODIFY_ACCOUNTS";
inline constexpr std::string_view kOpeningBalances = "OPENING_BALANCES";
inline constexpr std::string_view kNewDebitVoucher = "NEW_DEBIT_VOUCHER";
inline constexpr std::string_view kNewCreditVoucher = "NEW_CREDIT_VOUCHER";
inline constexpr std::string_view kNewJournalVoucher = "NEW_JOURNAL_VOUCHER";
inline constexpr std::string_view kBackupDatabase = "BACKUP_DATABASE";
inline constexpr std::string_view kRestoreDatabase = "RESTORE_DATABASE";

}  // namespace roles
