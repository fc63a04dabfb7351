// Pictures of the main and login windows as the offscreen platform draws them, for the README.
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>
#include <QTest>

#include "tests/ui/client_fixture.hpp"
#include "ui/main/Loginformf.hpp"
#include "ui/main/Mainformf.hpp"

namespace {

using test_support::ClientFixture;

QString ScreenshotDir() {
    const QString dir = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

TEST_F(ClientFixture, MainAndLoginWindowsDrawCompletely) {
    ui::TForm2 mainWindow(context_);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    const QImage main = mainWindow.grab().toImage();
    EXPECT_EQ(main.width(), 583);
    ASSERT_TRUE(main.save(QDir(ScreenshotDir()).filePath("main-window.png")));
    // The welcome band is drawn in its dark blue.
    EXPECT_EQ(main.pixelColor(5, mainWindow.menuBar()->height() + 45), QColor(0, 0, 160));

    ui::TForm3 login(context_, nullptr);
    login.setAttribute(Qt::WA_DeleteOnClose, false);
    login.findChild<QLineEdit*>("Username")->setText("admin");
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    ASSERT_TRUE(login.grab().toImage().save(QDir(ScreenshotDir()).filePath("login-window.png")));
}

}  // namespace
