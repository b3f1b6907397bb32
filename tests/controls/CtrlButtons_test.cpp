// Hover buttons and menu buttons, with pictures, texts and menus from the test language
// pack (bin/tests/quillaryTST.rcc, made from tests/data/controls/pack).
#include "controls/CtrlBtnHover.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlMenu.h"
#include "controls/SysColors.h"
#include "platform/LangPack.h"
#include "platform/PostMessage.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kHoverPicture = 32510;
constexpr int kMenuId = 32510;

QString PackDir()
{
    // Without the variable, the pack is looked for in tests under the current directory.
    const char* bin = std::getenv("QUILLARY_BIN_DIR");
    return QString::fromLocal8Bit(bin ? bin : ".") + QStringLiteral("/tests");
}

const platform::LangPack& Pack()
{
    // Built on the first call and then shared by the tests, so the address given to SetLangPack
    // stays valid until the program ends.
    static platform::LangPack pack(PackDir(), QStringList{QStringLiteral("TST")});
    return pack;
}

// A window that records the commands it receives.
class CommandWindow : public platform::MessageHandler<QWidget> {
public:
    using MessageHandler::MessageHandler;
    std::vector<int> commands;

protected:
    void OnMessage(const platform::MessageEvent& m) override
    {
        if (m.Message() == controls::kWmCommand)
            commands.push_back(int(m.WParam()));
    }
};

QRgb Probe(QWidget& w, QPoint at)
{
    // Drops the alpha byte, so colours compare as plain 0xRRGGBB values.
    return review::Grab(w).pixel(at) & 0xFFFFFF;
}

} // namespace

TEST(CtrlBtnHover, FramesFromOnePicture)
{
    // The pictures and texts below exist only in the test pack, so another language would make the
    // later checks meaningless.
    ASSERT_EQ(Pack().Language(), QStringLiteral("TST"));
    CommandWindow host;
    host.resize(200, 100);
    auto* button = new CCtrlBtnHover(&host);
    button->move(10, 10);
    ASSERT_TRUE(button->LoadBitmap(kHoverPicture, Pack()));
    // The picture holds three frames side by side, and the button takes the size of one of them.
    EXPECT_EQ(button->FrameSize(), QSize(30, 30));
    EXPECT_EQ(button->size(), QSize(30, 30));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // This pixel tells the frames apart: face colour in frame 0, shadow colour in frame 1 and
    // 0xFFB030 in frame 2.
    const QPoint edge(2, 2);
    const QRgb face = controls::SysColor(controls::ColorBtnFace).rgb() & 0xFFFFFF;
    const QRgb shadow = controls::SysColor(controls::ColorBtnShadow).rgb() & 0xFFFFFF;
    const QRgb lit = 0xFFB030;
    EXPECT_EQ(Probe(*button, edge), face) << "the picture's 3-D grey takes the face colour";
    EXPECT_EQ(Probe(*button, QPoint(15, 15)), 0x2040C0u);

    // resting on it highlights; leaving ends it
    QTest::mouseMove(button, QPoint(15, 15));
    EXPECT_EQ(button->CurrentFrame(), 2);
    EXPECT_EQ(Probe(*button, edge), lit);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    EXPECT_EQ(button->CurrentFrame(), 1) << "held down";
    EXPECT_EQ(Probe(*button, edge), shadow);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    // The leave event is sent by hand, so the test does not depend on where the real pointer goes.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->CurrentFrame(), 0);

    // latched: frame 2 whatever the mouse does; released: 0 until the mouse rests again
    button->SetSelected(true);
    QTest::mouseMove(button, QPoint(10, 10));
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->CurrentFrame(), 2);
    EXPECT_EQ(Probe(*button, edge), lit);
    button->SetSelected(false);
    EXPECT_EQ(button->CurrentFrame(), 0);
    QTest::mouseMove(button, QPoint(12, 12));
    EXPECT_EQ(button->CurrentFrame(), 2);

    // frame width rounds down; a missing picture changes nothing and reports failure
    CCtrlBtnHover odd;
    // 91 / 3 gives 30, and the odd column is left over.
    ASSERT_TRUE(odd.SetBitmap(QImage(91, 20, QImage::Format_RGB32)));
    EXPECT_EQ(odd.FrameSize(), QSize(30, 20));
    EXPECT_FALSE(odd.LoadBitmap(31999, Pack()));
    EXPECT_EQ(odd.FrameSize(), QSize(30, 20));
    // With no picture loaded before, a failed load leaves the frame size invalid and the widget at
    // its own 40 x 40.
    CCtrlBtnHover none;
    none.resize(40, 40);
    EXPECT_FALSE(none.LoadBitmap(31999, Pack()));
    EXPECT_EQ(none.FrameSize(), QSize());
    EXPECT_EQ(none.size(), QSize(40, 40));
    review::Save(review::Grab(host), QStringLiteral("hover-button"));
}

TEST(CtrlBtnHover, BlinksUntilTheMouseMovesOverIt)
{
    CCtrlBtnHover button;
    button.SetBitmap(QImage(60, 20, QImage::Format_RGB32));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    button.SetAttention(true);
    EXPECT_TRUE(button.IsBlinking());
    // Blinking switches the highlight on a timer, so the test polls for a lit phase before it
    // moves the mouse.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.IsHighlighted(); }, 5000));
    QTest::mouseMove(&button, QPoint(5, 5));
    EXPECT_FALSE(button.IsBlinking()) << "moving over it pauses the blinking";
    QEvent leave(QEvent::Leave);
    // The attention request outlives the pause under the mouse; SetAttention(false) is what ends
    // it.
    QApplication::sendEvent(&button, &leave);
    EXPECT_TRUE(button.IsBlinking()) << "leaving restarts it";
    button.SetAttention(false);
    EXPECT_FALSE(button.IsBlinking());
}

TEST(CtrlBtnHover, OneTooltipFromTextsOfThePack)
{
    CCtrlBtnHover button;
    // An inactive tooltip shows nothing, and the next call replaces its text instead of adding a
    // second one.
    button.SetTooltip(QStringLiteral("First"), false);
    EXPECT_EQ(button.toolTip(), QString()) << "inactive";
    button.SetTooltip(QStringLiteral("Second"), true);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Second"));
    button.SetTooltipRes(32510, true, Pack());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Show the slide list"));
    // A failed lookup leaves both the text and the active state as they were, although false is
    // passed here.
    for (unsigned missing : {32511u, 31999u}) {
        button.SetTooltipRes(missing, false, Pack());
        EXPECT_EQ(button.TooltipText(), QStringLiteral("Show the slide list")) << missing;
        EXPECT_TRUE(button.IsTooltipActive());
    }
}

namespace {

// Lets the owner grey one command and remove another before the menu shows.
struct Modifier : ICtrlBtnMenuModify {
    int calls = 0;
    void OnModifyMenu(int menuId, CCtrlMenu* popup) override
    {
        ++calls;
        EXPECT_EQ(menuId, kMenuId);
        // The position is used before item 300 is removed, because a removal can shift the entries
        // after it.
        const auto [menu, position] = popup->FindItem(301);
        ASSERT_NE(menu, nullptr);
        menu->Menu()->actions().at(position)->setEnabled(false);
        popup->RemoveItem(300, false);
    }
};

} // namespace

TEST(CtrlBtnMenu, DropsItsMenuAndSendsTheCommandToItsOwner)
{
    CommandWindow parent;
    parent.resize(240, 120);
    CommandWindow owner;
    auto* button = new CCtrlBtnMenu(kMenuId, QStringLiteral("Add"), &parent);
    button->setGeometry(10, 10, 90, 24);
    button->SetLangPack(&Pack());
    Modifier modifier;
    button->SetModifyCallback(&modifier);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    struct Seen {
        QPoint at;
        QStringList items;
        bool videoEnabled = true;
    } seen;
    // Must be called before the menu opens: showing it blocks in the menu's own event loop, and
    // the zero timer fires inside that loop. The text is captured by copy because the argument is
    // gone by then.
    auto pick = [&](const QString& text) {
        QTimer::singleShot(0, [&, text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            seen.at = menu->pos();
            seen.items.clear();
            for (QAction* a : menu->actions()) {
                seen.items << a->text();
                if (a->text().contains(QStringLiteral("Video")))
                    seen.videoEnabled = a->isEnabled();
                // A matching entry is made active and confirmed with Return, as a user would do
                // it. An empty text matches nothing, so the loop records all entries and the menu
                // is closed without a choice.
                if (!text.isEmpty() && a->text() == text) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            menu->close();
        });
    };

    pick(QStringLiteral("&Music..."));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
    EXPECT_EQ(parent.commands, std::vector<int>{302}) << "without an owner the parent gets it";
    EXPECT_EQ(modifier.calls, 1);
    // The menu opens at the button's lower left corner; 24 is the button's height.
    EXPECT_EQ(seen.at, button->mapToGlobal(QPoint(0, 24)));
    // Item 300 is gone through the modifier, while 301, the video entry, is still listed but
    // disabled.
    EXPECT_EQ(seen.items, (QStringList{"&Video clips...", "", "&Music..."}));
    EXPECT_FALSE(seen.videoEnabled);

    button->SetOwner(&owner);
    pick(QStringLiteral("&Music..."));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
    EXPECT_EQ(owner.commands, std::vector<int>{302});
    EXPECT_EQ(parent.commands.size(), 1u) << "not to the parent once an owner is set";
    EXPECT_EQ(modifier.calls, 2) << "the menu is loaded afresh for every click";

    pick(QString()); // closed without a choice
    // True means that the menu was shown, not that something was chosen; the owner's command count
    // stays at 1.
    EXPECT_TRUE(button->ShowMenu());
    EXPECT_EQ(owner.commands.size(), 1u);

    // A menu id that the pack lacks makes ShowMenu return false, so no answer has to be queued
    // with pick.
    CCtrlBtnMenu missing(31999, QStringLiteral("None"));
    missing.SetLangPack(&Pack());
    EXPECT_FALSE(missing.ShowMenu());
    CCtrlBtnMenu barOnly(32501, QStringLiteral("Bar")); // the menu's first entry is a pop-up
    barOnly.SetLangPack(&Pack());
    // This menu does open, so its closing must be queued first or ShowMenu would wait for a user.
    pick(QString());
    EXPECT_TRUE(barOnly.ShowMenu());

    // the arrow sits right of the caption
    const QImage look = review::Grab(*button);
    const int m = 24 / 2;
    // For a button 90 wide and 24 high this is (180 - 15) / 2 = 82 across and 12 down, a point
    // inside the grey arrow.
    EXPECT_EQ(look.pixel((2 * 90 - 15) / 2, m) & 0xFFFFFF, 0x808080u);
    review::Save(review::Grab(parent), QStringLiteral("menu-button"));
}
