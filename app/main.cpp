// The desktop client: start-up, then the main window's event loop.
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>

#include "app/Datamf.hpp"
#include "ui/common/Application.hpp"
#include "ui/common/Dialogs.hpp"
#include "ui/common/InstallLayout.hpp"
#include "ui/common/QtServiceCaller.hpp"
#include "ui/main/Mainformf.hpp"

int main(int argc, char** argv) {
    if (const auto printed = ui::PrintingCommandLine(argc, argv)) return *printed;
    ui::QtDialogs dialogs;
    ui::Application application(argc, argv);
    application.SetDialogs(&dialogs);
    ui::Application::SetIdentity();
    // The desktop entry's name: desktops match the running windows to the menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmark"));

    try {
        app::Tdata data;
        const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir().mkpath(configDir);
        ui::QtServiceCaller service(data, dialogs, QDir(configDir).filePath(QStringLiteral("trusted-servers.txt")));
        ui::AppContext context{data, dialogs, service, configDir};
        context.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

        ui::TForm2 mainWindow(context);
        service.SetOfferLogin([&mainWindow](QWidget* window) { return mainWindow.OfferLogin(window); });
        mainWindow.ShowSplash();
        mainWindow.show();
        // Its first activation opens the login window; ask for it where no window manager gives it.
        mainWindow.activateWindow();
        return QApplication::exec();
    } catch (const std::exception& failure) {
        dialogs.ShowError(nullptr, QString::fromUtf8(failure.what()));
        return 1;
    }
}
