#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractItemModel>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include "app/AccountList.hpp"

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

// The chart as one column of nodes: the root "Chart of Accounts" on the top level, the accounts of
// a chart reply below it. A node is its position in reply order (0 the root, k the k-th account);
// its texts stay in the reply document, which the model keeps, and captions are made only when a
// view asks for them, so a fill copies no text and allocates per chart, not per account.
class AccountTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit AccountTreeModel(NodeRecords records, QObject* parent = nullptr);

    // The view whose expansion the folders show; without one every folder is drawn closed.
    void ShowFoldersOf(const QTreeView* view) { folders_ = view; }

    // The root alone.
    void Clear();
    // The root and the accounts of a chart reply that passed its success test, under the nodes at
    // their parent positions. Throws at the first broken account; the model then holds the
    // accounts before it.
    void Fill(std::shared_ptr<const pugi::xml_document> reply);

    QModelIndex Root() const;
    // The account's type, description and id; nothing on the root and in a model without records.
    std::optional<AccountNodeRecord> Record(const QModelIndex& index) const;
    // The first node, in display order, of an account whose id reads as `id`; an invalid index
    // when there is none or the model keeps no records.
    QModelIndex FindId(long long id) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    using Position = std::uint32_t;

    struct Node {
        Position parent = 0;
        Position row = 0;         // among its parent's children
        Position firstChild = 0;  // into children_
        Position childCount = 0;
        app::AccountRecord account{"", "", "", "", "", ""};  // the root's texts are empty
    };

    void StartOver();  // the root alone, no reply
    // Lays out the children of every node read so far; run once the reading ends, however it ends.
    void LinkChildren();
    Position PositionOf(const QModelIndex& index) const { return static_cast<Position>(index.internalId()); }

    NodeRecords records_;
    QPointer<const QTreeView> folders_;
    std::shared_ptr<const pugi::xml_document> reply_;  // holds the nodes' texts
    std::vector<Node> nodes_;                          // by position
    std::vector<Position> children_;                   // each node's children together, in reply order
};

}  // namespace ui
