#pragma once

#include <optional>

#include <QString>
#include <QTreeWidgetItem>

#include "app/AccountList.hpp"
#include "ui/common/AppContext.hpp"

class QTreeWidget;

namespace ui {

inline const QString kChartRootCaption = QStringLiteral("Chart of Accounts");

// What the chart of accounts window keeps on each account node besides its caption.
struct AccountNodeRecord {
    QString acctype;
    QString description;
    QString id;
};

enum class NodeRecords { Keep, Drop };

// A node of a tree built with records kept: the account's record (none on the root), and the
// folder picture that follows the node's expansion (open when expanded, closed otherwise).
class AccountNode : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    AccountNode(const QString& caption, std::optional<AccountNodeRecord> record);
    QVariant data(int column, int role) const override;
    const std::optional<AccountNodeRecord>& Record() const { return record_; }

private:
    std::optional<AccountNodeRecord> record_;
};

// The record of `item` when it is an account node of a tree built with records kept.
const AccountNodeRecord* NodeRecord(const QTreeWidgetItem* item);

// Empties `tree` and fills it from a chart reply that passed its success test: the root
// "Chart of Accounts", then one node per account under the node at its parent position. Throws
// at the first broken account; the root then holds the nodes made before it and stays collapsed.
// On success the root is expanded by one level. Returns the root.
QTreeWidgetItem* FillAccountTree(QTreeWidget& tree, pugi::xml_node reply, NodeRecords records);

// Empties `tree` and fills it from a fresh GetChartOfAccounts call made for `window`. A refusal or
// a failure is shown with the failure display and leaves the root with what was built before it.
// Returns true when every account was read.
bool LoadAccountTree(AppContext& context, QWidget* window, QTreeWidget& tree, NodeRecords records);

// A fresh code-to-name lookup from a fresh call. A refusal or a failure is shown with the failure
// display; the entries made before a failure stay.
app::AccountNameLookup LoadAccountNameLookup(AppContext& context, QWidget* window, Client client = Client::PerCall);

}  // namespace ui
