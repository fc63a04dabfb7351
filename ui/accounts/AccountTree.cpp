#include "ui/accounts/AccountTree.hpp"

#include <vector>

#include <QTreeWidget>

#include "app/General.hpp"
#include "ui/common/Artwork.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

AccountNode::AccountNode(NodeRecords records) : QTreeWidgetItem(kType), records_(records) {}

AccountNode::AccountNode(std::shared_ptr<const pugi::xml_document> reply, const app::AccountRecord& account,
                         NodeRecords records)
    : QTreeWidgetItem(kType), reply_(std::move(reply)), account_(account), records_(records) {}

QVariant AccountNode::data(int column, int role) const {
    if (column != 0) return QTreeWidgetItem::data(column, role);
    if (role == Qt::DisplayRole) {
        if (!reply_) return kChartRootCaption;
        std::string caption;
        app::AccountCaption(caption, account_.acccode, account_.accname);
        return Text(caption);
    }
    if (role == Qt::DecorationRole && records_ == NodeRecords::Keep) return artwork::AccountNodeIcon(isExpanded());
    return QTreeWidgetItem::data(column, role);
}

std::optional<AccountNodeRecord> AccountNode::Record() const {
    if (!reply_ || records_ != NodeRecords::Keep) return std::nullopt;
    return AccountNodeRecord{Text(account_.acctype), Text(account_.description), Text(account_.id)};
}

std::optional<AccountNodeRecord> NodeRecord(const QTreeWidgetItem* item) {
    if (!item || item->type() != AccountNode::kType) return std::nullopt;
    return static_cast<const AccountNode*>(item)->Record();
}

QTreeWidgetItem* FillAccountTree(QTreeWidget& tree, std::shared_ptr<const pugi::xml_document> reply,
                                 NodeRecords records) {
    tree.clear();
    auto* root = new AccountNode(records);
    std::vector<QTreeWidgetItem*> positions{root};
    // Built apart from the view and handed to it once: the view then takes one insertion instead
    // of one per account.
    try {
        app::ReadAccountTree(reply->document_element(), [&](std::size_t parent, const app::AccountRecord& account) {
            auto* node = new AccountNode(reply, account, records);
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
    QTreeWidgetItem* root = new AccountNode(records);
    tree.addTopLevelItem(root);
    bool complete = false;
    Guarded(context, window, [&] {
        auto reply = std::make_shared<const pugi::xml_document>(context.service.Call(
            window, Client::PerCall, "GetChartOfAccounts", app::BuildChartOfAccountsRequest(context.data)));
        const auto verdict = wire::ApplyTestB(reply->document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context.dialogs.ShowFailure(window, Text(verdict.error));
            root->setExpanded(true);
            return;
        }
        FillAccountTree(tree, std::move(reply), records);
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
