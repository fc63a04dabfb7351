#pragma once

#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;

namespace ui::artwork {

// Pictures of the client, drawn in code so that they look the same on every desktop and need no
// image plug-in. Tool icons prefer the desktop theme's icon when it has one. Icons are painted at
// the size and pixel ratio they are shown at, pictures at the highest pixel ratio of the screens,
// so both stay sharp on high-density screens; both take their ink from the palette (light or dark).
enum class Tool { Options, Users, Security, Chart, Debit, Credit, Journal, OpeningBalance, Exit };

QIcon ToolIcon(Tool tool);
QPixmap ShortcutPicture(Tool tool);   // 40 x 40
QPixmap SplashPicture();              // 305 x 153
QPixmap LoginPicture();               // 64 x 96
QPixmap DecorationPicture(int width, int height);
QIcon ApplicationIcon();

// The account windows' tool buttons.
enum class AccountTool { Create, Change, ExpandAll, CollapseAll, Save };
QIcon AccountToolIcon(AccountTool tool);
// A chart node's folder: open while the node is expanded, closed otherwise.
QIcon AccountNodeIcon(bool expanded);

// The voucher windows' tool buttons (saving uses AccountTool::Save, leaving Tool::Exit).
enum class VoucherTool { Search, Cancel, DeleteRow };
QIcon VoucherToolIcon(VoucherTool tool);
// An icon drawn by `paint` on a 32 x 32 grid, at every size a tool button may ask for, with the
// palette's inks of the moment.
QIcon PaintedIcon(const std::function<void(QPainter&)>& paint);
// Outlines and ruled lines, and the paper of sheets and books, for the application's palette.
QColor Ink();
QColor Paper();

// The "..." of a box whose value can be chosen from a list.
QIcon EllipsisIcon();
// The date boxes' button that opens a calendar.
QIcon CalendarIcon();

// The users window's tool buttons, and the state a user row shows: active or disabled.
enum class UserTool { Create, Change };
QIcon UserToolIcon(UserTool tool);
QIcon UserStateIcon(bool active);

}  // namespace ui::artwork
