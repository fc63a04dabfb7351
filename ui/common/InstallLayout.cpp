/*
 * Locates the help pages by checking two folders, derived from the program folder, in a fixed
 * order. It also answers --help and --version on the console before any window exists.
 */
#include "ui/common/InstallLayout.hpp"

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ui {
namespace {

// The order matters: the folder beside the program wins over the share folder. cleanPath folds the
// "..", so /usr/bin gives /usr/bin/help and then /usr/share/quillmark/help.
QStringList Candidates(const QString& programFolder) {
    const QDir program(programFolder);
    return {QDir::cleanPath(program.filePath(QStringLiteral("help"))),
            QDir::cleanPath(program.filePath(QStringLiteral("../share/quillmark/help")))};
}

}  // namespace

QString HelpFolder(const QString& programFolder) {
    for (const auto& folder : Candidates(programFolder)) {
        // A folder counts only if it holds index.html; an existing folder without that page is
        // skipped.
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index.html")))) return folder;
    }
    return {};
}

QString HelpFolderCandidates(const QString& programFolder) {
    return Candidates(programFolder).join(QStringLiteral(" or "));
}

std::optional<int> PrintingCommandLine(int argc, char** argv) {
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        // Every argument is scanned and compared exactly, so "--help=x" matches neither option;
        // other arguments are ignored here.
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        version = version || std::strcmp(argv[i], "--version") == 0;
    }
    if (!help && !version) return std::nullopt;
    // --version takes precedence when both options are given, and it prints without creating an
    // application object.
    if (version) {
        std::printf("quillmark %s\n", QUILLMARK_VERSION);
        return 0;
    }
    // A QCoreApplication needs no display, and applicationDirPath needs an instance to exist; it
    // is destroyed on return.
    QCoreApplication application(argc, argv);  // for the program's folder only
    const QString program = QCoreApplication::applicationDirPath();
    const QString folder = HelpFolder(program);
    // Without help pages, the text names both folders that were looked in.
    const QString pages = folder.isEmpty() ? QStringLiteral("not found (looked in %1)").arg(HelpFolderCandidates(program))
                                           : QDir(folder).filePath(QStringLiteral("index.html"));
    std::printf("Usage: quillmark [Qt options]\n"
                "Quillmark, double-entry bookkeeping: the desktop client of a Quillmark server.\n\n"
                "  -h, --help     Show this text.\n"
                "  --version      Show the version.\n\n"
                "Help pages: %s\n",
                pages.toLocal8Bit().constData());
    return 0;
}

}  // namespace ui
