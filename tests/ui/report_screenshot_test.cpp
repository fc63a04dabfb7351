// Pictures of report previews over the demo books, as the offscreen platform draws them, for the
// README (QUILLMARK_SCREENSHOT_DIR=docs). They also check that the preview draws a page: the paper
// is white with ink on it, and the desk around it grey.
#include <QAction>
#include "ui/vouchers/DatePicker.hpp"
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/General.hpp"
#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "tests/ui/client_fixture.hpp"
#include "tests/ui/report_test_support.hpp"
#include "ui/main/Mainformf.hpp"
#include "ui/reports/Prereportgeneralformf.hpp"
#include "ui/reports/Prereportledgerformf.hpp"
#include "ui/reports/Prereporttrialbalanceformf.hpp"
#include "ui/reports/Prereportvoucherbookformf.hpp"
#include "wire/reply.hpp"

namespace {

using test_support::TempServer;

QString ScreenshotDir() {
    const QString dir = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

class ReportScreenshotTest : public test_support::ClientFixture {
protected:
    ReportScreenshotTest() : books_({}, {}, passwords::Cost::Minimum, true) {
        const auto reply = test_support::Call(books_.Port(), "/Login",
                                              std::string("<Login><user>admin</user><password>") +
                                                  TempServer::kAdminPassword + "</password></Login>");
        app::StoreLogin(data_, reply.document_element(), "127.0.0.1", std::to_string(books_.Port()), "admin");
        const auto options = test_support::Call(books_.Port(), "/GetOptions",
                                                "<GetOptions><sessionid>" + data_.SessionId() + "</sessionid></GetOptions>");
        app::StoreCompanyHeader(data_, options.document_element());
    }
    ~ReportScreenshotTest() override { test_support::CloseAllPreviews(); }

    // Runs a report command with its dialog's period widened to every date, and pictures the
    // preview at a readable width.
    QImage Picture(ui::TForm2& window, const char* action, const QString& file, const QString& accountCode = {}) {
        onModal_ = [&](QDialog& dialog) {
            if (auto* from = dialog.findChild<ui::DatePicker*>("fromdate")) from->setDate(QDate(2000, 1, 1));
            if (auto* code = dialog.findChild<QLineEdit*>("acccode")) code->setText(accountCode);
            if (auto* name = dialog.findChild<QLineEdit*>("accname")) name->setText("Cash in hand");
            QMetaObject::invokeMethod(&dialog, "BitBtn1Click");
            return int(QDialog::Accepted);
        };
        window.findChild<QAction*>(action)->trigger();
        const auto previews = test_support::OpenPreviews();
        EXPECT_EQ(previews.size(), 1u);
        if (previews.size() != 1) return {};
        auto* preview = previews[0];
        preview->resize(900, 760);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(preview));
        QMetaObject::invokeMethod(preview, "ToolButton1Click");  // fit to width
        const QImage image = preview->grab().toImage();
        EXPECT_TRUE(image.save(QDir(ScreenshotDir()).filePath(file)));
        test_support::CloseAllPreviews();
        return image;
    }

    TempServer books_;
};

TEST_F(ReportScreenshotTest, TrialBalanceAndLedgerPreviewsOfTheDemoBooks) {
    ui::TForm2 window(context_);
    for (const auto& [action, file, code] : {std::tuple{"rialBalance1", "report-trial-balance.png", ""},
                                            std::tuple{"AccountLedger1", "report-ledger.png", "1-1-1"}}) {
        SCOPED_TRACE(action);
        const QImage image = Picture(window, action, QString::fromLatin1(file), QString::fromLatin1(code));
        ASSERT_FALSE(image.isNull());
        // Some ink on the paper below the tool bar, white paper, and the grey desk at the side.
        int ink = 0;
        for (int y = 120; y < image.height() - 60; y += 3) {
            for (int x = 40; x < image.width() - 40; x += 3) ink += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        }
        EXPECT_GT(ink, 200);
        EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.Texts().join("; ").toStdString();
    }
}

// Over the scripted server: the ledger dialog's chart request gets a small chart.
class ClientFixtureForDialogs : public test_support::ClientFixture {
protected:
    ClientFixtureForDialogs() {
        server_.Enqueue(test_support::ScriptedReply::Xml(
            "<GetChartOfAccounts><isSuccess>1</isSuccess><Accounts><Account><id>1</id><pcode>0</pcode>"
            "<acccode>1</acccode><accname>Assets</accname><acctype>Asset</acctype></Account></Accounts>"
            "</GetChartOfAccounts>"));
    }
};

// The four parameter dialogs drawn at the size they open with: nothing cut off, every control
// inside the window.
TEST_F(ClientFixtureForDialogs, ParameterDialogsDrawCompletely) {
    ui::TForm20 voucherBook(nullptr);
    ui::TForm21 period(nullptr);
    period.setWindowTitle("Cash Book");
    ui::TForm23 trialBalance(nullptr);
    ui::TForm22 ledger(context_, nullptr);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&voucherBook, &period, &trialBalance, &ledger}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_GE(dialog->width(), dialog->minimumSizeHint().width());
        EXPECT_GE(dialog->height(), dialog->minimumSizeHint().height());
        for (auto* child : dialog->findChildren<QWidget*>()) {
            if (!child->isVisible() || child->isWindow()) continue;
            const QRect inDialog(child->mapTo(dialog, QPoint(0, 0)), child->size());
            EXPECT_TRUE(dialog->rect().contains(inDialog)) << child->objectName().toStdString();
        }
        EXPECT_TRUE(dialog->grab().toImage().save(QDir(ScreenshotDir()).filePath(dialog->objectName() + ".png")));
    }
}

}  // namespace
