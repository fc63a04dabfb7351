#pragma once

#include "app/AccountList.hpp"
#include "ui/common/AppContext.hpp"
#include "ui/reports/ReportDialog.hpp"

class QLineEdit;
class QToolButton;

namespace ui {

// Asks for the ledger's account and period. The account code resolves to its name on leaving the
// box; a code the chart does not know, F2 or "..." open the account picker. The name box may be
// edited: its text is what the report's heading shows.
class TForm22 : public ReportDialog {
    Q_OBJECT
public:
    TForm22(AppContext& context, QWidget* owner);

    const QString& AccountCode() const { return AccountCode_; }
    QString AccountName() const;
    const app::AccountNameLookup& Lookup() const { return lookup_; }

public slots:
    void BitBtn1Click() override;
    void acccodeExit();
    void PickAccount();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppContext& context_;
    app::AccountNameLookup lookup_;
    QString AccountCode_;
    QLineEdit* acccode;
    QLineEdit* accname;
    QToolButton* SpeedButton1;
};

}  // namespace ui
