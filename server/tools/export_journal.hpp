#pragma once

#include <ostream>

#include "server/store/database.hpp"

namespace tools {

// Writes the books as a plain-text double-entry journal that ledger and hledger read: the
// opening balances as one transaction, then every voucher as a transaction with its number and
// description, in date and number order. Accounts are named by their full path of names
// ("Assets:Cash and bank:Cash in hand"); debits are positive amounts, credits negative.
void ExportJournal(store::Database& db, std::ostream& out);

}  // namespace tools
