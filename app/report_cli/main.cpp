// quillmark-report: one report from a server or a saved reply, written as PDF, HTML, text, CSV or
// a saved report, for people who automate. Exit status 0 on success, 2 with a one-line message.
#include <cstdlib>
#include <iostream>

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include "app/report_cli/ReportCli.hpp"
#include "report/Producer.hpp"
#include "report/ReportFonts.hpp"
#include "report/Export.hpp"

namespace {

int Fail(const std::string& message) {
    std::string line = message;
    for (auto& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::cerr << "quillmark-report: " << line << "\n";
    return 2;
}

report::ExportFormat ToExportFormat(report_cli::Format format) {
    switch (format) {
        case report_cli::Format::Pdf: return report::ExportFormat::Pdf;
        case report_cli::Format::Html: return report::ExportFormat::Html;
        case report_cli::Format::Text: return report::ExportFormat::Text;
        case report_cli::Format::Csv: return report::ExportFormat::Csv;
        case report_cli::Format::Saved: return report::ExportFormat::Saved;
    }
    return report::ExportFormat::Pdf;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<report_cli::Request> request;
    try {
        std::string help;
        request = report_cli::ParseArguments(argc, argv, help, [](const char* name) { return std::getenv(name); });
        if (!request) {
            std::cout << help;
            return 0;
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }

    // Fonts and PDF need a GUI application object, never a window; the toolkit's own notes about
    // the desktop session mean nothing here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << "\n";
    });
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quillmark"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmark"));
    try {
        // The desktop client's trust file, so a server accepted there is trusted here too.
        const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        const auto trustFile = QDir(configDir).filePath(QStringLiteral("trusted-servers.txt")).toStdString();
        auto fetched = report_cli::FetchReport(*request, trustFile);

        report::ProduceOptions options;
        options.heading = {fetched.company, fetched.address, fetched.period, fetched.accountLabel};
        options.producedAt = report::ProducedAtNow();
        const auto data = report::LoadDataSetInPlace(request->report, std::move(fetched.body));
        const auto produced = report::Produce(request->report, data, options);
        if (request->format == report_cli::Format::Pdf) {
            const auto missing = report::LoadReportFonts();
            if (!missing.isEmpty()) {
                std::cerr << "quillmark-report: warning: the fonts " << missing.join(QStringLiteral(", ")).toStdString()
                          << " are not installed; others stand in for them.\n";
            }
        }
        report::ExportReport(produced, ToExportFormat(request->format), request->output, {});
        return 0;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
