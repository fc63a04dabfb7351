/*
 * Draws list entries in two lines and builds the lists and caption bars that use them. paint draws
 * the style's item panel without text, icon or check box, then the check box at CheckRect. It then
 * draws the caption elided to one line and the note wrapped below it in a smaller, fainter font.
 * sizeHint measures the wrapped note at the width TextWidth leaves, so each entry is tall enough
 * for it. editorEvent toggles the check state on a left-button release over the box or on Space or
 * Select.
 */
#include "ui/admin/TwoLineList.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

namespace ui {
namespace {

// kMargin is the horizontal inset at each side and the gap beside the check box; kPadding is the
// vertical inset above and below the texts.
constexpr int kMargin = 6;
constexpr int kPadding = 3;

// Falls back to the application style when the option carries no widget.
QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

QFont SecondLineFont(const QFont& caption) {
    QFont font = caption;
    // Nine tenths of the caption's point size, so 10 pt gives 9 pt. A font sized in pixels reports
    // a pointSizeF of -1, so it gets a fixed 8 pt instead.
    font.setPointSizeF(caption.pointSizeF() > 0 ? caption.pointSizeF() * 0.9 : 8);
    return font;
}

// An entry counts as having a box whenever it holds any check-state value, checked or not.
bool HasCheckBox(const QModelIndex& index) { return index.data(Qt::CheckStateRole).isValid(); }

// The width the texts of an entry may take in a view whose entries are `entryWidth` wide.
int TextWidth(const QStyleOptionViewItem& option, const QModelIndex& index, int entryWidth) {
    // Example: a 200-wide entry with a 13-wide box leaves 200 - 12 - (13 + 6) = 169. The floor of
    // 20 keeps the width positive in very narrow views.
    int width = entryWidth - 2 * kMargin;
    // CheckRect is called with an empty rect only for its width, which comes from the style's
    // indicator metric alone.
    if (HasCheckBox(index)) width -= TwoLineItemDelegate::CheckRect(option, QRect()).width() + kMargin;
    return std::max(width, 20);
}

// The second line wraps at word boundaries, so a long description shows whole.
constexpr int kNoteFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

QRect TwoLineItemDelegate::CheckRect(const QStyleOptionViewItem& option, const QRect& entry) {
    QStyle* style = StyleOf(option);
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    // The box is right-aligned kMargin inside the entry (right() is inclusive, hence the +1) and
    // centred vertically. Example: an entry spanning x 0 to 199, 40 high, with a 13 by 13
    // indicator gives x 181 and y 13.
    return {entry.right() - kMargin - width + 1, entry.top() + (entry.height() - height) / 2, width, height};
}

void TwoLineItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QStyle* style = StyleOf(item);

    // The panel alone: selection, hover and focus; the texts and the box are placed below.
    QStyleOptionViewItem panel(item);
    panel.text.clear();
    panel.icon = QIcon();
    panel.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, item.widget);

    QRect text = item.rect.adjusted(kMargin, kPadding, -kMargin, -kPadding);
    if (HasCheckBox(index)) {
        QStyleOptionViewItem box(item);
        box.rect = CheckRect(item, item.rect);
        // The focus frame is dropped from the box so that only the panel shows focus.
        box.state &= ~QStyle::State_HasFocus;
        box.state |= item.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, item.widget);
        // The texts end kMargin left of the box so they never run under it.
        text.setRight(box.rect.left() - kMargin);
    }

    const bool selected = item.state & QStyle::State_Selected;
    const auto group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor ink = item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor note = ink;
    // An unselected note is drawn at alpha 150 of 255 so it looks fainter than the caption. On a
    // selected entry the full highlighted-text colour keeps it readable.
    if (!selected) note.setAlpha(150);

    painter->save();
    const QFontMetrics captionMetrics(item.font);
    painter->setFont(item.font);
    painter->setPen(ink);
    // The caption gets exactly one line at its own font height; the note takes whatever height is
    // left below that line.
    QRect line(text.left(), text.top(), text.width(), captionMetrics.height());
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, line.width()));
    const QFont noteFont = SecondLineFont(item.font);
    const QFontMetrics noteMetrics(noteFont);
    painter->setFont(noteFont);
    painter->setPen(note);
    painter->drawText(QRect(text.left(), line.bottom() + 1, text.width(), text.bottom() - line.bottom()), kNoteFlags,
                      index.data(kSecondLineRole).toString());
    painter->restore();
}

QSize TwoLineItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics captionMetrics(option.font);
    const QFontMetrics noteMetrics(SecondLineFont(option.font));
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Without a view to measure, a width of 200 is assumed.
    const int entryWidth = view ? view->viewport()->width() : 200;
    const int textWidth = TextWidth(option, index, entryWidth);
    const QString note = index.data(kSecondLineRole).toString();
    // The 100000-pixel height only leaves room for the wrap to run; only the bounding height is
    // used. Example: a 12-pixel caption and a note wrapping to two 11-pixel lines give 12 + 22 + 6
    // + 1 = 41.
    const QRect noteBounds = noteMetrics.boundingRect(QRect(0, 0, textWidth, 100'000), kNoteFlags, note);
    // An empty note still reserves one note line, so every entry keeps the same minimum height.
    const int noteHeight = std::max(noteMetrics.height(), noteBounds.height());
    return {entryWidth, captionMetrics.height() + noteHeight + 2 * kPadding + 1};
}

bool TwoLineItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    const auto flags = index.flags();
    // Entries without a box, or not checkable or not enabled, are left to the view's own handling.
    if (!HasCheckBox(index) || !(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool onBox = CheckRect(option, option.rect).contains(mouse->position().toPoint());
            // Other buttons, and clicks beside the box, fall through so that the view selects the
            // entry as usual.
            if (mouse->button() != Qt::LeftButton || !onBox) return false;
            // A press on the box is taken so that the click toggles once, on release.
            if (event->type() != QEvent::MouseButtonRelease) return true;
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
            break;
        }
        default:
            return false;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Flips between checked and unchecked; a partially checked entry becomes checked. The model's
    // setData result tells the view whether the event was handled.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QListWidget* MakeTwoLineList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setResizeMode(QListView::Adjust);  // entries grow taller when a narrower list wraps their notes
    list->setWordWrap(true);
    // Without a horizontal scroll bar the entries are always the viewport's width, so notes wrap
    // instead of scrolling.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is the delegate's parent, so the delegate is deleted with it.
    list->setItemDelegate(new TwoLineItemDelegate(list));
    return list;
}

QLabel* MakeListHeader(QWidget* parent, const char* name, const QString& caption) {
    auto* header = new QLabel(caption, parent);
    header->setObjectName(QString::fromLatin1(name));
    header->setMargin(3);
    header->setAutoFillBackground(true);
    // Filled with the palette's button colour so the caption reads as a bar rather than plain
    // text.
    header->setBackgroundRole(QPalette::Button);
    header->setFrameShape(QFrame::StyledPanel);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    return header;
}

}  // namespace ui
