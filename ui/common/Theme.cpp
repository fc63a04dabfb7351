/*
 * Maps each Tint to a light and a dark colour and keeps widgets in step with the application's
 * palette. Colour picks the shade by comparing the lightness of the palette's window and window
 * text. PaletteWatch is one event filter on the application object. When the palette's cache key
 * really changes, it runs every registered PaletteFollower. Each follower is a child of its
 * widget, so it dies with that widget and unregisters itself. SetStyleSheet and
 * FollowPaletteInCells build on this: the first refills colour placeholders in a sheet, the second
 * re-tints grid cells that carry a stored Tint.
 */
#include "ui/common/Theme.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTableWidget>

namespace ui::theme {
namespace {

// Stored as an int in each tinted cell, so the re-tint pass can tell tinted cells from the others
// and recover which Tint to apply.
constexpr int kTintRole = Qt::UserRole + 0x5154;  // a cell's Tint, kept beside its background

struct Shades {
    QColor light;
    QColor dark;
};

// Light shade first, dark shade second; Colour chooses between them.
Shades ShadesOf(Tint tint) {
    switch (tint) {
        case Tint::Cream: return {QColor(255, 251, 240), QColor(60, 55, 42)};
        case Tint::Mint: return {QColor(192, 220, 192), QColor(42, 72, 50)};
        case Tint::LightGreen: return {QColor(192, 255, 192), QColor(34, 88, 44)};
        case Tint::Heading: return {QColor(128, 0, 0), QColor(240, 140, 130)};
        case Tint::Attention: return {QColor(255, 0, 0), QColor(255, 110, 100)};
        case Tint::Good: return {QColor(0, 128, 0), QColor(120, 210, 120)};
        case Tint::Band: return {QColor(0, 0, 160), QColor(24, 36, 110)};
        case Tint::Muted: return {QColor(96, 96, 96), QColor(180, 180, 180)};
        case Tint::Frame: return {QColor(30, 48, 96), QColor(110, 130, 180)};
        case Tint::Alarm: return {QColor(255, 225, 225), QColor(100, 36, 36)};
    }
    // Reached only for a value outside the enum, and yields two invalid QColors.
    return {};
}

class PaletteFollower;

// Qt tells only the top-level windows that the application's palette changed; this watches for
// that on the application object and tells every follower once per change.
class PaletteWatch : public QObject {
public:
    // Made on first use with qApp as its parent. If the application object has already deleted an
    // earlier watch, the QPointer is null again and a new watch is made.
    static PaletteWatch& Instance() {
        if (!Existing()) Existing() = new PaletteWatch;
        return *Existing();
    }
    // Null once the application object, which owns the watch, is gone.
    static QPointer<PaletteWatch>& Existing() {
        static QPointer<PaletteWatch> watch;
        return watch;
    }
    void Add(PaletteFollower* follower) { followers_.push_back(follower); }
    void Remove(PaletteFollower* follower) { followers_.removeAll(follower); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starting from the current palette's cache key means a change event that leaves the palette
    // as it was does not rerun the followers.
    PaletteWatch() : QObject(qApp), applied_(QApplication::palette().cacheKey()) { qApp->installEventFilter(this); }

    QList<PaletteFollower*> followers_;
    // Cache key of the palette last pushed to the followers.
    qint64 applied_;
};

// Runs its function when the application's palette has changed; owned by the widget it serves.
class PaletteFollower : public QObject {
public:
    // Parented to the widget, so Qt deletes the follower, and with it the registration, when the
    // widget goes.
    PaletteFollower(QWidget* widget, std::function<void()> apply) : QObject(widget), apply_(std::move(apply)) {
        PaletteWatch::Instance().Add(this);
    }
    ~PaletteFollower() override {
        // At shutdown the application object may already have deleted the watch; then there is
        // nothing to unregister from.
        if (PaletteWatch::Existing()) PaletteWatch::Existing()->Remove(this);
    }
    PaletteFollower(const PaletteFollower&) = delete;
    PaletteFollower& operator=(const PaletteFollower&) = delete;

    void Apply() { apply_(); }

private:
    std::function<void()> apply_;
};

bool PaletteWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange) {
        const qint64 key = QApplication::palette().cacheKey();
        // Several change events can arrive for one palette switch; comparing cache keys makes the
        // followers run once per real change.
        if (key != applied_) {
            applied_ = key;
            const auto followers = followers_;  // a follower's function may make or end others
            for (auto* follower : followers) {
                // Skips any follower removed during this pass, for example one destroyed by an
                // earlier follower's function, so a destroyed follower is never called.
                if (followers_.contains(follower)) follower->Apply();
            }
        }
    }
    // The event is never consumed, so the application and its widgets still receive it.
    return QObject::eventFilter(watched, event);
}

// Replaces each placeholder with the colour's #rrggbb name, using the palette at the time of the
// call; other text in braces is left alone. For example, {band} under a light palette becomes
// #0000a0.
QString Filled(QString sheet) {
    const QPalette palette = QApplication::palette();
    const struct {
        const char* name;
        QColor colour;
    } names[] = {
        {"{cream}", Colour(Tint::Cream)},           {"{mint}", Colour(Tint::Mint)},
        {"{lightgreen}", Colour(Tint::LightGreen)}, {"{heading}", Colour(Tint::Heading)},
        {"{attention}", Colour(Tint::Attention)},   {"{good}", Colour(Tint::Good)},
        {"{band}", Colour(Tint::Band)},             {"{muted}", Colour(Tint::Muted)},
        {"{frame}", Colour(Tint::Frame)},           {"{alarm}", Colour(Tint::Alarm)},
        {"{base}", palette.color(QPalette::Base)},
        {"{text}", palette.color(QPalette::Text)},
    };
    for (const auto& [name, colour] : names) sheet.replace(QLatin1String(name), colour.name());
    return sheet;
}

}  // namespace

bool IsDark(const QPalette& palette) {
    // Dark when the window background is less light than its text, such as a black window with
    // white text; equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor Colour(Tint tint) {
    const auto shades = ShadesOf(tint);
    return IsDark(QApplication::palette()) ? shades.dark : shades.light;
}

void FollowPalette(QWidget* widget, std::function<void()> apply) {
    // Applied once at once, so the widget is right before any palette change happens.
    apply();
    new PaletteFollower(widget, std::move(apply));
}

void SetStyleSheet(QWidget* widget, const QString& sheet) {
    // Captures the unfilled sheet, so each reapplication fills the placeholders with the new
    // palette's colours.
    FollowPalette(widget, [widget, sheet] { widget->setStyleSheet(Filled(sheet)); });
}

void SetCellTint(QTableWidgetItem* cell, Tint tint) {
    // The role is stored so that FollowPaletteInCells can later work out the shade again.
    cell->setData(kTintRole, static_cast<int>(tint));
    cell->setBackground(Colour(tint));
}

void FollowPaletteInCells(QTableWidget* grid) {
    // Unlike FollowPalette, this does not run at once: the cells already got their current shade
    // from SetCellTint.
    new PaletteFollower(grid, [grid] {
        for (int row = 0; row < grid->rowCount(); ++row) {
            for (int column = 0; column < grid->columnCount(); ++column) {
                QTableWidgetItem* cell = grid->item(row, column);
                // Empty cells and cells never given a tint keep their background.
                if (cell && cell->data(kTintRole).isValid()) {
                    cell->setBackground(Colour(static_cast<Tint>(cell->data(kTintRole).toInt())));
                }
            }
        }
    });
}

}  // namespace ui::theme
