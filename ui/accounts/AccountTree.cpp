/*
 * Joins the chart tree widgets to the GetChartOfAccounts service call. Each view creates and owns
 * its own model. NodeRecord reads a node's record from whichever chart model the index belongs to.
 * The two loaders send the same request and test the reply with ApplyTestB. On a refusal they show
 * the reply's error; otherwise they fill either the tree or a code-to-name lookup. Both loaders do
 * their work inside Guarded.
 */
#include "ui/accounts/AccountTree.hpp"

#include "app/General.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

AccountTreeView::AccountTreeView(NodeRecords records, QWidget* parent)
    : QTreeView(parent), chart_(new AccountTreeModel(records, this)) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // In Keep mode the model reads this view's expansion state to draw open or closed folders.
    if (records == NodeRecords::Keep) chart_->ShowFoldersOf(this);
    setModel(chart_);
}

std::optional<AccountNodeRecord> NodeRecord(const QModelIndex& index) {
    const auto* chart = qobject_cast<const AccountTreeModel*>(index.model());
    // An invalid index or an index from another kind of model has no AccountTreeModel behind it,
    // so it yields nothing.
    return chart ? chart->Record(index) : std::nullopt;
}

QModelIndex FillAccountTree(AccountTreeView& tree, std::shared_ptr<const pugi::xml_document> reply) {
    tree.Chart().Fill(std::move(reply));
    const QModelIndex root = tree.Root();
    tree.expand(root);
    return root;
}

bool LoadAccountTree(AppContext& context, QWidget* window, AccountTreeView& tree) {
    tree.Chart().Clear();
    bool complete = false;
    Guarded(context, window, [&] {
        // The reply is shared, not local, because the model keeps the document for as long as it
        // shows the nodes.
        auto reply = std::make_shared<const pugi::xml_document>(context.service.Call(
            window, Client::PerCall, "GetChartOfAccounts", app::BuildChartOfAccountsRequest(context.data)));
        const auto verdict = wire::ApplyTestB(reply->document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context.dialogs.ShowFailure(window, Text(verdict.error));
            // The tree was emptied above, so on a refusal the view shows only the expanded root.
            tree.expand(tree.Root());
            return;
        }
        FillAccountTree(tree, std::move(reply));
        // This is reached only when FillAccountTree returned; if it threw, the result stays false.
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
        // The lookup is filled straight from the local reply, because nothing keeps the document
        // afterwards.
        app::FillAccountNameLookup(reply.document_element(), lookup);
    });
    return lookup;
}

}  // namespace ui
