#pragma once

#include <QStyledItemDelegate>

class QLabel;
class QListWidget;

namespace ui {

// Draws each entry of a list as its caption with a smaller grey note below it (a role's
// description, a backup's date), wrapped to the list's width, and, when the entry carries a check
// state, its check box at the entry's right side, which a click or the space bar toggles.
class TwoLineItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The item data role of the second line.
    static constexpr int kSecondLineRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the check box of an entry drawn in `entry` lies.
    static QRect CheckRect(const QStyleOptionViewItem& option, const QRect& entry);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// A read-only single-selection list whose entries the delegate above draws.
QListWidget* MakeTwoLineList(QWidget* parent, const char* name);
// The caption bar above such a list ("Roles").
QLabel* MakeListHeader(QWidget* parent, const char* name, const QString& caption);

}  // namespace ui
