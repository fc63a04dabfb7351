/*
 * Turns one report command into a preview. AskParameters picks the dialog from the catalog's
 * parameter kind and returns what it settled, or nothing on cancel. RunReportCommand then builds
 * the request, waits for the service's reply, loads the reply into a new report container,
 * produces the pages under a progress window and opens a preview. The preview keeps the container
 * alive, and a cancel or failure deletes it.
 */
#include "ui/reports/ReportCommand.hpp"

#include <optional>

#include "app/ReportRequests.hpp"
#include "ui/common/WorkProgress.hpp"
#include "ui/reports/Prereportgeneralformf.hpp"
#include "ui/reports/Prereportledgerformf.hpp"
#include "ui/reports/Prereporttrialbalanceformf.hpp"
#include "ui/reports/Prereportvoucherbookformf.hpp"
#include "ui/reports/Previewformf.hpp"
#include "ui/reports/Reportsformf.hpp"
#include "ui/vouchers/DatePicker.hpp"

namespace ui {
namespace {

using report::ReportId;

// What the dialog settled: the report to run, its request values and the heading's labels.
struct Asked {
    // May differ from the command that was chosen: the trial balance dialog replaces it with the
    // layout its box picks.
    ReportId report;
    app::ReportParameters parameters;
    // Built from the two wire dates; accountLabel stays empty for every report except the ledger.
    std::string period;
    std::string accountLabel;
};

// Copies the dates kept by Show and derives the heading's period label from them.
void TakeDates(const ReportDialog& dialog, Asked& asked) {
    asked.parameters.from = dialog.FromText().toStdString();
    asked.parameters.to = dialog.ToText().toStdString();
    asked.period = report::PeriodLabel(asked.parameters.from, asked.parameters.to);
}

// Runs the command's dialog; nothing when it was cancelled.
std::optional<Asked> AskParameters(AppContext& context, QWidget* mainWindow, ReportId command) {
    // Starts as the command with empty parameters, so a report with no dialog is requested with
    // those empty values.
    Asked asked{command, {}, {}, {}};
    switch (report::Info(command).parameters) {
        case report::Parameters::None: return asked;
        case report::Parameters::VoucherBook: {
            TForm20 dialog(mainWindow);
            TellDateRefusals(&dialog, context.dialogs);
            context.runModal(dialog);
            // Cancel or the close box leaves Confirmed false, so no request is built.
            if (!dialog.Confirmed()) return std::nullopt;
            TakeDates(dialog, asked);
            asked.parameters.debitVouchers = dialog.DebitVouchers();
            asked.parameters.creditVouchers = dialog.CreditVouchers();
            asked.parameters.journalVouchers = dialog.JournalVouchers();
            return asked;
        }
        case report::Parameters::Ledger: {
            TForm22 dialog(context, mainWindow);
            TellDateRefusals(&dialog, context.dialogs);
            context.runModal(dialog);
            if (!dialog.Confirmed()) return std::nullopt;
            TakeDates(dialog, asked);
            asked.parameters.accountCode = dialog.AccountCode().toStdString();
            asked.accountLabel = app::AccountLabel(asked.parameters.accountCode, dialog.AccountName().toStdString());
            return asked;
        }
        case report::Parameters::CashBook:
        case report::Parameters::Period: {
            // Both trial balance layouts share one dialog, and its box, not the command, decides
            // which runs.
            if (command == ReportId::TrialBalance || command == ReportId::TrialBalanceWithOpenings) {
                TForm23 dialog(mainWindow);
                TellDateRefusals(&dialog, context.dialogs);
            context.runModal(dialog);
                if (!dialog.Confirmed()) return std::nullopt;
                TakeDates(dialog, asked);
                asked.report = dialog.WithOpenings() ? ReportId::TrialBalanceWithOpenings : ReportId::TrialBalance;
                return asked;
            }
            // Every other period or cash book report uses the plain date dialog, titled with the
            // report's catalog title.
            TForm21 dialog(mainWindow);
            dialog.setWindowTitle(QString::fromUtf8(report::Info(command).title.data(),
                                                    static_cast<int>(report::Info(command).title.size())));
            TellDateRefusals(&dialog, context.dialogs);
            context.runModal(dialog);
            if (!dialog.Confirmed()) return std::nullopt;
            TakeDates(dialog, asked);
            return asked;
        }
    }
    // Reached only for a parameters value that no case names.
    return std::nullopt;
}

}  // namespace

void RunReportCommand(AppContext& context, QWidget* mainWindow, ReportId command) {
    const auto asked = AskParameters(context, mainWindow, command);
    if (!asked) return;
    const auto& info = report::Info(asked->report);
    const auto request = app::BuildReportRequest(context.data, asked->report, asked->parameters);
    // Stays null until the reply arrives, so a failure during the call reaches the catch blocks
    // with nothing to delete; delete on null does nothing.
    TForm18* container = nullptr;
    try {
        // A large report may take the service minutes: wait until it answers or the user cancels.
        auto body = context.service.CallForBytes(mainWindow, info.requestRoot, request,
                                                       ui::CallOptions::UntilAnswered());
        container = new TForm18(asked->report, mainWindow);
        auto& heading = container->Heading();
        heading.companyName = context.data.CompanyName();
        heading.companyAddress = context.data.CompanyAddress();
        heading.period = asked->period;
        heading.accountLabel = asked->accountLabel;
        container->Load(std::move(body));  // the reply's text is gone once its rows are read
        std::shared_ptr<const report::ProducedReport> produced;
        {
            WorkProgress progress(mainWindow, QStringLiteral("Preparing the pages of the report..."));
            produced = container->Produce(progress.Callback());
        }
        auto* preview = OpenPreview(context, mainWindow, produced, QString::fromStdString(produced->title));
        // The container lives as long as the preview that shows its pages.
        QObject::connect(preview, &QObject::destroyed, container, &QObject::deleteLater);
    } catch (const report::Cancelled&) {
        // A cancel during the call or page production ends quietly; only other failures are shown.
        delete container;
    } catch (const std::exception& failure) {
        delete container;
        context.dialogs.ShowError(mainWindow, QString::fromUtf8(failure.what()));
    }
}

}  // namespace ui
