#pragma once

#include <memory>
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

// Keep: the chart window's tree, whose account nodes carry their record and whose nodes show a
// folder that follows their expansion. Drop: the picker's, captions only.
enum class NodeRecords { Keep, Drop };

// A node of the account tree: the chart root, or one account of a chart reply. An account node
// reads its texts from the reply document, which it keeps alive, so building a tree copies no text.
class AccountNode : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    explicit AccountNode(NodeRecords records);  // the root, "Chart of Accounts"
    AccountNode(std::shared_ptr<const pugi::xml_document> reply, const app::AccountRecord& account,
                NodeRecords records);

    QVariant data(int column, int role) const override;
    // The account's type, description and id; nothing on the root and in a tree built without
    // records.
    std::optional<AccountNodeRecord> Record() const;

private:
    std::shared_ptr<const pugi::xml_document> reply_;  // holds the texts below
    app::AccountRecord account_;
    NodeRecords records_;
};

// The record of `item` when it is an account node of a tree built with records kept.
std::optional<AccountNodeRecord> NodeRecord(const QTreeWidgetItem* item);

// Empties `tree` and fills it from a chart reply that passed its success test: the root
// "Chart of Accounts", then one node per account under the node at its parent position. Throws
// at the first broken account; the root then holds the nodes made before it and stays collapsed.
// On success the root is expanded by one level. Returns the root.
QTreeWidgetItem* FillAccountTree(QTreeWidget& tree, std::shared_ptr<const pugi::xml_document> reply,
                                 NodeRecords records);

// Empties `tree` and fills it from a fresh GetChartOfAccounts call made for `window`. A refusal or
// a failure is shown with the failure display and leaves the root with what was built before it.
// Returns true when every account was read.
bool LoadAccountTree(AppContext& context, QWidget* window, QTreeWidget& tree, NodeRecords records);

// A fresh code-to-name lookup from a fresh call. A refusal or a failure is shown with the failure
// display; the entries made before a failure stay.
app::AccountNameLookup LoadAccountNameLookup(AppContext& context, QWidget* window, Client client = Client::PerCall);

}  // namespace ui
