#pragma once

#include <functional>
#include <string>

#include <QStringList>
#include <QTreeWidget>

namespace test_support {

// Every node of `tree` in display order, indented two blanks per level.
inline QStringList Shape(const QTreeWidget& tree) {
    QStringList lines;
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* node, int depth) {
        lines << QString(depth * 2, u' ') + node->text(0);
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return lines;
}

// The captions of the expanded nodes, in display order.
inline QStringList ExpandedNodes(const QTreeWidget& tree) {
    QStringList captions;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
        if ((*it)->isExpanded()) captions << (*it)->text(0);
    }
    return captions;
}

inline QTreeWidgetItem* Node(const QTreeWidget& tree, const QString& caption) {
    const auto found = tree.findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// A chart reply account, fields in the order the service writes them.
inline std::string ChartAccount(int id, int parent, const std::string& code, const std::string& name,
                                const std::string& type = "Asset", const std::string& description = "") {
    return "<Account><id>" + std::to_string(id) + "</id><pcode>" + std::to_string(parent) + "</pcode><acccode>" +
           code + "</acccode><accname>" + name + "</accname><acctype>" + type + "</acctype><description>" +
           description + "</description></Account>";
}

}  // namespace test_support
