#pragma once
// A saved project whose menu title is of many lines, for the tests and benchmarks of titles
// higher than the page.
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/StyledString.h"

#include <QChar>
#include <QString>

#include <cstdint>

namespace menutest {

// A project whose main menu title has that many lines of the one letter, at 7,500 points in
// the colour (0x00BBGGRR) with an outline 50 pixels wide, saved at the path; false when it
// was not saved.
inline bool WriteTitleProject(const QString& path, int lines, QChar letter, std::uint32_t colour)
{
    CMainDoc document(true);
    if (!document.OnNewDocument())
        return false;
    CProjMenu& menu = *document.GetProject().GetMenu();
    menu.SetFlags(CProjMenu::HasMainPages);
    menu.RebindMenuItems(CProjMenu::HasMainPages);
    CStyledString& title = menu.GetPage(CProjMenuPage::MainPage, 0)->GetItem(MenuItemTitle, 0)->GetLabel();
    QString text(letter);
    text.reserve(lines * 3);
    for (int i = 1; i < lines; ++i) {
        text += QStringLiteral("\r\n");
        text += letter;
    }
    title.SetText(text);
    title.SetSize(7500);
    title.SetColor(colour);
    title.SetOutlineWidth(50);
    return document.OnSaveDocument(path);
}

} // namespace menutest
