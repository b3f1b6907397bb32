/*
 * Tests the menu classes from the text parser up to pop-ups on the screen. A definition is parsed
 * into a flat list of template items, from which CCtrlMenu builds nested levels, each with a QMenu
 * and a record per item; later tests change either side and compare the two. Most tests load
 * kDefinition, so its positions and command numbers return in the expectations and must change
 * with it. Icon size and pictures are static and outlive a single menu, which is why picture tests
 * set the size first and count indexes from the list's length at the start.
 */
#include "controls/CtrlMenu.h"
#include "controls/MenuDefinition.h"
#include "tests/controls/ReviewPictures.h"

#include <QApplication>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// In this raw string \t stays a backslash and a letter; the parser turns it into a real tab. The
// text gives eleven items, since END lines and the comment produce none of their own.
const char kDefinition[] = R"(# a small menu
POPUP "&File"
    ITEM 100 "&New\tCtrl+N"
    ITEM 101 "&Open..."
    SEPARATOR
    POPUP "Recent &albums"
        ITEM 110 "Holiday"
        ITEM 111 "Garden" GRAYED
    END
    ITEM 102 "E&xit"
END
POPUP "&View"
    ITEM 200 "&Timeline\tF5" CHECKED
    ITEM 201 "&Thumbnails" GRAYED
END
)";

// Draws count pictures side by side on light grey, each with a two pixel margin that the toolbar
// loader is expected to make transparent. Picture i has hue i * 40, so the third has hue 80, and
// colours repeat only after nine pictures.
QImage Strip(int count, QSize size)
{
    QImage strip(size.width() * count, size.height(), QImage::Format_ARGB32);
    strip.fill(QColor(0xC0, 0xC0, 0xC0));
    for (int i = 0; i < count; ++i)
        for (int y = 2; y < size.height() - 2; ++y)
            for (int x = 2; x < size.width() - 2; ++x)
                strip.setPixelColor(i * size.width() + x, y, QColor::fromHsv(i * 40 % 360, 200, 200));
    return strip;
}

} // namespace

TEST(MenuDefinition, ParsesNestedPopupsWithEndFlags)
{
    const auto items = ParseMenuDefinition(kDefinition);
    ASSERT_TRUE(items);
    // Items come in reading order, each pop-up directly before its content: File is 0, Recent
    // albums 4 with its items at 5 and 6, Exit 7 and View 8. Nesting shows only in the flags,
    // where MF_END marks the last entry of a level.
    ASSERT_EQ(items->size(), 11u);
    const MenuTemplateItem& file = (*items)[0];
    EXPECT_EQ(file.flags, unsigned(MF_POPUP));
    EXPECT_EQ(file.text, QStringLiteral("&File"));
    EXPECT_EQ((*items)[1].command, 100);
    EXPECT_EQ((*items)[1].text, QStringLiteral("&New\tCtrl+N"));
    EXPECT_EQ((*items)[3].flags, unsigned(MF_SEPARATOR));
    EXPECT_EQ((*items)[6].flags, unsigned(MF_GRAYED | MF_END)); // last of the nested pop-up
    EXPECT_EQ((*items)[7].flags, unsigned(MF_END));             // last of File
    EXPECT_EQ((*items)[8].flags, unsigned(MF_POPUP | MF_END));  // last entry of the bar
    EXPECT_EQ((*items)[9].flags, unsigned(MF_CHECKED));
}

TEST(MenuDefinition, RejectsMalformedText)
{
    // Each text breaks one rule, and the parser must answer with an empty result instead of a
    // partial list.
    const char* bad[] = {
        "",
        "POPUP \"A\"\n ITEM 1 \"x\"\n",             // no END
        "POPUP \"A\"\nEND\n",                        // empty pop-up
        "END\n",                                     // END at the top
        "POPUP \"A\"\n ITEM x \"x\"\nEND\n",         // bad number
        "POPUP \"A\"\n ITEM 0 \"x\"\nEND\n",         // command 0 is a separator
        "POPUP \"A\"\n ITEM 1 \"x\nEND\n",           // unterminated text
        "POPUP \"A\"\n ITEM 1 \"x\" BOLD\nEND\n",    // unknown option
        "POPUP \"A\"\n MENUITEM 1 \"x\"\nEND\n",     // unknown statement
    };
    for (const char* text : bad)
        EXPECT_FALSE(ParseMenuDefinition(text)) << text;
    // SEPARATOR and a plain 0 both become 0, 0x65 is read as hexadecimal 101, and the comment line
    // adds no entry.
    EXPECT_EQ(*ParseToolbarDefinition("100\nSEPARATOR\n0x65\n# c\n0\n"), (std::vector<int>{100, 0, 101, 0}));
    EXPECT_FALSE(ParseToolbarDefinition("100\nabc\n"));
}

TEST(CtrlMenu, EndFlagClosesSeveralLevelsAtOnce)
{
    // B is the last entry of A and is itself a pop-up, so A cannot close until B does. The MF_END
    // on "one" ends both, and C then lands on the bar beside A, which gives the two bar entries
    // expected below.
    const std::vector<MenuTemplateItem> items = {
        {MF_POPUP, 0, QStringLiteral("A")},
        {MF_POPUP | MF_END, 0, QStringLiteral("B")}, // last entry of A
        {MF_END, 1, QStringLiteral("one")},          // last of B: closes B and A
        {MF_POPUP | MF_END, 0, QStringLiteral("C")},
        {MF_END, 2, QStringLiteral("two")},
    };
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuTemplate(items));
    ASSERT_EQ(menu.ItemCount(), 2);
    CCtrlMenu* a = menu.PopupAt(0);
    CCtrlMenu* c = menu.PopupAt(1);
    ASSERT_TRUE(a && c);
    ASSERT_EQ(a->ItemCount(), 1);
    ASSERT_NE(a->PopupAt(0), nullptr);
    EXPECT_EQ(a->PopupAt(0)->ItemCount(), 1);
    EXPECT_EQ(c->ItemCount(), 1);
    EXPECT_EQ(menu.FindItem(2).first, c);

    // A template that ends inside a pop-up builds nothing.
    CCtrlMenu broken;
    // No item carries MF_END, so the list runs out while A is still open. Nothing may be left
    // behind, not even A.
    EXPECT_FALSE(broken.LoadMenuTemplate({{MF_POPUP, 0, QStringLiteral("A")}, {0, 1, QStringLiteral("x")}}));
    EXPECT_EQ(broken.ItemCount(), 0);
}

TEST(CtrlMenu, BarEntriesStayPlainWhilePopupItemsAreOwnerDrawn)
{
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuText(kDefinition));
    EXPECT_TRUE(menu.IsBar());
    // The comparison is exact: View is the last bar entry and had MF_END in the template, yet its
    // record must not keep that flag.
    for (const auto& record : menu.Records())
        EXPECT_EQ(record->flags, unsigned(MF_POPUP | MF_BYPOSITION)) << record->text.toStdString();
    CCtrlMenu* file = menu.PopupAt(0);
    ASSERT_NE(file, nullptr);
    for (const auto& record : file->Records())
        EXPECT_TRUE(record->flags & MF_OWNERDRAW) << record->text.toStdString();
    EXPECT_TRUE(CCtrlMenu::IsOwnMenu(file));
    EXPECT_TRUE(CCtrlMenu::IsOwnMenuHandle(file->Menu()));

    // AppendPopup takes over the new menu and returns a pointer to it, so the item goes into Tools
    // and not onto the bar.
    menu.AppendPopup(std::make_unique<CCtrlMenu>(), QStringLiteral("&Tools"))->AppendItem(0, 300, QStringLiteral("x"));
    menu.AppendItem(0, 301, QStringLiteral("&Help"));
    // Only bar entries that open a pop-up are checked here; the Help item added above is a plain
    // command.
    for (const auto& record : menu.Records())
        if (record->popup) {
            EXPECT_FALSE(record->flags & MF_OWNERDRAW) << record->text.toStdString();
        }

    // item states come from the definition
    CCtrlMenu* view = menu.PopupAt(1);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->Menu()->actions().at(0)->isChecked());
    EXPECT_FALSE(view->Menu()->actions().at(1)->isEnabled());
    EXPECT_EQ(CCtrlMenu::CommandOf(view->Menu()->actions().at(0)), 200);

    QMenuBar bar;
    menu.FillMenuBar(&bar);
    // File and View from the definition, then Tools and Help appended above.
    EXPECT_EQ(bar.actions().size(), 4);
    EXPECT_EQ(bar.actions().at(0)->text(), QStringLiteral("&File"));

    // Kept because DestroyMenu takes the handle out of the known menus, and the test then asks
    // about this very pointer. The menu bar filled earlier must lose its entries as well.
    QMenu* fileHandle = file->Menu();
    menu.DestroyMenu();
    EXPECT_FALSE(CCtrlMenu::IsOwnMenuHandle(fileHandle));
    EXPECT_TRUE(bar.actions().isEmpty());
}

TEST(CtrlMenu, ToolbarPicturesGoToItemsOfTheirCommands)
{
    CCtrlMenu::SetIconSize(16, 15);
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuText(kDefinition));
    // The list may already hold pictures registered elsewhere in the process, so each index below
    // is relative to this count.
    const int before = CCtrlMenu::SharedImageCount();
    // buttons 100, gap, 999 (not in the menu), 110, 200: pictures 0, 1, 2, 3
    ASSERT_TRUE(menu.LoadToolBar({100, 0, 999, 110, 200}, Strip(4, QSize(16, 15))));
    // Commands 100, 110 and 200 start their groups at before, before + 4 and before + 8. Command
    // 999 uses up a picture of the strip but gets no group.
    EXPECT_EQ(CCtrlMenu::SharedImageCount(), before + 12); // three groups of four

    CCtrlMenu* file = menu.PopupAt(0);
    const int newImage = file->Records()[0]->imageIndex;
    EXPECT_EQ(newImage, before);
    EXPECT_EQ(file->Records()[1]->imageIndex, -1); // 101 has no button
    const int recentImage = file->PopupAt(3)->Records()[0]->imageIndex;
    EXPECT_EQ(recentImage, before + 4);
    // the light grey of the strip is transparent
    EXPECT_EQ(qAlpha(CCtrlMenu::SharedImage(newImage)->pixel(0, 0)), 0);
    // the picture of 110 is the third of the strip (the gap takes none, 999 takes one)
    EXPECT_EQ(QColor(CCtrlMenu::SharedImage(recentImage)->pixel(8, 7)).rgb(), QColor::fromHsv(80, 200, 200).rgb());

    // registering a command again keeps its group
    EXPECT_EQ(CCtrlMenu::AddSharedImage(Strip(1, QSize(16, 15)), 100), newImage);
    EXPECT_EQ(CCtrlMenu::SharedImageCount(), before + 12);

    // an item appended later finds the picture already registered for its command
    file->AppendItem(0, 200, QStringLiteral("Timeline again"));
    EXPECT_EQ(file->Records().back()->imageIndex, before + 8);

    EXPECT_FALSE(menu.LoadToolBar({100}, QImage()));
}

TEST(CtrlMenu, AcceleratorsArePaddedToTheWidestLabel)
{
    CCtrlMenu menu;
    menu.AppendItem(0, 1, QStringLiteral("Open\tCtrl+O"));
    menu.AppendItem(0, 2, QStringLiteral("Save as copy"));
    menu.AppendItem(0, 3, QStringLiteral("Cut\tCtrl+X"));
    menu.AppendItem(0, 0, QString());
    // A made-up font with blanks of 3 and other characters of 7 units, so the expected widths do
    // not depend on installed fonts and padding cannot always hit the target exactly.
    auto width = [](const QString& s) {
        int w = 0;
        for (QChar c : s)
            w += c == QLatin1Char(' ') ? 3 : 7;
        return w;
    };
    menu.PadAccelerators(width);
    // The trailing blank keeps a gap after the widest label: ten letters and three blanks make 79.
    // "Open" (28) reaches 79 with 17 blanks, while "Cut" (21) needs 20 and ends at 81, so the
    // check allows less than one blank of excess.
    const int widest = width(QStringLiteral("Save as copy "));
    QString text;
    for (int position : {0, 2}) {
        ASSERT_TRUE(menu.GetItemText(position, true, text));
        const QString label = text.left(text.indexOf(QLatin1Char('\t')));
        EXPECT_GE(width(label), widest);
        EXPECT_LT(width(label) - 3, widest) << "one space fewer would do";
    }
    ASSERT_TRUE(menu.GetItemText(1, true, text));
    // An item without an accelerator gets no padding, even though it sets the width for the
    // others.
    EXPECT_EQ(text, QStringLiteral("Save as copy"));
    // Command 3 is Cut at position 2, whereas position 3 is the separator, so mixing up the two
    // ways of counting would show here.
    ASSERT_TRUE(menu.GetItemText(3, false, text)); // by command
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cut ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\tCtrl+X")));
}

TEST(CtrlMenu, MenuCharactersFindMarkedItems)
{
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuText(kDefinition));
    QMenu* file = menu.PopupAt(0)->Menu();
    // The answer packs two numbers: 2 in the high word asks for the item to be run, and the low
    // word is its position. Case does not matter, and separators and pop-ups count, which puts
    // Exit at 4.
    EXPECT_EQ(CCtrlMenu::OnMenuChar(QLatin1Char('o'), MF_POPUP, file), (2 << 16) | 1);
    EXPECT_EQ(CCtrlMenu::OnMenuChar(QLatin1Char('X'), MF_POPUP, file), (2 << 16) | 4);
    EXPECT_EQ(CCtrlMenu::OnMenuChar(QLatin1Char('q'), MF_POPUP, file), 0);
    EXPECT_EQ(CCtrlMenu::OnMenuChar(QLatin1Char('o'), 0, file), 0); // not a pop-up
    // A QMenu that belongs to no CCtrlMenu gets 0, as does a character without a match.
    QMenu plain;
    EXPECT_EQ(CCtrlMenu::OnMenuChar(QLatin1Char('o'), MF_POPUP, &plain), 0);
}

TEST(CtrlMenu, SyncTakesOverChangesMadeToTheMenu)
{
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuText(kDefinition));
    CCtrlMenu* file = menu.PopupAt(0);
    QMenu* handle = file->Menu();
    // This copy of the list keeps its order while the menu changes below, so actions[4] still
    // means Exit after an insertion and a removal.
    QList<QAction*> actions = handle->actions();
    QString oldText;
    ASSERT_TRUE(file->GetItemText(0, true, oldText));
    actions[1]->setText(QStringLiteral("&Open album..."));
    actions[0]->setText(QString()); // an empty current text keeps the old one
    auto* extra = new QAction(QStringLiteral("&Print"), handle);
    // The action's data carries the command number, which the sync reads into the new record.
    extra->setData(150);
    handle->insertAction(actions[2], extra);
    handle->removeAction(actions[4]); // Exit
    // The changes above went straight to the QMenu. This call, meant for the moment a pop-up
    // opens, brings the records into line with it.
    CCtrlMenu::OnInitMenuPopup(handle);

    // Five items, one added and one removed. Print was inserted before the separator, so its
    // record is at 2.
    ASSERT_EQ(file->Records().size(), 5u);
    QString text;
    ASSERT_TRUE(file->GetItemText(0, true, text));
    EXPECT_EQ(text, oldText);
    ASSERT_TRUE(file->GetItemText(1, true, text));
    EXPECT_EQ(text, QStringLiteral("&Open album..."));
    EXPECT_EQ(file->Records()[2]->command, 150);
    EXPECT_TRUE(file->Records()[2]->flags & MF_OWNERDRAW);
    EXPECT_EQ(menu.FindItem(102).first, nullptr);
    // removeAction only takes an action out of the menu and does not delete it.
    delete actions[4];
}

TEST(CtrlMenu, RemovingItemsAndPopups)
{
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuText(kDefinition));
    CCtrlMenu* file = menu.PopupAt(0);
    QMenu* recent = file->PopupAt(3)->Menu();
    // By command the search covers nested levels too, so the call on the bar reaches Garden. By
    // position only the level's own items count.
    EXPECT_TRUE(menu.RemoveItem(111, false)); // inside the nested pop-up
    EXPECT_EQ(menu.FindItem(111).first, nullptr);
    EXPECT_TRUE(file->RemoveItem(3, true)); // the nested pop-up itself
    EXPECT_FALSE(CCtrlMenu::IsOwnMenuHandle(recent));
    EXPECT_EQ(file->ItemCount(), 4);
    EXPECT_EQ(file->Records().size(), 4u);
    // Removing Recent albums left New, Open, the separator and Exit, so the separator is still at
    // 2.
    EXPECT_TRUE(file->RemoveItem(2, true)); // the separator
    EXPECT_EQ(file->ItemCount(), 3);
    EXPECT_FALSE(menu.RemoveItem(4242, false));
    EXPECT_FALSE(file->RemoveItem(9, true));
}

TEST(CtrlMenu, MissingDefinitionLeavesTheMenuAsItWas)
{
    CCtrlMenu menu;
    menu.AppendItem(0, 5, QStringLiteral("Keep"));
    EXPECT_FALSE(menu.LoadMenuId(31999));
    EXPECT_FALSE(menu.LoadMenu(QStringLiteral("not a number")));
    // The text lacks its END. Parsing has to succeed before the old items are given up, or Keep
    // would be lost.
    EXPECT_FALSE(menu.LoadMenuText("POPUP \"A\"\n"));
    EXPECT_EQ(menu.ItemCount(), 1);
    EXPECT_FALSE(menu.LoadToolBar(31999));
}

TEST(CtrlMenuLook, OpenPopupMeasuresItemsAndIsSavedForReview)
{
    CCtrlMenu::SetIconSize(16, 15);
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuText(kDefinition));
    menu.LoadToolBar({100, 101, 200}, Strip(3, QSize(16, 15)));
    for (int index : {0, 1}) {
        QMenu* popup = menu.PopupAt(index)->Menu();
        popup->popup(QPoint(20, 20));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        const QList<QAction*> actions = popup->actions();
        const QRect item = popup->actionGeometry(actions[0]);
        // The item must be as high as the 15 pixel icon plus 7 pixels of room around it.
        EXPECT_GE(item.height(), 15 + 7);
        if (index == 0) {
            EXPECT_EQ(popup->actionGeometry(actions[2]).height(), 3); // separator
            // Highlights Open so that the saved picture shows a selected item as well.
            popup->setActiveAction(actions[1]);
        }
        const QImage look = review::Grab(*popup);
        review::Save(look, QStringLiteral("menu-popup%1").arg(index));
        // the image column differs from the item background beside the text
        const QPoint column = item.topLeft() + QPoint(2, item.height() - 2);
        const QPoint body = item.topRight() + QPoint(-3, item.height() / 2);
        if (index == 0) {
            EXPECT_NE(look.pixel(column), look.pixel(body));
        }
        popup->hide();
    }
}

TEST(CtrlMenu, TypedMnemonicTriggersTheItem)
{
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuText(kDefinition));
    QMenu* file = menu.PopupAt(0)->Menu();
    // The spy has to exist before the key is sent, since it records only signals that come after
    // its creation.
    QSignalSpy triggered(file, &QMenu::triggered);
    file->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QTest::keyClick(file, Qt::Key_X);
    ASSERT_EQ(triggered.count(), 1);
    // The signal's argument is the triggered action, and 102 is Exit, whose marked letter is x.
    EXPECT_EQ(CCtrlMenu::CommandOf(triggered.at(0).at(0).value<QAction*>()), 102);
}
