#include "report/ReportFonts.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

namespace report {
namespace {

struct FontFile {
    const char* family;
    const char* file;
};

// The files of the drawing families. The Liberation fonts come from fonts-liberation2 (the
// fonts-liberation folder is older but metric-compatible too), the Arabic ones from fonts-noto-core.
constexpr FontFile kFontFiles[] = {
    {"Liberation Serif", "LiberationSerif-Regular.ttf"},   {"Liberation Serif", "LiberationSerif-Bold.ttf"},
    {"Liberation Sans", "LiberationSans-Regular.ttf"},     {"Liberation Sans", "LiberationSans-Bold.ttf"},
    {"Noto Naskh Arabic", "NotoNaskhArabic-Regular.ttf"},  {"Noto Naskh Arabic", "NotoNaskhArabic-Bold.ttf"},
    {"Noto Sans Arabic", "NotoSansArabic-Regular.ttf"},    {"Noto Sans Arabic", "NotoSansArabic-Bold.ttf"},
};

QStringList FontFolders() {
    QStringList folders;
    if (QCoreApplication::instance()) {
        // Beside the program (a build or a portable copy), then where an installed program's data lives.
        const QDir program(QCoreApplication::applicationDirPath());
        folders << program.filePath("fonts") << program.filePath("../share/quillmark/fonts");
    }
    for (const auto& folder : QString::fromUtf8(QUILLMARK_REPORT_FONT_DIRS).split(':', Qt::SkipEmptyParts)) {
        folders << folder;
    }
    return folders;
}

QStringList RegisterFontFiles() {
    const auto folders = FontFolders();
    QStringList missing;
    for (const auto& font : kFontFiles) {
        bool loaded = false;
        for (const auto& folder : folders) {
            const QString path = QDir(folder).filePath(QString::fromUtf8(font.file));
            if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
                loaded = true;
                break;
            }
        }
        // A file we could not find may still be installed where the system's font list sees it.
        const QString family = QString::fromUtf8(font.family);
        if (!loaded && !QFontDatabase::hasFamily(family) && !missing.contains(family)) missing << family;
    }
    return missing;
}

}  // namespace

QStringList DrawingFamilies(Family family) {
    if (family == Family::Serif) return {QStringLiteral("Liberation Serif"), QStringLiteral("Noto Naskh Arabic")};
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans Arabic")};
}

QStringList LoadReportFonts() {
    static const QStringList missing = RegisterFontFiles();
    return missing;
}

QFont ReportFont(FontCode code) {
    LoadReportFonts();
    const auto style = StyleOf(code);
    QFont font;
    font.setFamilies(DrawingFamilies(style.family));
    font.setStyleHint(style.family == Family::Serif ? QFont::Serif : QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    // A point is 96/72 page units, 4 font units.
    font.setPixelSize(style.points * 96 * kFontUnitsPerPageUnit / 72);
    return font;
}

}  // namespace report
