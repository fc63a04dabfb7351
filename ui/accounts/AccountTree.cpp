#include "ui/accounts/AccountTree.hpp"

#include <vector>

#include <QTreeWidget>

#include "app/General.hpp"
#include "ui/common/Artwork.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

QTreeWidgetItem* MakeNode(const QString& caption, NodeRecords records, std::optional<AccountNodeRecord> record) {
    if (records == NodeRecords::Keep) return new AccountNode(caption, std::move(record));
    return new QTreeWidgetItem(QStringList{caption});
}

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

AccountNode::AccountNode(const QString& caption, std::optional<AccountNodeRecord> record)
    : QTreeWidgetItem(QStringList{caption}, kType), record_(std::move(record)) {}

QVariant AccountNode::data(int column, int role) const {
    if (role == Qt::DecorationRole && column == 0) return artwork::AccountNodeIcon(isExpanded());
    return QTreeWidgetItem::data(column, role);
}

const AccountNodeRecord* NodeRecord(const QTreeWidgetItem* item) {
    if (!item || item->type() != AccountNode::kType) return nullptr;
    const auto& record = static_cast<const AccountNode*>(item)->Record();
    return record ? &*record : nullptr;
}

QTreeWidgetItem* FillAccountTree(QTreeWidget& tree, pugi::xml_node reply, NodeRecords records) {
    tree.clear();
    QTreeWidgetItem* root = MakeNode(kChartRootCaption, records, std::nullopt);
    std::vector<QTreeWidgetItem*> positions{root};
    // Built apart from the view and handed to it once: the view then takes one insertion instead
    // of one per account.
    try {
        app::ReadAccountTree(reply, [&](std::size_t parent, const app::AccountRecord& account) {
            std::optional<AccountNodeRecord> record;
            if (records == NodeRecords::Keep) {
                record = AccountNodeRecord{Text(account.acctype), Text(account.description), Text(account.id)};
            }
            QTreeWidgetItem* node = MakeNode(Text(app::AccountCaption(account.acccode, account.accname)), records,
                                             std::move(record));
            positions[parent]->addChild(node);
            positions.push_back(node);
        });
    } catch (...) {
        tree.addTopLevelItem(root);
        throw;
    }
    tree.addTopLevelItem(root);
    root->setExpanded(true);
    return root;
}

bool LoadAccountTree(AppContext& context, QWidget* window, QTreeWidget& tree, NodeRecords records) {
    tree.clear();
    QTreeWidgetItem* root = MakeNode(kChartRootCaption, records, std::nullopt);
    tree.addTopLevelItem(root);
    bool complete = false;
    Guarded(context, window, [&] {
        const auto reply = context.service.Call(window, Client::PerCall, "GetChartOfAccounts",
                                                app::BuildChartOfAccountsRequest(context.data));
        const auto verdict = wire::ApplyTestB(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context.dialogs.ShowFailure(window, Text(verdict.error));
            root->setExpanded(true);
            return;
        }
        FillAccountTree(tree, reply.document_element(), records);
        complete = true;
    });
    return complete;
}

app::AccountNameLookup LoadAccountNameLookup(AppContext& context, QWidget* window, Client client) {
    app::AccountNameLookup lookup;
    Guarded(context, window, [&] {
        const auto reply = context.service.Call(window, client, "GetChartOfAccounts",
                                                app::BuildChartOfAccountsRequest(context.data));
        const auto verdict = wire::ApplyTestB(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context.dialogs.ShowFailure(window, Text(verdict.error));
            return;
        }
        app::FillAccountNameLookup(reply.document_element(), lookup);
    });
    return lookup;
}

}  // namespace ui
