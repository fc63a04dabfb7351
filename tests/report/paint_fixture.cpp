/*
 * Wraps the command-line PDF tools so tests can read back what an exporter wrote, and counts ink
 * in rendered page pictures. RunTool runs one program and returns its standard output; PdfText,
 * PdfPageCount and PdfFonts are built on it and parse that output. Any tool failure is recorded as
 * a gtest failure and returns an empty string, so it then shows up as empty text, a page count of
 * -1 or an empty font list. DarkPixels and DarkBounds share one darkness rule: gray below 160
 * counts as ink.
 */
#include "tests/report/paint_fixture.hpp"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace report_test {

std::string RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The 60-second wait keeps a hung tool from stalling the suite. A crash or a nonzero exit also
    // counts as failure, so partial output is never parsed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed (is poppler-utils installed?): "
                      << process.readAllStandardError().toStdString() << process.errorString().toStdString();
        // ADD_FAILURE does not stop the test, so callers get an empty string and their own checks
        // fail after it.
        return {};
    }
    return process.readAllStandardOutput().toStdString();
}

QString PdfText(const std::filesystem::path& pdf, int page) {
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // Pages are 1-based, and a page above zero limits output to that page alone. For page 3 the
    // arguments become -layout -enc UTF-8 -f 3 -l 3, then the PDF and a final "-" that sends the
    // text to standard output.
    if (page > 0) arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << QString::fromStdString(pdf.string()) << QStringLiteral("-");
    QString text = QString::fromStdString(RunTool(QStringLiteral("pdftotext"), arguments));
    // U+202A to U+202E are the directional embedding, override and pop marks. Removing them lets
    // contains() match text as it was written.
    text.remove(QRegularExpression(QStringLiteral("[\u202A-\u202E]")));
    return text.normalized(QString::NormalizationForm_KC);
}

int PdfPageCount(const std::filesystem::path& pdf) {
    const auto info = QString::fromStdString(RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())}));
    // Multiline mode lets ^ match the Pages: line anywhere in the output. No match gives -1, which
    // no real page count equals.
    const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

std::vector<PdfFont> PdfFonts(const std::filesystem::path& pdf) {
    const auto listing = QString::fromStdString(RunTool(QStringLiteral("pdffonts"), {QString::fromStdString(pdf.string())}));
    std::vector<PdfFont> fonts;
    const auto lines = listing.split('\n', Qt::SkipEmptyParts);
    // Two heading lines, then: name, type (several words), encoding, emb, sub, uni, object, generation.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // Splitting on runs of spaces breaks the multi-word type column, so columns are counted
        // from the right instead. Counting back from the end gives generation at -1, object -2,
        // uni -3, sub -4 and emb -5.
        const auto fields = lines[i].split(' ', Qt::SkipEmptyParts);
        if (fields.size() < 7) continue;
        QString name = fields.front();
        // A subset font's name starts with a six-character tag and a plus, as in
        // ABCDEF+LiberationSerif. Index 6 being '+' strips exactly that prefix.
        if (name.size() > 7 && name[6] == '+') name = name.mid(7);
        fonts.push_back({name.toStdString(), fields[fields.size() - 5] == QStringLiteral("yes")});
    }
    return fonts;
}

int DarkPixels(const QImage& image, const QRect& area) {
    int count = 0;
    // Clipping keeps pixel() inside the image; an area wholly outside gives 0. right() and
    // bottom() are inclusive, hence the <= bounds.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) count += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
    }
    return count;
}

QRect DarkBounds(const QImage& image, const QRect& area) {
    // A default QRect is null, and uniting null with a rectangle gives that rectangle. So the
    // first dark pixel sets the bounds, and an area without ink returns an empty rect.
    QRect bounds;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            // Dark pixels at (3,5) and (10,2) unite to left 3, top 2, right 10, bottom 5.
            if (qGray(image.pixel(x, y)) < 160) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

}  // namespace report_test
