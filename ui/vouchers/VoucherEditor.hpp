#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "app/AccountList.hpp"
#include "app/VoucherKind.hpp"
#include "app/VoucherRequests.hpp"
#include "app/VoucherRules.hpp"
#include "ui/common/AppContext.hpp"
#include "ui/vouchers/VoucherGrid.hpp"

class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QToolBar;
class QVBoxLayout;

namespace ui {

// The window of one voucher kind: a new voucher is typed and created, or a voucher chosen in the
// voucher search is loaded, changed and saved over it. The debit, credit and journal voucher
// windows are this editor with their kind.
class VoucherEditor : public QDialog {
    Q_OBJECT
public:
    VoucherEditor(AppContext& context, QWidget* owner, const app::VoucherKind& kind);
    ~VoucherEditor() override;

    const app::VoucherKind& Kind() const { return kind_; }
    // "new" until a voucher has been loaded, then "edit": it chooses the create or modify operation.
    const QString& Mode() const { return Mode_; }
    // The loaded voucher's number; empty before a load.
    const QString& VoucherNo() const { return VoucherNo_; }
    VoucherGrid* Grid() const { return AdvStringGrid1; }
    const app::AccountNameLookup& Lookup() const { return lookup_; }

    // Column 1 of `line` has been edited: its name from the lookup, or the account picker.
    void ResolveAccountCode(int line);
    // Recomputes the total box (both totals in a journal voucher). A text that is not an amount
    // goes to the top-level error display, the boxes keep their texts, and false comes back.
    bool RecalcTotals();
    bool CanAddLine(int line) const;
    // Leaving the grid: lines other than line 1 without account code and amount go.
    void RemoveBlankLines();

    std::string BuildFetchRequest(const QString& voucherNo) const;
    std::string BuildCreateRequest() const;
    std::string BuildModifyRequest() const;

    // Loads a voucher chosen in the voucher search (its number, date and description texts).
    void LoadVoucher(const QString& voucherNo, const QString& date, const QString& description);

public slots:
    void SaveVoucher();
    void CancelVoucher();
    void ToolButton1Click();  // the voucher search hand-over
    void ToolButton8Click();  // exit

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildToolBar(QVBoxLayout* layout);
    void BuildHeading(QVBoxLayout* layout);
    void BuildHeader(QVBoxLayout* layout);
    void BuildTotals(QVBoxLayout* layout);
    void BuildButtons(QVBoxLayout* layout);
    void FormCreate();
    void AdvStringGrid1EditCellDone(int line, int column);
    bool FetchLines(const QString& voucherNo);
    void Refuse(const QString& text);
    app::VoucherHeader Header() const;

    AppContext& context_;
    const app::VoucherKind& kind_;
    QString Mode_ = QStringLiteral("new");
    QString VoucherNo_;
    app::AccountNameLookup lookup_;
    app::VoucherTotals totals_;
    bool saving_ = false;  // a save waits for its reply: a second one is refused
    // The last load did not read all the voucher's lines: saving would replace the stored voucher
    // with only those shown, so it is refused until the voucher is loaded again.
    bool loadIncomplete_ = false;

    QDateTimeEdit* DateTimePicker1 = nullptr;
    QLineEdit* description_txt = nullptr;
    VoucherGrid* AdvStringGrid1 = nullptr;
    QLineEdit* total = nullptr;
    QLineEdit* totaldebit = nullptr;
    QLineEdit* totalcredit = nullptr;
    QPushButton* savebtn = nullptr;
    QPushButton* cancelbtn = nullptr;
};

}  // namespace ui
