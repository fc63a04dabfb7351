#pragma once

#include <functional>

#include <QColor>
#include <QPalette>
#include <QString>

class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace ui::theme {

// The few colours the windows set themselves, where the toolkit's palette has no role for them.
// Each has a light shade (as the windows were designed) and a dark equivalent, chosen by the
// application's palette: the desktop's dark scheme, or one a test sets.
enum class Tint {
    Cream,       // read-only and looked-up boxes
    Mint,        // the fixed cells of the grids
    LightGreen,  // a box filled from the account picker
    Heading,     // maroon window headings
    Attention,   // red notes and "disabled"
    Good,        // green "active"
    Band,        // the main window's welcome band
    Muted,       // the main window's grey shortcut titles
    Frame,       // the splash window's frame
    Alarm,       // the background of a total that does not balance
};

bool IsDark(const QPalette& palette);
// The tint for the application's palette now.
QColor Colour(Tint tint);

// Calls `apply` now and again each time the application's palette changes, as long as `widget`
// lives, so that what it sets follows a switch between the light and the dark scheme.
void FollowPalette(QWidget* widget, std::function<void()> apply);

// Gives `widget` the style sheet `sheet`, in which {cream}, {mint}, {lightgreen}, {heading},
// {attention}, {good}, {band}, {muted}, {frame}, {alarm}, {base} (the palette's box background) and {text}
// stand for those colours, and keeps it following the palette.
void SetStyleSheet(QWidget* widget, const QString& sheet);

// A cell's background tint; the grid's FollowPaletteInCells keeps such cells following.
void SetCellTint(QTableWidgetItem* cell, Tint tint);
void FollowPaletteInCells(QTableWidget* grid);

}  // namespace ui::theme
