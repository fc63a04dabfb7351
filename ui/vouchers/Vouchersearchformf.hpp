#pragma once

#include <optional>

#include <QDialog>
#include <QHash>
#include <pugixml.hpp>

#include "app/AccountList.hpp"
#include "app/VoucherRequests.hpp"
#include "ui/common/AppContext.hpp"
#include "ui/vouchers/DatePicker.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace ui {

// The voucher search: finds vouchers of one kind by number, account, dates and amount. It loads
// nothing itself: whatever way it closes, the result row selected at that moment is the voucher
// its opener loads.
class TForm17 : public QDialog {
    Q_OBJECT
public:
    TForm17(AppContext& context, QWidget* owner);
    ~TForm17() override;

    // "1" debit, "2" credit, "3" journal vouchers; set by the opener before the window shows.
    void SetSearchKind(const QString& kind) { SearchKind_ = kind; }
    const QString& SearchKind() const { return SearchKind_; }
    app::VoucherSearchCriteria Criteria() const;
    // The selected result row, if any.
    std::optional<app::VoucherSearchResult> SelectedResult() const;
    QTreeWidget* Results() const { return ListView1; }
    const app::AccountNameLookup& Lookup() const { return lookup_; }

public slots:
    void BitBtn1Click();  // search
    void BitBtn2Click();  // exit
    void SpeedButton2Click();
    void ListView1DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildCriteria(QWidget* panel);
    void FormCreate();
    void acccodefindExit();
    void FocusChanged(QWidget* old, QWidget* now);
    void CloseWhenSelected();
    void ShowLeftOut(const pugi::xml_node& root);

    AppContext& context_;
    QString SearchKind_;
    app::AccountNameLookup lookup_;
    QHash<const QWidget*, QString> statusTexts_;  // shown when the control takes the focus

    QLineEdit* vouchernofind = nullptr;
    QLineEdit* acccodefind = nullptr;
    QLineEdit* accnamefind = nullptr;
    DatePicker* datefromfind = nullptr;
    DatePicker* datetofind = nullptr;
    QComboBox* amountfindcombo = nullptr;
    QLineEdit* amountfind = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* leftOut_ = nullptr;  // how many matches the service left out, after a broad search
};

}  // namespace ui
