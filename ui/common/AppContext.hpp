#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <QDialog>
#include <QString>
#include <QUrl>

#include "app/Datamf.hpp"
#include "ui/common/Dialogs.hpp"
#include "ui/common/ServiceCaller.hpp"

class QPrinter;

namespace ui {

struct AppContext;

// What a file dialog asks for: a filter as the windows write it ("PDF files (*.pdf)|*.pdf") and
// the extension a name without one gets.
struct FileChoice {
    QString filter;
    QString defaultSuffix;
};

// The desktop's file dialogs; an empty text when the user cancelled.
QString ChooseSaveFile(QWidget* owner, const FileChoice& choice);
QString ChooseOpenFile(QWidget* owner, const FileChoice& choice);
// The desktop's printer setup dialog for `printer`; false when the user cancelled it.
bool SetUpPrinter(QWidget* owner, QPrinter& printer);

// An account chosen in the account picker.
struct AccountChoice {
    QString code;
    QString name;
};

// The account picker window (TForm5) over `owner`, shown through the context's runModal; nothing
// when the user chose no account.
std::optional<AccountChoice> ShowAccountPicker(AppContext& context, QWidget* owner);

// What every window needs besides its own controls: the session, the message boxes, the service,
// and the few desktop actions that tests replace.
struct AppContext {
    AppContext(app::Tdata& sessionData, Dialogs& messageBoxes, ServiceCaller& serviceCaller, QString configFolder)
        : data(sessionData), dialogs(messageBoxes), service(serviceCaller), configDir(std::move(configFolder)) {}

    app::Tdata& data;
    Dialogs& dialogs;
    ServiceCaller& service;
    QString configDir;  // per-user folder of gen.dat and the trusted certificates

    // Shows a command window modally and returns its result.
    std::function<int(QDialog&)> runModal = [](QDialog& dialog) { return dialog.exec(); };
    // Opens a file or a web page with the desktop's default program; false when none could.
    std::function<bool(const QUrl&)> openUrl;
    // Lets the user choose an account for a code box of `owner` (PickAccount).
    std::function<std::optional<AccountChoice>(AppContext&, QWidget* owner)> pickAccount = ShowAccountPicker;
    // The file dialogs of the windows that save and open files.
    std::function<QString(QWidget* owner, const FileChoice&)> chooseSaveFile = ChooseSaveFile;
    std::function<QString(QWidget* owner, const FileChoice&)> chooseOpenFile = ChooseOpenFile;
    // The printer setup dialog for `printer`; false when the user cancelled it.
    std::function<bool(QWidget* owner, QPrinter& printer)> setUpPrinter = SetUpPrinter;
};

inline std::optional<AccountChoice> PickAccount(AppContext& context, QWidget* owner) {
    return context.pickAccount(context, owner);
}

// Runs a window operation inside one failure guard: a failure's message goes to the failure
// display and the window stays as the operation left it.
template <class Operation>
void Guarded(AppContext& context, QWidget* window, Operation&& operation) {
    try {
        operation();
    } catch (const std::exception& failure) {
        context.dialogs.ShowFailure(window, QString::fromUtf8(failure.what()));
    }
}

}  // namespace ui
