// GoogleTest entry for tests that need the application object (run under the offscreen platform).
#include <gtest/gtest.h>

#include "ui/common/Application.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
