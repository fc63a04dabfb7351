/*
 * Runs the shared voucher window: it builds the widgets, then takes a voucher from "new" to
 * "edit". A new window starts empty with today's date. A voucher picked in the search is loaded
 * through LoadVoucher and FetchLines, which switches the mode to "edit". SaveVoucher checks the
 * date, the load, emptiness and the journal balance, sends a create or modify request and closes
 * on success. clean_ snapshots the content at open, load and save, so closing asks first only when
 * something differs.
 */
#include "ui/vouchers/VoucherEditor.hpp"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "ui/accounts/AccountTree.hpp"
#include "ui/common/SaveKey.hpp"
#include "ui/common/UnsavedInput.hpp"
#include "ui/vouchers/Vouchersearchformf.hpp"
#include "ui/vouchers/WireDates.hpp"
#include "wire/envelope.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

// The size is cast because string_view counts in size_t and QString takes qsizetype.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

VoucherEditor::VoucherEditor(AppContext& context, QWidget* owner, const app::VoucherKind& kind)
    : QDialog(owner), context_(context), kind_(kind) {
    // The object name and the title both come from the kind, so the three windows differ only in
    // their kind.
    setObjectName(FromUtf8(kind.window));
    setWindowTitle(FromUtf8(kind.caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The build calls fix the top-to-bottom order. The grid gets stretch 1, so it takes any extra
    // height.
    BuildToolBar(layout);
    BuildHeading(layout);
    BuildHeader(layout);
    AdvStringGrid1 = new VoucherGrid(kind, this);
    layout->addWidget(AdvStringGrid1, 1);
    BuildTotals(layout);
    BuildButtons(layout);
    // This needs the build methods to have created the date box, the description box and both
    // buttons.
    setTabOrder(DateTimePicker1, description_txt);
    setTabOrder(description_txt, AdvStringGrid1);
    setTabOrder(AdvStringGrid1, savebtn);
    setTabOrder(savebtn, cancelbtn);
    // Wider than its nominal 750 pixels where the amount columns need it, so no line scrolls.
    int columns = 2 * AdvStringGrid1->frameWidth() + AdvStringGrid1->verticalScrollBar()->sizeHint().width();
    // The width is the frames plus the vertical scroll bar plus every column. For example, a frame
    // of 1, a bar of 17 and columns adding up to 800 give 819, which beats 750.
    for (int column = 0; column < AdvStringGrid1->columnCount(); ++column) columns += AdvStringGrid1->columnWidth(column);
    resize(std::max(750, columns), 416);

    // The grid asks the voucher rules before it adds a line after `line`.
    AdvStringGrid1->canAddRow = [this](int line) { return CanAddLine(line); };
    // The ellipsis button's picker gives the chosen code, or an empty text when the picker is
    // cancelled.
    AdvStringGrid1->ellipsisClick = [this] {
        const auto choice = PickAccount(context_, this);
        return choice ? choice->code : QString();
    };
    connect(AdvStringGrid1, &VoucherGrid::EditCellDone, this, &VoucherEditor::AdvStringGrid1EditCellDone);
    connect(AdvStringGrid1, &VoucherGrid::Exit, this, &VoucherEditor::RemoveBlankLines);
    // This runs after the build, so findChildren finds the date box and its refusals come up as
    // warning boxes.
    TellDateRefusals(this, context_.dialogs);
    // FormCreate runs last because it uses every widget and takes the clean snapshot.
    FormCreate();
}

// The grid's signals stop here: focus moves while the window's widgets are torn down must not
// reach an editor that is already gone.
VoucherEditor::~VoucherEditor() { AdvStringGrid1->disconnect(this); }

void VoucherEditor::FormCreate() {
    DateTimePicker1->setDate(QDate::currentDate());
    Mode_ = QStringLiteral("new");
    // The code-to-name lookup is loaded here and is then used by ResolveAccountCode for every
    // line.
    lookup_ = LoadAccountNameLookup(context_, this);
    DateTimePicker1->setFocus();
    // The snapshot is taken after the date and the lookup are set, so an untouched new window
    // counts as unchanged.
    clean_ = CurrentContent();
}

VoucherEditor::Content VoucherEditor::CurrentContent() const {
    return {DateTimePicker1->date(), description_txt->text(), AdvStringGrid1->Lines()};
}

bool VoucherEditor::HasUnsavedInput() const {
    // An open cell editor counts as unsaved when its text differs from the cell's, or when there
    // is no current cell.
    if (const QLineEdit* editor = AdvStringGrid1->Editor()) {
        const QTableWidgetItem* cell = AdvStringGrid1->currentItem();
        if (!cell || editor->text() != cell->text()) return true;
    }
    // A date typed but not yet committed counts as unsaved even if the snapshot matches.
    if (DateTimePicker1->text() != DateTimePicker1->date().toString(DateTimePicker1->displayFormat())) return true;
    return CurrentContent() != clean_;
}

void VoucherEditor::reject() {
    // Closing goes ahead only when MayDiscard allows it, given whether there is unsaved input.
    if (MayDiscard(context_, this, HasUnsavedInput())) QDialog::reject();
}

QString VoucherEditor::SavedMessage() const {
    // savedVoucherNo_ is set only by a successful save, so the message stays empty until then.
    if (savedVoucherNo_.isEmpty()) return {};
    return QStringLiteral("%1 %2 saved.").arg(FromUtf8(kind_.savedNoun), savedVoucherNo_);
}

void VoucherEditor::ShowVoucherNumber() {
    // The number and its label stay hidden while there is no loaded voucher number.
    voucherno_txt->setText(VoucherNo_);
    voucherno_txt->setVisible(!VoucherNo_.isEmpty());
    vouchernoLabel->setVisible(!VoucherNo_.isEmpty());
}

void VoucherEditor::AdvStringGrid1EditCellDone(int line, int column) {
    if (column == VoucherGrid::CodeColumn) ResolveAccountCode(line);
    if (column == VoucherGrid::AmountColumn || column == VoucherGrid::CreditColumn) RecalcTotals();
}

void VoucherEditor::ResolveAccountCode(int line) {
    // A code missing from the lookup gives an empty name, which sends the caller to the picker.
    const auto nameOf = [this](const QString& code) {
        const auto found = lookup_.find(code.toStdString());
        return found == lookup_.end() ? QString() : FromUtf8(found->second);
    };
    const QString code = AdvStringGrid1->Cell(line, VoucherGrid::CodeColumn);
    // A cleared code clears the line's name too.
    if (code.isEmpty()) {
        AdvStringGrid1->SetCell(line, VoucherGrid::NameColumn, QString());
        return;
    }
    if (const QString name = nameOf(code); !name.isEmpty()) {
        AdvStringGrid1->SetCell(line, VoucherGrid::NameColumn, name);
        return;
    }
    // A code the lookup does not know opens the picker, as when "9999" is typed. Cancelling
    // empties both the code and the name.
    const auto choice = PickAccount(context_, this);
    const QString chosen = choice ? choice->code : QString();
    AdvStringGrid1->SetCell(line, VoucherGrid::CodeColumn, chosen);
    AdvStringGrid1->SetCell(line, VoucherGrid::NameColumn, chosen.isEmpty() ? QString() : nameOf(chosen));
}

bool VoucherEditor::RecalcTotals() {
    try {
        // If a text is no amount, SumAmounts throws and totals_ keeps its last value.
        totals_ = app::SumAmounts(AdvStringGrid1->Lines());
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
        return false;
    }
    // A journal voucher shows both sums. The other kinds show only the debit sum in their single
    // total box.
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
        // The grid's line numbers are one above the indices BlankLinesToRemove gives.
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
    // A modify sends the loaded number and revision_, which stays empty when the fetch reply had
    // none.
    return app::BuildModifyRequest(context_.data, kind_, Header(), VoucherNo_.toStdString(), AdvStringGrid1->Lines(),
                                   revision_);
}

void VoucherEditor::Refuse(const QString& text) {
    context_.dialogs.ShowMessage(this, text, QStringLiteral("Information"), MessageIcon::Warning);
    AdvStringGrid1->setFocus();
}

void VoucherEditor::SaveVoucher() {
    // While one save waits for its reply, a second press of Save does nothing.
    if (saving_) return;
    // An open cell edit is closed first, so its text is part of Lines().
    AdvStringGrid1->FinishEditing();
    // CommitTyped has already told the user why, so this returns silently.
    if (!DateTimePicker1->CommitTyped()) return;
    if (loadIncomplete_ && Mode_ == QLatin1String("edit")) {
        return Refuse(QStringLiteral("Voucher %1 was not loaded completely, so saving could lose some of its lines. "
                                     "Load it again through the search before saving.")
                          .arg(VoucherNo_));
    }
    // A journal voucher's totals are recomputed before the balance check; if that fails, the error
    // has already been shown.
    if (kind_.journal && !RecalcTotals()) return;
    if (app::IsEmptyVoucher(AdvStringGrid1->Lines())) return Refuse(QStringLiteral("Can not save empty voucher"));
    if (kind_.journal && totals_.debit != totals_.credit) {
        return Refuse(QStringLiteral("Debits and Credits must be same in journal voucher"));
    }
    // saving_ stays true until the function returns by any path, thrown failures included.
    const QScopedValueRollback saving(saving_, true);
    const bool modify = Mode_ == QLatin1String("edit");
    bool changedMeanwhile = false;
    try {
        const std::string request = modify ? BuildModifyRequest() : BuildCreateRequest();
        CallOptions options;
        // The idempotency key comes from saveKey_ for this exact request text.
        options.idempotencyKey = saveKey_.For(request);
        const auto reply = context_.service.Call(this, Client::PerCall,
                                                 modify ? kind_.modifyOperation : kind_.createOperation, request, options);
        const auto root = reply.document_element();
        const auto verdict = wire::ApplyTestA(root);
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
            // Only the errorcode kVoucherChanged marks a conflicting change; the reload is offered
            // after the try block.
            changedMeanwhile = wire::ChildPresent(root, "errorcode") &&
                               wire::ReadChildText(root, "errorcode") == wire::kVoucherChanged;
        }
        if (verdict.outcome == wire::Outcome::Succeeded) {
            // A modify reply may carry no number, and then the loaded number is reported.
            savedVoucherNo_ = wire::ChildPresent(root, "voucherno") ? FromUtf8(wire::ReadChildText(root, "voucherno"))
                                                                     : VoucherNo_;
            // The snapshot is refreshed before accept, so the close does not ask about unsaved
            // input.
            clean_ = CurrentContent();
            accept();
        }
    } catch (const service::CallError& failure) {
        QString text = QString::fromUtf8(failure.what());
        // When the outcome is unknown, the message also says whether saving again is safe, for a
        // create or a modify.
        if (OutcomeUnknown(failure)) {
            text += modify ? QStringLiteral("\n\nWhether the change was saved is not known. Saving again is safe: "
                                            "the same change is never made twice.")
                           : QStringLiteral("\n\nWhether the voucher was saved is not known. Saving again is safe: "
                                            "if it was saved, the service answers with that voucher instead of "
                                            "booking it a second time.");
        }
        context_.dialogs.ShowFailure(this, text);
    } catch (const std::exception& failure) {
        context_.dialogs.ShowFailure(this, QString::fromUtf8(failure.what()));
    }
    if (changedMeanwhile) OfferReload();
}

void VoucherEditor::OfferReload() {
    const QString question = QStringLiteral("Load voucher %1 again as it is now? What you typed in this window "
                                            "will be replaced.")
                                 .arg(VoucherNo_);
    if (!context_.dialogs.Ask(this, question, QStringLiteral("Confirmation"))) return;
    // The current date and description are passed as fallbacks; FetchLines replaces them when the
    // reply carries the voucher's header.
    LoadVoucher(VoucherNo_, QString::fromStdString(WireDate(DateTimePicker1->date())), description_txt->text());
}

// Cancel Changes says what it does: it discards without asking.
void VoucherEditor::CancelVoucher() {
    // Reset and "new" are set before the window closes, without going through reject's question.
    AdvStringGrid1->Reset();
    Mode_ = QStringLiteral("new");
    QDialog::reject();
}

// Exit goes through reject, so it asks before discarding.
void VoucherEditor::ToolButton8Click() { reject(); }

void VoucherEditor::ToolButton1Click() {
    // The open cell edit is finished before the modal search opens.
    AdvStringGrid1->FinishEditing();
    TForm17 search(context_, this);
    search.SetSearchKind(FromUtf8(kind_.searchKind));
    context_.runModal(search);
    // If no result was chosen in the search, the window keeps what it holds.
    if (const auto chosen = search.SelectedResult()) {
        LoadVoucher(FromUtf8(chosen->voucherNo), FromUtf8(chosen->date), FromUtf8(chosen->description));
    }
}

void VoucherEditor::LoadVoucher(const QString& voucherNo, const QString& date, const QString& description) {
    QDate day;
    try {
        // A date text that does not parse shows an error and changes nothing in the window.
        day = FromWireDate(date.toStdString());
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
        return;
    }
    DateTimePicker1->setDate(day);
    description_txt->setText(description);
    VoucherNo_ = voucherNo;
    // The old revision is dropped, so a fetch without one never leaves a stale value to send.
    revision_.clear();
    ShowVoucherNumber();
    AdvStringGrid1->Reset();
    // loadIncomplete_ is set before the fetch, so it stays true if the fetch throws or returns
    // false; Guarded clears it only when FetchLines succeeds.
    loadIncomplete_ = true;
    Guarded(context_, this, [&] { loadIncomplete_ = !FetchLines(voucherNo); });
    // The mode is "edit" even after a failed fetch; loadIncomplete_ then blocks saving over the
    // voucher.
    Mode_ = QStringLiteral("edit");
    // The return value is not checked: an amount that cannot be summed has already been reported.
    RecalcTotals();
    DateTimePicker1->setFocus();
    clean_ = CurrentContent();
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
    // A service that keeps revisions sends the voucher's with its header as it stands now.
    if (wire::ChildPresent(root, "revision")) revision_ = wire::ReadChildText(root, "revision");
    if (wire::ChildPresent(root, "voucherdate")) {
        // The reply's header overrides the date and description that the caller passed in.
        DateTimePicker1->setDate(FromWireDate(wire::ReadChildText(root, "voucherdate")));
        description_txt->setText(FromUtf8(wire::ReadOptionalText(root, "voucherdescription")));
    }
    for (const auto voucher : wire::ListItems(root, "Vouchers", "Voucher")) {
        // Each fetched line fills the current last line, then a blank line is appended after it.
        // The trailing blank is dropped unless it is the only line, so a voucher without lines
        // keeps one line.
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
        // Enter only clicks the focused push button; from any other widget it is swallowed.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        event->accept();
        return;
    }
    // Escape is swallowed here, so it never reaches QDialog, whose Escape handling would reject
    // the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ui
