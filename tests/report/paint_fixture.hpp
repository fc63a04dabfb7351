#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

namespace report_test {

// Runs a program of the PDF tools (pdftotext, pdfinfo, pdffonts, pdftoppm) and returns what it
// printed; fails the test when it cannot run or ends with an error.
std::string RunTool(const QString& program, const QStringList& arguments);

// The PDF's text as pdftotext lays it out (one page or all), with the direction marks it adds
// around right-to-left runs removed and Arabic presentation forms folded back to their letters
// (NFKC), so text reads as it was written.
QString PdfText(const std::filesystem::path& pdf, int page = 0);
int PdfPageCount(const std::filesystem::path& pdf);

// The fonts pdffonts lists: name (without a subset prefix) and whether it is embedded.
struct PdfFont {
    std::string name;
    bool embedded;
};
std::vector<PdfFont> PdfFonts(const std::filesystem::path& pdf);

// Dark pixels (text and rules) inside `area`, and the bounds of all dark pixels in it.
int DarkPixels(const QImage& image, const QRect& area);
QRect DarkBounds(const QImage& image, const QRect& area);

}  // namespace report_test
