#include "ui/vouchers/VoucherEditor.hpp"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "ui/accounts/AccountTree.hpp"
#include "ui/vouchers/Vouchersearchformf.hpp"
#include "ui/vouchers/WireDates.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

VoucherEditor::VoucherEditor(AppContext& context, QWidget* owner, const app::VoucherKind& kind)
    : QDialog(owner), context_(context), kind_(kind) {
    setObjectName(FromUtf8(kind.window));
    setWindowTitle(FromUtf8(kind.caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildToolBar(layout);
    BuildHeading(layout);
    BuildHeader(layout);
    AdvStringGrid1 = new VoucherGrid(kind, this);
    layout->addWidget(AdvStringGrid1, 1);
    BuildTotals(layout);
    BuildButtons(layout);
    setTabOrder(DateTimePicker1, description_txt);
    setTabOrder(description_txt, AdvStringGrid1);
    setTabOrder(AdvStringGrid1, savebtn);
    setTabOrder(savebtn, cancelbtn);
    resize(750, 416);

    AdvStringGrid1->canAddRow = [this](int line) { return CanAddLine(line); };
    AdvStringGrid1->ellipsisClick = [this] {
        const auto choice = PickAccount(context_, this);
        return choice ? choice->code : QString();
    };
    connect(AdvStringGrid1, &VoucherGrid::EditCellDone, this, &VoucherEditor::AdvStringGrid1EditCellDone);
    connect(AdvStringGrid1, &VoucherGrid::Exit, this, &VoucherEditor::RemoveBlankLines);
    FormCreate();
}

// The grid's signals stop here: focus moves while the window's widgets are torn down must not
// reach an editor that is already gone.
VoucherEditor::~VoucherEditor() { AdvStringGrid1->disconnect(this); }

void VoucherEditor::FormCreate() {
    DateTimePicker1->setDateTime(QDateTime::currentDateTime());
    Mode_ = QStringLiteral("new");
    lookup_ = LoadAccountNameLookup(context_, this);
    DateTimePicker1->setFocus();
}

void VoucherEditor::AdvStringGrid1EditCellDone(int line, int column) {
    if (column == VoucherGrid::CodeColumn) ResolveAccountCode(line);
    if (column == VoucherGrid::AmountColumn || column == VoucherGrid::CreditColumn) RecalcTotals();
}

void VoucherEditor::ResolveAccountCode(int line) {
    const auto nameOf = [this](const QString& code) {
        const auto found = lookup_.find(code.toStdString());
        return found == lookup_.end() ? QString() : FromUtf8(found->second);
    };
    const QString code = AdvStringGrid1->Cell(line, VoucherGrid::CodeColumn);
    if (code.isEmpty()) {
        AdvStringGrid1->SetCell(line, VoucherGrid::NameColumn, QString());
        return;
    }
    if (const QString name = nameOf(code); !name.isEmpty()) {
        AdvStringGrid1->SetCell(line, VoucherGrid::NameColumn, name);
        return;
    }
    const auto choice = PickAccount(context_, this);
    const QString chosen = choice ? choice->code : QString();
    AdvStringGrid1->SetCell(line, VoucherGrid::CodeColumn, chosen);
    AdvStringGrid1->SetCell(line, VoucherGrid::NameColumn, chosen.isEmpty() ? QString() : nameOf(chosen));
}

bool VoucherEditor::RecalcTotals() {
    try {
        totals_ = app::SumAmounts(AdvStringGrid1->Lines());
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
        return false;
    }
    if (kind_.journal) {
        totaldebit->setText(FromUtf8(totals_.debit.ToGeneral()));
        totalcredit->setText(FromUtf8(totals_.credit.ToGeneral()));
    } else {
        total->setText(FromUtf8(totals_.debit.ToGeneral()));
    }
    return true;
}

bool VoucherEditor::CanAddLine(int line) const { return app::CanAddLine(AdvStringGrid1->Line(line)); }

void VoucherEditor::RemoveBlankLines() {
    for (const std::size_t index : app::BlankLinesToRemove(AdvStringGrid1->Lines())) {
        AdvStringGrid1->RemoveLine(static_cast<int>(index) + 1);
    }
}

app::VoucherHeader VoucherEditor::Header() const {
    return {WireDate(DateTimePicker1->date()), description_txt->text().toStdString()};
}

std::string VoucherEditor::BuildFetchRequest(const QString& voucherNo) const {
    return app::BuildFetchRequest(context_.data, kind_, voucherNo.toStdString());
}

std::string VoucherEditor::BuildCreateRequest() const {
    return app::BuildCreateRequest(context_.data, kind_, Header(), AdvStringGrid1->Lines());
}

std::string VoucherEditor::BuildModifyRequest() const {
    return app::BuildModifyRequest(context_.data, kind_, Header(), VoucherNo_.toStdString(), AdvStringGrid1->Lines());
}

void VoucherEditor::Refuse(const QString& text) {
    context_.dialogs.ShowMessage(this, text, QStringLiteral("Information"), MessageIcon::Warning);
    AdvStringGrid1->setFocus();
}

void VoucherEditor::SaveVoucher() {
    if (saving_) return;
    AdvStringGrid1->FinishEditing();
    if (loadIncomplete_ && Mode_ == QLatin1String("edit")) {
        return Refuse(QStringLiteral("Voucher %1 was not loaded completely, so saving could lose some of its lines. "
                                     "Load it again through the search before saving.")
                          .arg(VoucherNo_));
    }
    if (kind_.journal && !RecalcTotals()) return;
    if (app::IsEmptyVoucher(AdvStringGrid1->Lines())) return Refuse(QStringLiteral("Can not save empty voucher"));
    if (kind_.journal && totals_.debit != totals_.credit) {
        return Refuse(QStringLiteral("Debits and Credits must be same in journal voucher"));
    }
    const QScopedValueRollback saving(saving_, true);
    Guarded(context_, this, [&] {
        const bool modify = Mode_ == QLatin1String("edit");
        const auto reply = context_.service.Call(this, Client::PerCall,
                                                 modify ? kind_.modifyOperation : kind_.createOperation,
                                                 modify ? BuildModifyRequest() : BuildCreateRequest());
        const auto verdict = wire::ApplyTestA(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
        if (verdict.outcome == wire::Outcome::Succeeded) accept();
    });
}

void VoucherEditor::CancelVoucher() {
    AdvStringGrid1->Reset();
    Mode_ = QStringLiteral("new");
    reject();
}

void VoucherEditor::ToolButton8Click() { reject(); }

void VoucherEditor::ToolButton1Click() {
    AdvStringGrid1->FinishEditing();
    TForm17 search(context_, this);
    search.SetSearchKind(FromUtf8(kind_.searchKind));
    context_.runModal(search);
    if (const auto chosen = search.SelectedResult()) {
        LoadVoucher(FromUtf8(chosen->voucherNo), FromUtf8(chosen->date), FromUtf8(chosen->description));
    }
}

void VoucherEditor::LoadVoucher(const QString& voucherNo, const QString& date, const QString& description) {
    QDate day;
    try {
        day = FromWireDate(date.toStdString());
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
        return;
    }
    DateTimePicker1->setDateTime(QDateTime(day, QTime(0, 0)));
    description_txt->setText(description);
    VoucherNo_ = voucherNo;
    AdvStringGrid1->Reset();
    loadIncomplete_ = true;
    Guarded(context_, this, [&] { loadIncomplete_ = !FetchLines(voucherNo); });
    Mode_ = QStringLiteral("edit");
    RecalcTotals();
    DateTimePicker1->setFocus();
}

// Each line is read whole before it is written, so a broken line leaves the lines before it
// followed by one blank line. True when every line of the voucher was read.
bool VoucherEditor::FetchLines(const QString& voucherNo) {
    const auto reply = context_.service.Call(this, Client::PerCall, "FetchVoucher", BuildFetchRequest(voucherNo));
    const auto root = reply.document_element();
    const auto verdict = wire::ApplyTestB(root);
    if (verdict.outcome == wire::Outcome::ShowError) {
        context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
        return false;
    }
    for (const auto voucher : wire::ListItems(root, "Vouchers", "Voucher")) {
        AdvStringGrid1->WriteLine(AdvStringGrid1->LineCount(), app::ReadFetchedLine(voucher, kind_));
        AdvStringGrid1->AppendLine();
    }
    if (AdvStringGrid1->LineCount() > 1) AdvStringGrid1->RemoveLine(AdvStringGrid1->LineCount());
    return true;
}

// Enter presses the focused button and nothing else: it never saves from a box or the grid.
// Escape does not close the window: a second Escape after one that ended a cell edit would
// otherwise throw the whole voucher away.
void VoucherEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ui
