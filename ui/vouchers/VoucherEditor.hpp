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
#include "ui/common/SaveKey.hpp"
#include "ui/vouchers/DatePicker.hpp"
#include "ui/vouchers/VoucherGrid.hpp"

class QGridLayout;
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
    // The number the service gave the voucher saved last ("DV-56"); empty before a save.
    const QString& SavedVoucherNo() const { return savedVoucherNo_; }
    // "Cash payment DV-56 saved.", or empty before a save.
    QString SavedMessage() const;
    // True when the date, the description or a line differs from what the window was opened or
    // loaded with, an open cell edit included.
    bool HasUnsavedInput() const;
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
    // The close box and Exit: ask first when typed data would be lost (Esc never closes).
    void reject() override;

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
    void BuildVoucherNumber(QGridLayout* grid, QWidget* panel);
    void ShowVoucherNumber();
    // What the window holds, to tell whether anything was typed since the last load.
    struct Content {
        QDate date;
        QString description;
        std::vector<app::VoucherLine> lines;
        bool operator==(const Content&) const = default;
    };
    Content CurrentContent() const;
    // The service refused a change because someone else changed the voucher since it was loaded.
    void OfferReload();
    AppContext& context_;
    const app::VoucherKind& kind_;
    QString Mode_ = QStringLiteral("new");
    QString VoucherNo_;
    QString savedVoucherNo_;
    std::string revision_;  // of the loaded voucher, as the fetch reply gave it
    Content clean_;         // the content when the window opened or a voucher was loaded
    SaveKey saveKey_;
    app::AccountNameLookup lookup_;
    app::VoucherTotals totals_;
    bool saving_ = false;  // a save waits for its reply: a second one is refused
    // The last load did not read all the voucher's lines: saving would replace the stored voucher
    // with only those shown, so it is refused until the voucher is loaded again.
    bool loadIncomplete_ = false;

    DatePicker* DateTimePicker1 = nullptr;
    QLineEdit* description_txt = nullptr;
    QLineEdit* voucherno_txt = nullptr;
    QWidget* vouchernoLabel = nullptr;
    VoucherGrid* AdvStringGrid1 = nullptr;
    QLineEdit* total = nullptr;
    QLineEdit* totaldebit = nullptr;
    QLineEdit* totalcredit = nullptr;
    QPushButton* savebtn = nullptr;
    QPushButton* cancelbtn = nullptr;
};

}  // namespace ui
