#pragma once

#include <functional>
#include <string>

#include <QAbstractItemModel>
#include <QStringList>
#include <QTreeView>

namespace test_support {

// Calls `visit(index, depth)` for every node of `model`, collapsed or not, in display order.
inline void ForEachNode(const QAbstractItemModel& model, const std::function<void(const QModelIndex&, int)>& visit) {
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex node = model.index(row, 0, parent);
            visit(node, depth);
            walk(node, depth + 1);
        }
    };
    walk(QModelIndex(), 0);
}

// Every node of `model` in display order, indented two blanks per level.
inline QStringList Shape(const QAbstractItemModel& model) {
    QStringList lines;
    ForEachNode(model, [&](const QModelIndex& node, int depth) {
        lines << QString(depth * 2, u' ') + node.data().toString();
    });
    return lines;
}

inline QStringList Shape(const QTreeView& tree) { return Shape(*tree.model()); }

// The captions of the expanded nodes, in display order.
inline QStringList ExpandedNodes(const QTreeView& tree) {
    QStringList captions;
    ForEachNode(*tree.model(), [&](const QModelIndex& node, int) {
        if (tree.isExpanded(node)) captions << node.data().toString();
    });
    return captions;
}

// The first node, in display order, whose caption is `caption`; an invalid index when none is.
inline QModelIndex Node(const QTreeView& tree, const QString& caption) {
    QModelIndex found;
    ForEachNode(*tree.model(), [&](const QModelIndex& node, int) {
        if (!found.isValid() && node.data().toString() == caption) found = node;
    });
    return found;
}

// A chart reply account, fields in the order the service writes them.
inline std::string ChartAccount(int id, int parent, const std::string& code, const std::string& name,
                                const std::string& type = "Asset", const std::string& description = "") {
    return "<Account><id>" + std::to_string(id) + "</id><pcode>" + std::to_string(parent) + "</pcode><acccode>" +
           code + "</acccode><accname>" + name + "</accname><acctype>" + type + "</acctype><description>" +
           description + "</description></Account>";
}

}  // namespace test_support
