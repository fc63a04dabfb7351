#pragma once

#include <memory>
#include <optional>

#include <QTreeView>

#include "app/AccountList.hpp"
#include "ui/accounts/AccountTreeModel.hpp"
#include "ui/common/AppContext.hpp"

namespace ui {

// The chart shown as a tree: one column, no header, never edited in place, over its own
// AccountTreeModel. In a tree that keeps records the folders follow the view's expansion.
class AccountTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit AccountTreeView(NodeRecords records, QWidget* parent = nullptr);

    AccountTreeModel& Chart() const { return *chart_; }
    // The chart root, "Chart of Accounts"; an invalid index before the first load.
    QModelIndex Root() const { return chart_->Root(); }

private:
    AccountTreeModel* chart_;  // a child of the view
};

// The record of the node at `index` when it is an account node of a tree built with records kept.
std::optional<AccountNodeRecord> NodeRecord(const QModelIndex& index);

// Empties `tree` and fills it from a chart reply that passed its success test: the root
// "Chart of Accounts", then one node per account under the node at its parent position. Throws
// at the first broken account; the root then holds the nodes made before it and stays collapsed.
// On success the root is expanded by one level. Returns the root.
QModelIndex FillAccountTree(AccountTreeView& tree, std::shared_ptr<const pugi::xml_document> reply);

// Empties `tree` and fills it from a fresh GetChartOfAccounts call made for `window`. A refusal or
// a failure is shown with the failure display and leaves the root with what was built before it.
// Returns true when every account was read.
bool LoadAccountTree(AppContext& context, QWidget* window, AccountTreeView& tree);

// A fresh code-to-name lookup from a fresh call. A refusal or a failure is shown with the failure
// display; the entries made before a failure stay.
app::AccountNameLookup LoadAccountNameLookup(AppContext& context, QWidget* window, Client client = Client::PerCall);

}  // namespace ui
