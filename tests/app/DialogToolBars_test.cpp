// The tool bars of the dialogs the main window opens, used as a person uses them: the
// caption editor's buttons on the slide settings' captions and subtitle tabs and in the DVD
// menu's button dialog, clicked with the mouse (and Ctrl+B typed in the text) while the main
// window keeps its command states up to date as it does at every change of the focus. Each
// click shows on its button and on the text it edits, and the document keeps the result.
#include "AppTestSupport.h"
#include "SheetPages.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMenu.h"
#include "app/PanelMenuObj.h"
#include "app/PanelMgr.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlMenu.h"
#include "controls/CtrlTabBtm.h"
#include "controls/CtrlTabPanel.h"
#include "controls/CtrlToolBar.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/ProjMenu.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "dialogs/DlgColorPicker.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgPicConfSubp.h"
#include "dialogs/DlgPicConfTxt.h"
#include "editors/CtrlTxtEdit.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/dialogs/DialogTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using Check = std::function<bool(const CStyledString&)>;

// The colour a person types into the colour dialog, and what the text stores (0x00BBGGRR).
constexpr char kTypedColour[] = "FF8000";
constexpr std::uint32_t kStoredColour = 0x000080FF;
// A step that types Ctrl+B in the text instead of clicking.
constexpr int kCtrlB = 0;

Check Style(std::uint32_t mask, std::uint32_t bits)
{
    return [mask, bits](const CStyledString& s) { return (s.GetStyle() & mask) == bits; };
}

Check OutlineWidth(int width)
{
    return [width](const CStyledString& s) {
        int w = -1;
        s.GetOutline(nullptr, &w);
        return w == width;
    };
}

Check TextColour()
{
    return [](const CStyledString& s) { return s.GetColor() == kStoredColour; };
}

Check OutlineColour()
{
    return [](const CStyledString& s) {
        std::uint32_t colour = 0;
        s.GetOutline(&colour, nullptr);
        return colour == kStoredColour;
    };
}

enum Road { kCaptions, kSubtitle, kMenuButton };

QAction* FindMenuItem(QMenu* menu, int command)
{
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* found = FindMenuItem(action->menu(), command))
                return found;
        } else if (CCtrlMenu::CommandOf(action) == command) {
            return action;
        }
    }
    return nullptr;
}


void Click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
}

QToolButton* ButtonOf(CCtrlTxtEdit& editor, int command)
{
    QAction* action = editor.Action(command);
    return action ? qobject_cast<QToolButton*>(editor.ToolBar()->widgetForAction(action)) : nullptr;
}


class DialogToolBars : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        thumbs = app->GetMainView()->GetPanelMgr()->GetMainPanel()->GetThumbView();
        thumbs->DropFiles({apptest::MakePicture(dir, "beach.png", QColor(0x3a, 0x8f, 0xd0))});
        ASSERT_EQ(thumbs->GetItemCount(), 1);
    }
    // The main window refreshes its command states (it does at every change of the focus).
    void Settle()
    {
        frame->UpdateCommandStates();
        QApplication::processEvents();
    }
    // Clicks the editor's button (a colour button gets the colour typed into its dialog),
    // or types Ctrl+B in the text.
    void Use(CCtrlTxtEdit& editor, int command, const char* typed = kTypedColour)
    {
        Settle();
        if (command == kCtrlB) {
            // The window manager gives the dialog back its activation after the colour dialog.
            QApplication::setActiveWindow(editor.window());
            editor.Edit()->setFocus();
            QTest::keyClick(editor.Edit(), Qt::Key_B, Qt::ControlModifier);
        } else {
            dlgtest::ModalAnswer<CDlgColorPicker> colour([typed](CDlgColorPicker& picker) {
                picker.HexField()->setFocus();
                picker.HexField()->selectAll();
                QTest::keyClicks(picker.HexField(), QString::fromLatin1(typed));
                Click(picker.OkButton());
            });
            QToolButton* button = ButtonOf(editor, command);
            ASSERT_NE(button, nullptr) << command;
            ASSERT_TRUE(button->isVisible()) << command;
            QTest::mouseClick(button, Qt::LeftButton);
        }
        Settle();
    }

    // Turns the DVD menu's pages on with the menu bar's structure button and double-clicks
    // the main page's title; the dialog that opens goes to the answer.
    void OpenMenuTitleDialog(CPanelMenuObj** title, const std::function<void(CPanelMenuObjEdit&)>& answer)
    {
        Choose(32793);
        CPanelMenu& menuPanel = *app->GetMainView()->GetPanelMgr()->GetMenuPanel();
        ASSERT_TRUE(menuPanel.isVisible());
        {
            QTimer pick;
            pick.setInterval(5);
            QObject::connect(&pick, &QTimer::timeout, [&] {
                if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                    if (QAction* all = FindMenuItem(popup, CPanelMenu::kCmdAllPages)) {
                        pick.stop();
                        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(all).center());
                    }
            });
            pick.start();
            Click(menuPanel.StructureButton());
            ASSERT_TRUE(apptest::WaitFor([&] { return !pick.isActive(); }));
            QApplication::processEvents();
        }
        CCtrlCanvasWithGuide& canvas = *menuPanel.Canvas();
        for (CCtrlCanvasObj* object : canvas.Objects())
            if (auto* o = static_cast<CPanelMenuObj*>(object); o->GetItem()->GetKind() == MenuItemTitle)
                *title = o;
        ASSERT_NE(*title, nullptr);
        const QPoint at = (*title)->GetScaledRect(canvas.GetScale(true), canvas.GetScale(false)).ToQRect().center();
        dlgtest::ModalAnswer<CPanelMenuObjEdit> modal(answer);
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, at);
        QTest::mouseDClick(&canvas, Qt::LeftButton, {}, at);
    }

    // Runs `run` in every caption editor a person reaches: a new caption "Sunset" on the
    // captions tab of the slide settings (chosen from the Slide menu; then `onCaption`, on
    // that tab), the subtitle tab, and the button dialog of the DVD menu's title, which
    // `title` is set to.
    void RunInEveryEditor(const std::function<void(Road, CCtrlTxtEdit&)>& run,
                          const std::function<void(CDlgPicConfPage_Txt&, CCtrlTxtEdit&)>& onCaption,
                          CPanelMenuObj** title)
    {
        thumbs->setFocus();
        thumbs->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
        bool sheetSeen = false;
        {
            dlgtest::ModalAnswer<CDlgPicConf> answer([&](CDlgPicConf& sheet) {
                sheetSeen = true;
                CDlgPicConfPage& main = *sheet.GetMainPage();
                auto* captions = apptest::ShowSubPage<CDlgPicConfPage_Txt>(main);
                ASSERT_NE(captions, nullptr);
                CCtrlTxtEdit& editor = *captions->Editor();
                Click(captions->AddButton());
                Click(captions->EditButton());
                ASSERT_TRUE(editor.isVisible());
                QTest::keyClicks(editor.Edit(), QStringLiteral("Sunset"));
                run(kCaptions, editor);
                if (onCaption)
                    onCaption(*captions, editor);

                auto* subtitle = apptest::ShowSubPage<CDlgPicConfPage_Subp>(main);
                ASSERT_NE(subtitle, nullptr);
                run(kSubtitle, *subtitle->Editor());
                QTest::keyClick(&sheet, Qt::Key_Escape);
            });
            Choose(32855);
        }
        ASSERT_TRUE(sheetSeen);

        // The DVD menu: its pages turned on with the structure button, the title's dialog
        // opened with a double click.
        bool buttonDialogSeen = false;
        OpenMenuTitleDialog(title, [&](CPanelMenuObjEdit& dialog) {
            buttonDialogSeen = true;
            apptest::ClickTab(*dialog.TabPanel(), 0);
            run(kMenuButton, *dialog.TextTab()->Editor());
            dialog.accept();
        });
        ASSERT_TRUE(buttonDialogSeen);
    }

    QTemporaryDir dir;
    CPanelMainThumb* thumbs = nullptr;
};

TEST_F(DialogToolBars, CaptionEditorButtonsChangeTheTextTheyShowInEveryDialog)
{
    const struct Case {
        Road road;
        int command;  // the button clicked, or Ctrl+B typed
        Check effect; // on the text edited, then in the document
        int pressed;  // the button afterwards: 1 pressed, 0 released, -1 a push button
    } cases[] = {
        {kCaptions, CCtrlTxtEdit::kCmdBold, Style(SsBold, SsBold), 1},
        {kCaptions, CCtrlTxtEdit::kCmdItalic, Style(SsItalic, SsItalic), 1},
        {kCaptions, CCtrlTxtEdit::kCmdUnderline, Style(SsUnderline, SsUnderline), 1},
        {kCaptions, CCtrlTxtEdit::kCmdOutline, OutlineWidth(1), 1},
        {kCaptions, CCtrlTxtEdit::kCmdLeft, Style(SsHorzMask, SsLeft), 1},
        {kCaptions, CCtrlTxtEdit::kCmdRight, Style(SsHorzMask, SsRight), 1},
        {kCaptions, CCtrlTxtEdit::kCmdRight, Style(SsHorzMask, SsRight), 1}, // stays pressed
        {kCaptions, CCtrlTxtEdit::kCmdTop, Style(SsVertMask, SsTop), 1},
        {kCaptions, CCtrlTxtEdit::kCmdMiddle, Style(SsVertMask, SsMiddle), 1},
        {kCaptions, CCtrlTxtEdit::kCmdTextColour, TextColour(), -1},
        {kCaptions, CCtrlTxtEdit::kCmdOutlineColour, OutlineColour(), -1},
        {kCaptions, CCtrlTxtEdit::kCmdBold, Style(SsBold, 0), 0},
        {kCaptions, kCtrlB, Style(SsBold, SsBold), 1},
        {kCaptions, CCtrlTxtEdit::kCmdOutline, OutlineWidth(0), 0},
        // A subtitle starts bold.
        {kSubtitle, CCtrlTxtEdit::kCmdBold, Style(SsBold, 0), 0},
        {kSubtitle, CCtrlTxtEdit::kCmdBold, Style(SsBold, SsBold), 1},
        {kSubtitle, kCtrlB, Style(SsBold, 0), 0},
        {kSubtitle, CCtrlTxtEdit::kCmdLeft, Style(SsHorzMask, SsLeft), 1},
        // A menu title starts bold.
        {kMenuButton, CCtrlTxtEdit::kCmdBold, Style(SsBold, 0), 0},
        {kMenuButton, CCtrlTxtEdit::kCmdTop, Style(SsVertMask, SsTop), 1},
        {kMenuButton, CCtrlTxtEdit::kCmdTextColour, TextColour(), -1},
        {kMenuButton, kCtrlB, Style(SsBold, SsBold), 1},
    };
    // The cases of a road in order; what the text looked like at the end is kept.
    std::map<Road, QString> shown;
    const auto run = [&](Road road, CCtrlTxtEdit& editor) {
        ASSERT_NE(editor.GetStyledString(), nullptr);
        for (const Case& c : cases) {
            if (c.road != road)
                continue;
            SCOPED_TRACE(testing::Message() << "road " << road << ", command " << c.command);
            Use(editor, c.command);
            EXPECT_TRUE(c.effect(*editor.GetStyledString()));
            const int command = c.command == kCtrlB ? int(CCtrlTxtEdit::kCmdBold) : c.command;
            QToolButton* button = ButtonOf(editor, command);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isEnabled());
            if (c.pressed >= 0) {
                EXPECT_EQ(button->isChecked(), c.pressed == 1);
            }
        }
        // Every button of the bar stays usable.
        for (QAction* action : editor.ToolBar()->actions()) {
            if (!action->isSeparator()) {
                EXPECT_TRUE(action->isEnabled()) << action->toolTip().toStdString();
            }
        }
        shown[road] = editor.GetStyledString()->GetStyleKey();
    };

    CPanelMenuObj* title = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunInEveryEditor(run, {}, &title));
    CSlide* slide = thumbs->Slides().GetAlbum()->GetSlide(0);
    ASSERT_EQ(slide->GetCaptionCount(), 1);
    EXPECT_EQ(slide->GetCaption(0)->GetStyledText().GetText(), QStringLiteral("Sunset"));
    EXPECT_EQ(slide->GetCaption(0)->GetStyledText().GetStyleKey(), shown[kCaptions]);
    EXPECT_EQ(slide->GetSubtitle().GetStyleKey(), shown[kSubtitle]);
    EXPECT_EQ(title->GetItem()->GetLabel().GetStyleKey(), shown[kMenuButton]);
}


// The pixels of the button, as drawn, that are of the colour (0x00BBGGRR).
int PixelsOf(QToolButton* button, std::uint32_t colour)
{
    const QColor wanted(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            count += drawn.pixelColor(x, y) == wanted ? 1 : 0;
    return count;
}

std::uint32_t OutlineOf(const CStyledString& s)
{
    std::uint32_t colour = 0;
    s.GetOutline(&colour, nullptr);
    return colour;
}

// The colour bar of a button is 14 x 2 pixels inside its edge.
constexpr int kBarPixels = 28;

// The colour buttons' bars show the colours of the text being edited: the colour chosen
// through the button at once, and another caption's colours when it is chosen.
TEST_F(DialogToolBars, ColourButtonsShowTheColoursInForce)
{
    const struct Case {
        Road road;
        int command;
    } cases[] = {
        {kCaptions, CCtrlTxtEdit::kCmdTextColour},
        {kCaptions, CCtrlTxtEdit::kCmdOutlineColour},
        {kSubtitle, CCtrlTxtEdit::kCmdTextColour},
        {kSubtitle, CCtrlTxtEdit::kCmdOutlineColour},
        {kMenuButton, CCtrlTxtEdit::kCmdTextColour},
    };
    // Each button of the road's editor shows the colour of the text as it is now.
    const auto expectBars = [](CCtrlTxtEdit& editor, const std::string& where) {
        const CStyledString& text = *editor.GetStyledString();
        for (const auto& [command, colour] : {std::pair{int(CCtrlTxtEdit::kCmdTextColour), text.GetColor()},
                                              std::pair{int(CCtrlTxtEdit::kCmdOutlineColour), OutlineOf(text)}}) {
            QToolButton* button = ButtonOf(editor, command);
            ASSERT_NE(button, nullptr) << where << " " << command;
            EXPECT_GE(PixelsOf(button, colour), kBarPixels) << where << " " << command;
        }
    };
    const auto run = [&](Road road, CCtrlTxtEdit& editor) {
        ASSERT_NE(editor.GetStyledString(), nullptr);
        for (const Case& c : cases) {
            if (c.road != road)
                continue;
            SCOPED_TRACE(testing::Message() << "road " << road << ", command " << c.command);
            EXPECT_EQ(PixelsOf(ButtonOf(editor, c.command), kStoredColour), 0) << "before";
            Use(editor, c.command);
            EXPECT_TRUE(c.command == CCtrlTxtEdit::kCmdTextColour ? TextColour()(*editor.GetStyledString())
                                                                   : OutlineColour()(*editor.GetStyledString()));
            expectBars(editor, "after the colour dialog");
        }
    };

    auto onCaption = [&](CDlgPicConfPage_Txt& captions, CCtrlTxtEdit& editor) {
        review::Save(review::Grab(*editor.ToolBar()), QStringLiteral("caption-colour-buttons"), QStringLiteral("app"));

        // A second caption made green, then the first again, chosen in the list.
        Click(captions.EditButton());
        Click(captions.AddButton());
        EXPECT_EQ(captions.SelectedRow(), 1);
        Click(captions.EditButton());
        Use(editor, CCtrlTxtEdit::kCmdTextColour, "00C000");
        EXPECT_EQ(editor.GetStyledString()->GetColor(), 0x0000C000u);
        expectBars(editor, "second caption");
        EXPECT_EQ(PixelsOf(ButtonOf(editor, CCtrlTxtEdit::kCmdTextColour), kStoredColour), 0);
        Click(captions.EditButton());
        QRect row;
        if (captions.List()->GetItemRect(0, row))
            QTest::mouseClick(captions.List()->viewport(), Qt::LeftButton, {}, row.center());
        Settle();
        EXPECT_EQ(captions.SelectedRow(), 0);
        EXPECT_TRUE(TextColour()(*editor.GetStyledString()));
        expectBars(editor, "first caption again");
        EXPECT_EQ(PixelsOf(ButtonOf(editor, CCtrlTxtEdit::kCmdTextColour), 0x0000C000u), 0);
    };
    CPanelMenuObj* title = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunInEveryEditor(run, onCaption, &title));
}

} // namespace
