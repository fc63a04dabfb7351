#pragma once

#include <QIcon>

namespace ui {

// The report preview's tool buttons.
enum class PreviewTool {
    Zoom100, FitWidth, FullPage, First, Previous, Next, Last, PrintSetup, Print,
    Save, Open, Html, Text, Pdf, Csv, Exit,
};

QIcon PreviewToolIcon(PreviewTool tool);

}  // namespace ui
