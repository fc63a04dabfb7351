#pragma once

#include <optional>

#include <QDialog>

#include "ui/common/AppContext.hpp"

class QStatusBar;

namespace ui {

class AccountTreeView;

// The account picker: the chart as a tree, from which the user chooses one account for a code box.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    TForm5(AppContext& context, QWidget* owner);

    AccountTreeView* Tree() const { return TreeView1; }
    // The account chosen, read when the window has closed: nothing unless the user chose an
    // account while a node was current.
    std::optional<AccountChoice> Result() const;

public slots:
    // Double click, or Enter released in the tree: takes the current node; a node without
    // sub-accounts also closes the window.
    void TreeView1DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppContext& context_;
    AccountTreeView* TreeView1;
    QStatusBar* StatusBar1;
    QString chosenCaption_, chosenCode_, chosenName_;
    bool chosen_ = false;
};

}  // namespace ui
