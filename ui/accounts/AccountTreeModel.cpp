/*
 * Stores the chart as a flat vector of nodes in reply order and serves it through Qt's item-model
 * interface. Fill appends one node per account through the ReadAccountTree callback, recording
 * only the parent position. LinkChildren then lays each node's children side by side in children_.
 * index, parent and rowCount answer from these slices. Each QModelIndex carries its node position
 * as internalId, and 0 is the root. Captions are built in data() on each request, and records and
 * FindId work only in Keep mode.
 */
#include "ui/accounts/AccountTreeModel.hpp"

#include <string>

#include "ui/common/Artwork.hpp"

namespace ui {
namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

}  // namespace

AccountTreeModel::AccountTreeModel(NodeRecords records, QObject* parent)
    : QAbstractItemModel(parent), records_(records) {}

void AccountTreeModel::StartOver() {
    reply_.reset();
    nodes_.clear();
    children_.clear();
    // From here on nodes_ is never empty, so Root is valid. A model that has never been cleared or
    // filled has no rows at all.
    nodes_.emplace_back();  // the root
}

void AccountTreeModel::Clear() {
    beginResetModel();
    StartOver();
    endResetModel();
}

void AccountTreeModel::Fill(std::shared_ptr<const pugi::xml_document> reply) {
    beginResetModel();
    StartOver();
    reply_ = std::move(reply);
    // However the reading ends, the views are handed what was read, in one reset.
    try {
        app::ReadAccountTree(reply_->document_element(), [&](std::size_t parent, const app::AccountRecord& account) {
            Node& node = nodes_.emplace_back();
            node.parent = static_cast<Position>(parent);
            node.account = account;
        });
    } catch (...) {
        LinkChildren();
        endResetModel();
        throw;
    }
    LinkChildren();
    endResetModel();
}

void AccountTreeModel::LinkChildren() {
    // Every parent comes before its children, so counting, then placing in reply order keeps each
    // node's children in the order the reply lists them.
    for (std::size_t i = 1; i < nodes_.size(); ++i) ++nodes_[nodes_[i].parent].childCount;
    Position next = 0;
    for (Node& node : nodes_) {
        node.firstChild = next;
        next += node.childCount;
        // Resetting the count lets the third pass use it as a fill cursor, and the count ends
        // equal to the true number again.
        node.childCount = 0;
    }
    children_.resize(next);
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        Node& parent = nodes_[nodes_[i].parent];
        nodes_[i].row = parent.childCount;
        children_[parent.firstChild + parent.childCount++] = static_cast<Position>(i);
    }
}

// The root's internalId is 0, which every other method reads as the root position.
QModelIndex AccountTreeModel::Root() const { return nodes_.empty() ? QModelIndex() : createIndex(0, 0, quintptr(0)); }

std::optional<AccountNodeRecord> AccountTreeModel::Record(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || records_ != NodeRecords::Keep) return std::nullopt;
    const Position position = PositionOf(index);
    // The root has no account, so it has no record.
    if (position == 0) return std::nullopt;
    const Node& node = nodes_[position];
    return AccountNodeRecord{Text(node.account.acctype), Text(node.account.description), Text(node.account.id)};
}

QModelIndex AccountTreeModel::FindId(long long id) const {
    if (nodes_.empty() || records_ != NodeRecords::Keep) return {};
    // In display order, as a walk down the tree meets them.
    std::vector<Position> pending{0};
    while (!pending.empty()) {
        const Position position = pending.back();
        pending.pop_back();
        const Node& node = nodes_[position];
        // An id text that does not read as a number reads as 0 here.
        if (position != 0 && Text(node.account.id).toLongLong() == id) return createIndex(int(node.row), 0, quintptr(position));
        // Children are pushed in reverse so the first child pops first, which gives a pre-order
        // walk.
        for (Position i = node.childCount; i > 0; --i) pending.push_back(children_[node.firstChild + i - 1]);
    }
    return {};
}

QModelIndex AccountTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) return {};
    // The invisible top level holds exactly one row, the root at row 0.
    if (!parent.isValid()) return row == 0 ? Root() : QModelIndex();
    if (parent.column() != 0) return {};
    const Node& node = nodes_[PositionOf(parent)];
    if (static_cast<Position>(row) >= node.childCount) return {};
    // The new index carries the child's position, not the row, as its internalId.
    return createIndex(row, 0, quintptr(children_[node.firstChild + Position(row)]));
}

QModelIndex AccountTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const Position position = PositionOf(child);
    if (position == 0) return {};
    const Position parent = nodes_[position].parent;
    // The parent's row comes from its own node; the root's row stays 0.
    return createIndex(int(nodes_[parent].row), 0, quintptr(parent));
}

int AccountTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return nodes_.empty() ? 0 : 1;
    if (parent.column() != 0) return 0;
    return int(nodes_[PositionOf(parent)].childCount);
}

int AccountTreeModel::columnCount(const QModelIndex&) const { return 1; }

// Answering through rowCount means leaves show no expander; the picker also uses this to close on
// a leaf.
bool AccountTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant AccountTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Position position = PositionOf(index);
    if (role == Qt::DisplayRole) {
        if (position == 0) return kChartRootCaption;
        const Node& node = nodes_[position];
        std::string caption;
        app::AccountCaption(caption, node.account.acccode, node.account.accname);
        return QString::fromStdString(caption);
    }
    if (role == Qt::DecorationRole && records_ == NodeRecords::Keep) {
        // folders_ is a QPointer, so once the view is destroyed every folder is drawn closed.
        return artwork::AccountNodeIcon(folders_ && folders_->isExpanded(index));
    }
    return {};
}

Qt::ItemFlags AccountTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // No ItemIsEditable flag is set, so the model refuses in-place edits whatever the view allows.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

}  // namespace ui
