#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>

#include "app/Datamf.hpp"
#include "tests/support/recording_dialogs.hpp"
#include "tests/support/scripted_https_server.hpp"
#include "ui/common/AppContext.hpp"
#include "ui/common/QtServiceCaller.hpp"

namespace test_support {

// A client session against a scripted HTTPS server: recorded message boxes, a throwaway config
// folder, and modal windows that are recorded instead of run.
class ClientFixture : public testing::Test {
protected:
    ClientFixture()
        : server_(certificate_),
          service_(data_, dialogs_, QString::fromStdString((scratch_.Path() / "trusted.txt").string())),
          context_(data_, dialogs_, service_, QString::fromStdString((scratch_.Path() / "config").string())) {
        context_.runModal = [this](QDialog& dialog) {
            modalWindows_ << dialog.objectName();
            return onModal_ ? onModal_(dialog) : int(QDialog::Rejected);
        };
        context_.openUrl = [this](const QUrl& url) {
            openedUrls_ << url;
            return browserAvailable_;
        };
        data_.SetHost("127.0.0.1");
        data_.SetPort(std::to_string(server_.Port()));
    }

    std::string Port() const { return std::to_string(server_.Port()); }
    QString GenDatPath() const { return QDir(context_.configDir).filePath(QStringLiteral("gen.dat")); }

    TestCertificate certificate_ = MakeSelfSigned();
    ScratchDirectory scratch_;
    ScriptedHttpsServer server_;
    app::Tdata data_;
    RecordingDialogs dialogs_;
    ui::QtServiceCaller service_;
    ui::AppContext context_;
    QStringList modalWindows_;
    std::function<int(QDialog&)> onModal_;
    QList<QUrl> openedUrls_;
    bool browserAvailable_ = true;  // whether the desktop has a program to open them
};

}  // namespace test_support
