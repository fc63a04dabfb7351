#pragma once

#include <QFont>
#include <QStringList>

#include "report/Fonts.hpp"

namespace report {

// The fonts reports are drawn with. The layouts name Times New Roman and Arial; every page is
// drawn with their metric twins Liberation Serif and Liberation Sans, named directly, so the
// desktop's font settings (aliases, a real Times New Roman, hinting) never move a column. Text in
// Arabic script (Urdu names) falls back to Noto Naskh Arabic or Noto Sans Arabic, which carry
// every Urdu letter; other scripts fall back through the system's fonts.

// The families a layout family is drawn with, in order of preference.
QStringList DrawingFamilies(Family family);

// Registers the report font files with the application's font database, once per process, from
// the folder "fonts" beside the program, share/quillmark/fonts of an installed program and then the
// system's font folders. Returns the families found nowhere (empty when all are there); those pages
// are drawn with whatever the system offers.
// Needs the application object.
QStringList LoadReportFonts();

// Report fonts are sized in font units of 1/288 inch, kFontUnitsPerPageUnit to a page unit: there a
// size in points is a whole number of pixels (10 pt is 40), which the font engine needs; at 1/96
// inch 10 pt would be 13.33 pixels, rounded to 13. Draw and measure them under a painter scaled
// down by this factor from page units.
inline constexpr int kFontUnitsPerPageUnit = 3;

// The font of `code` in font units: a pixel size, so the device's resolution does not enter, and
// unhinted, so text measures the same on screen, on paper and in PDF at every zoom.
QFont ReportFont(FontCode code);

}  // namespace report
