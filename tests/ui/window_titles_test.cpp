// Window titles as the window system shows them, read back from a real X server (Xvfb): exactly
// the windows' captions, with nothing appended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>

#include "tests/support/recording_dialogs.hpp"
#include "ui/accounts/Openingbalancesformf.hpp"
#include "ui/common/Application.hpp"
#include "ui/common/QtServiceCaller.hpp"
#include "ui/main/Mainformf.hpp"
#include "ui/main/Optionsformf.hpp"
#include "ui/vouchers/Dvformf.hpp"
#include "ui/vouchers/Jvformf.hpp"

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply) atom = reply->atom;
    std::free(reply);
    return atom;
}

// The _NET_WM_NAME the window manager and task bar show for `window`.
QString ShownTitle(QWidget& window) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_atom_t name = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    const auto cookie = xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), name, utf8, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    QString title;
    if (reply) {
        title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
    }
    std::free(reply);
    xcb_disconnect(connection);
    return title;
}

TEST(WindowTitles, AreExactlyTheCaptionsOfTheWindows) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    ui::Application::SetIdentity();  // as the program sets itself up
    app::Tdata data;
    data.SetHost("127.0.0.1");
    data.SetPort("1");  // nothing listens: every load fails at once, the windows open all the same
    test_support::RecordingDialogs dialogs;
    ui::QtServiceCaller service(data, dialogs, QString());
    ui::AppContext context(data, dialogs, service, QString());

    ui::TForm2 main(context);
    EXPECT_EQ(ShownTitle(main), "Quillmark Enterprise");
    ui::TForm4 options(context, &main);
    EXPECT_EQ(ShownTitle(options), "Options");
    ui::TForm16 balances(context, &main);
    EXPECT_EQ(ShownTitle(balances), "Opening Balances");
    ui::TForm13 debit(context, &main);
    EXPECT_EQ(ShownTitle(debit), "Debit Voucher");
    ui::TForm15 journal(context, &main);
    EXPECT_EQ(ShownTitle(journal), "Journal Voucher");
    QMessageBox warning(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("Access Denied."),
                        QMessageBox::Ok, &main);
    EXPECT_EQ(ShownTitle(warning), "Warning");
    QMessageBox failure(QMessageBox::NoIcon, ui::kApplicationTitle, QStringLiteral("Refused."), QMessageBox::Ok, &main);
    EXPECT_EQ(ShownTitle(failure), "Quillmark");

    // What the test guards against: with a display name the window system appends it.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillmark"));
    ui::TForm4 named(context, &main);
    EXPECT_EQ(ShownTitle(named), QString::fromUtf8("Options \u2014 Quillmark"));
    QGuiApplication::setApplicationDisplayName(QString());
}

}  // namespace
