#pragma once
// Menu and toolbar definitions of the language pack.
//
// A menu definition (menus/<id>.txt) is UTF-8 text, one statement a line, '#' lines and
// blank lines ignored:
//   POPUP "text"                 opens a pop-up; its items follow up to the matching END
//   ITEM <command> "text" [GRAYED] [CHECKED]
//   SEPARATOR
//   END                          closes the innermost open pop-up
// The top level holds the entries of the menu bar. In a quoted text \t is a tab (the
// accelerator text follows it), \" a quote and \\ a backslash; '&' marks the mnemonic.
// Every pop-up holds at least one item and every POPUP has its END.
//
// A toolbar definition (toolbars/<id>.txt) lists the toolbar's buttons in order, one
// command number a line, SEPARATOR (or 0) for a gap. Its pictures are the strip
// pictures/<id>.png: one image per button that is not a separator, side by side, each as
// wide as the menu image size.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Menu flags of items and templates.
enum MenuFlag : unsigned {
    MF_STRING = 0x0,
    MF_GRAYED = 0x1,
    MF_DISABLED = 0x2,
    MF_CHECKED = 0x8,
    MF_POPUP = 0x10,
    MF_END = 0x80,
    MF_OWNERDRAW = 0x100,
    MF_BYPOSITION = 0x400,
    MF_SEPARATOR = 0x800,
};

// One item of a menu template, in template order: a pop-up's items follow it, and the last
// item of every level carries MF_END.
struct MenuTemplateItem {
    unsigned flags = 0;
    int command = 0; // 0 for pop-ups and separators
    QString text;
};

// The template of a menu definition; nothing when the text is malformed (unknown
// statement, bad number or quoting, unbalanced POPUP/END, empty pop-up or menu).
std::optional<std::vector<MenuTemplateItem>> ParseMenuDefinition(const QByteArray& text);

// Button commands of a toolbar definition (0 for separators); nothing when malformed.
std::optional<std::vector<int>> ParseToolbarDefinition(const QByteArray& text);
