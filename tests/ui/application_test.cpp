/*
 * Checks how ui::Application handles exceptions and error text. An exception thrown inside an
 * event handler is caught, shown as an error box with the caption Quillmark through the dialogs
 * handed to SetDialogs, and delivery goes on to the next object. TopLevelErrorText decides whether
 * a period is appended to a message.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QTimer>
#include <stdexcept>

#include "tests/support/recording_dialogs.hpp"
#include "ui/common/Application.hpp"

namespace {

// Runs its callback only for QEvent::User and then hands the event on to QObject::event.
class Throwing : public QObject {
public:
    explicit Throwing(std::function<void()> fail) : fail_(std::move(fail)) {}
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) fail_();
        return QObject::event(event);
    }

private:
    std::function<void()> fail_;
};

TEST(Application, AFailureEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
    auto* application = static_cast<ui::Application*>(qApp);
    test_support::RecordingDialogs dialogs;
    // Routes message boxes to the local recorder. They are reset to nullptr after sending, so
    // later tests never reach this object once it is destroyed.
    application->SetDialogs(&dialogs);
    Throwing withMessage([] { throw std::runtime_error("The amount \"1..2\" is not a number"); });
    Throwing withPeriod([] { throw std::runtime_error("Stopped."); });
    // Throws a value that is not a std::exception. Its box is still shown, with empty text.
    Throwing withoutMessage([] { throw 42; });
    for (QObject* target : {static_cast<QObject*>(&withMessage), static_cast<QObject*>(&withPeriod),
                            static_cast<QObject*>(&withoutMessage)}) {
        QEvent event(QEvent::User);
        // sendEvent delivers through the application object at once, so all three boxes are
        // recorded when the loop ends. Reaching the third object shows that the earlier failures
        // did not stop the program.
        QCoreApplication::sendEvent(target, &event);
    }
    application->SetDialogs(nullptr);

    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].text, "The amount \"1..2\" is not a number.");
    EXPECT_EQ(dialogs.shown[1].text, "Stopped.");
    EXPECT_EQ(dialogs.shown[2].text, "");
    for (const auto& shown : dialogs.shown) {
        EXPECT_EQ(shown.caption, "Quillmark");
        EXPECT_EQ(shown.icon, ui::MessageIcon::Error);
    }
}

// As the cases show, "d" and "5" get a period, while a trailing ".", space or ")" is left alone.
// Space and ")" sort below "." and "d" and "5" above it. Empty text stays empty.
TEST(TopLevelErrorText, AddsAPeriodOnlyAfterCharactersAboveIt) {
    EXPECT_EQ(ui::TopLevelErrorText("Not found"), "Not found.");
    EXPECT_EQ(ui::TopLevelErrorText("Code 5"), "Code 5.");
    EXPECT_EQ(ui::TopLevelErrorText("Done."), "Done.");
    EXPECT_EQ(ui::TopLevelErrorText("Trailing blank "), "Trailing blank ");
    EXPECT_EQ(ui::TopLevelErrorText("(see log)"), "(see log)");
    EXPECT_EQ(ui::TopLevelErrorText(""), "");
}

}  // namespace
