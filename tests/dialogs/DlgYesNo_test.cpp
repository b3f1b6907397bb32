/*
 * Checks a question box with a "don't ask again" tick: its result codes, the setting it stores,
 * its layout and its use through the program's dialog services. An Answer is a function that acts
 * on the open box; small builders make and combine them, and a ModalAnswer runs one while Ask()
 * waits. Ask() returns once the answer has closed the box, or at once if the key was silenced
 * earlier. Stored settings carry over from one call to the next, so the tests depend on which keys
 * they use and in what order they ask.
 */
#include "dialogs/DlgYesNo.h"

#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "core/DialogServices.h"
#include "dialogs/DialogRegistration.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/Settings.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Answer = std::function<void(CDlgYesNo&)>;

Answer Click(std::initializer_list<int> ids)
{
    // The ids are copied into a vector because the array behind an initializer_list ends with the
    // calling expression, while the returned function runs later.
    std::vector<int> order(ids);
    return [order](CDlgYesNo& box) {
        for (int id : order) {
            // Space toggles the tick as a user would, so listing kIdCheck twice leaves it
            // unticked. An id other than kIdCheck and kIdFirst presses the second button.
            if (id == CDlgYesNo::kIdCheck)
                QTest::keyClick(box.GetCheckBox(), Qt::Key_Space);
            else
                (id == CDlgYesNo::kIdFirst ? box.GetFirstButton() : box.GetSecondButton())->click();
        }
    };
}

Answer Escape()
{
    return [](CDlgYesNo& box) { QTest::keyClick(&box, Qt::Key_Escape); };
}

// A key typed where the focus is, after the focus went to the control (0: where the box put it).
Answer Type(Qt::Key key, int focusId = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [=](CDlgYesNo& box) {
        if (focusId == CDlgYesNo::kIdCheck)
            box.GetCheckBox()->setFocus();
        else if (focusId == CDlgYesNo::kIdSecond)
            box.GetSecondButton()->setFocus();
        // Without a focused child the key goes to the box itself.
        QWidget* focus = box.focusWidget();
        QTest::keyClick(focus ? focus : &box, key, modifiers);
        // A key that closes nothing would leave Ask() waiting forever. Ending with 0 frees it, and
        // 0 differs from the button results 6 and 2.
        if (box.isVisible())
            box.done(0); // the key did nothing
    };
}

Answer Then(Answer first, Answer second)
{
    // Both answers are copied into the result. The second runs right after the first, so the first
    // should leave the box open.
    return [=](CDlgYesNo& box) {
        first(box);
        second(box);
    };
}

int AskOnce(const QString& key, const Answer& answer, bool twoButtons = true)
{
    dlgtest::ModalAnswer<CDlgYesNo> answering(answer);
    CDlgYesNo box;
    return box.Ask(key, QStringLiteral("Discard the pictures of this slide?"), QString(), QString(), twoButtons);
}

// Answers with Escape and records whether a box was shown.
int AskRecordingShown(const QString& key, bool& shown)
{
    dlgtest::ModalAnswer<CDlgYesNo> answering(Escape());
    CDlgYesNo box;
    const int result = box.Ask(key, QStringLiteral("Discard the pictures of this slide?"));
    // The flag stays false if Ask() returned without opening a box, which tells a silenced
    // question from one answered with Escape.
    shown = answering.used;
    return result;
}

} // namespace

TEST(DlgYesNo, TheTickSilencesOnlyAConsent)
{
    struct Case {
        const char* name;
        bool twoButtons;
        Answer answer;
        int result;
        bool silenced;
    };
    // The first button gives 6, the second button and Escape give 2. A question is silenced only
    // by tick plus first button, but a notice has nothing to refuse, so there a tick followed by
    // Escape is stored too.
    const Case cases[] = {
        {"yes", true, Click({CDlgYesNo::kIdFirst}), 6, false},
        {"no", true, Click({CDlgYesNo::kIdSecond}), 2, false},
        {"escape", true, Escape(), 2, false},
        {"tick-yes", true, Click({CDlgYesNo::kIdCheck, CDlgYesNo::kIdFirst}), 6, true},
        // A refusal with the tick is not stored: 0 would read as consent next time.
        {"tick-no", true, Click({CDlgYesNo::kIdCheck, CDlgYesNo::kIdSecond}), 2, false},
        {"tick-untick-yes", true, Click({CDlgYesNo::kIdCheck, CDlgYesNo::kIdCheck, CDlgYesNo::kIdFirst}), 6, false},
        {"notice-ok", false, Click({CDlgYesNo::kIdFirst}), 6, false},
        {"notice-escape", false, Escape(), 2, false},
        {"notice-tick-escape", false, [](CDlgYesNo& box) {
             Click({CDlgYesNo::kIdCheck})(box);
             Escape()(box);
         },
         2, true},
        // Enter presses the first button, or the button that has the focus.
        {"enter", true, Type(Qt::Key_Return), 6, false},
        {"keypad-enter", true, Type(Qt::Key_Enter, 0, Qt::KeypadModifier), 6, false},
        {"tick-enter", true, Then(Click({CDlgYesNo::kIdCheck}), Type(Qt::Key_Return, CDlgYesNo::kIdCheck)), 6, true},
        {"no-focused-enter", true, Type(Qt::Key_Return, CDlgYesNo::kIdSecond), 2, false},
        {"notice-enter", false, Type(Qt::Key_Return), 6, false},
        {"shift-enter-does-nothing", true, Type(Qt::Key_Return, 0, Qt::ShiftModifier), 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each row gets its own key, TestQuestion0, TestQuestion1 and so on, so a silenced row
        // cannot affect the next one.
        const QString key = QStringLiteral("TestQuestion%1").arg(n++);
        EXPECT_EQ(AskOnce(key, c.answer, c.twoButtons), c.result) << c.name;
        // A stored 0 means silenced; the default of 1 covers keys that were never written. For
        // tick-yes the first call returns 6 and stores 0, so the second call shows no box and
        // returns kSkipped.
        EXPECT_EQ(GetSettingInt(key, 1) == 0, c.silenced) << c.name;
        bool shown = false;
        const int next = AskRecordingShown(key, shown);
        EXPECT_EQ(shown, !c.silenced) << c.name;
        EXPECT_EQ(next, c.silenced ? CDlgYesNo::kSkipped : CDlgYesNo::kSecondButton) << c.name;
    }
}

TEST(DlgYesNo, WithoutAKeyItAlwaysAsksAndWritesNothing)
{
    const QStringList before = GetProfileValueNames(QStringLiteral("Settings"));
    // Tick plus first button is the answer that would store a value under a key, so it is the one
    // that could change the list of names.
    EXPECT_EQ(AskOnce(QString(), Click({CDlgYesNo::kIdCheck, CDlgYesNo::kIdFirst})), 6);
    EXPECT_EQ(GetProfileValueNames(QStringLiteral("Settings")), before);
    bool shown = false;
    AskRecordingShown(QString(), shown);
    EXPECT_TRUE(shown);
}

TEST(DlgYesNo, LayoutGivesTheTextAColumnOfAtLeast200Pixels)
{
    struct Case {
        const char* name;
        QString text;
        bool twoButtons;
    };
    const Case cases[] = {
        {"question-short", QStringLiteral("Go on?"), true},
        {"question-long",
         QStringLiteral("The exporter warns that this frame size is larger than its format plays well.\n"
                        "Do you want to render the video at this size all the same?"),
         true},
        {"notice", QStringLiteral("Transitions apply to the selected slides."), false},
    };
    for (const Case& c : cases) {
        // Capturing c by reference is fine because Ask() returns within the same pass of the loop.
        dlgtest::ModalAnswer<CDlgYesNo> answering([&c](CDlgYesNo& box) {
            CCtrlLabel* text = box.GetTextLabel();
            const int tw = text->width();
            EXPECT_GE(tw, 200) << c.name;
            EXPECT_GE(tw, text->GetTextExtent().width()) << c.name;
            const int iw = box.GetIcon()->width();
            // The 40 is a margin of 20 on both sides and the 10 is the gap between icon and text.
            // An icon 32 wide and a text of 200 give 282.
            EXPECT_EQ(box.width(), iw + tw + 10 + 40) << c.name;
            // Under a text 60 high and taller than the icon, the height is 60 + 74 + 40 = 174: the
            // text ends at 80, the tick runs from 100 to 120 and the buttons start at 130.
            EXPECT_EQ(box.height(), std::max(box.GetIcon()->height(), text->height()) + 74 + 40) << c.name;
            EXPECT_EQ(text->x(), 20 + iw + 10);
            EXPECT_EQ(box.GetCheckBox()->geometry(), QRect(text->x(), 20 + text->height() + 20, tw, 20)) << c.name;
            const QRect second = box.GetSecondButton()->geometry();
            EXPECT_EQ(second, QRect(box.width() - 20 - 80, box.height() - 20 - 24, 80, 24)) << c.name;
            EXPECT_EQ(box.GetSecondButton()->isHidden(), !c.twoButtons) << c.name;
            // In a notice the first button takes the place of the hidden second one; otherwise it
            // starts 100 pixels further left.
            EXPECT_EQ(box.GetFirstButton()->geometry().left(), c.twoButtons ? second.left() - 100 : second.left())
                << c.name;
            EXPECT_EQ(box.GetFirstButton()->text(), c.twoButtons ? QStringLiteral("Yes") : QStringLiteral("OK"));
            EXPECT_EQ(box.GetCheckBox()->text(), QStringLiteral("Don't ask me again"));
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Quillary"));
            dlgtest::SaveReview(box, QStringLiteral("yesno-%1").arg(QString::fromLatin1(c.name)));
            box.reject();
        });
        CDlgYesNo box;
        box.Ask(QString(), c.text, QString(), QString(), c.twoButtons);
    }
}

TEST(DlgYesNo, TheProgramsQuestionsUseTheBox)
{
    RegisterDialogServices();
    dlgtest::ModalAnswer<CDlgYesNo> answering([](CDlgYesNo& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Old project"));
        Click({CDlgYesNo::kIdCheck, CDlgYesNo::kIdFirst})(box);
    });
    EXPECT_EQ(AskYesNo(QStringLiteral("WarnOldOVT"), QStringLiteral("Open the old project?"), QString(),
                       QStringLiteral("Old project")),
              kIdYes);
    // The tick and consent above were stored under this key, so this call returns 1 without a box.
    // A box shown here would also fail the title check, as no title is passed.
    EXPECT_EQ(AskYesNo(QStringLiteral("WarnOldOVT"), QStringLiteral("Open the old project?")), 1);
    EXPECT_NE(GetDialogServices()->CreateSelectSet(QString(), QString(), nullptr, true), nullptr);
    // The services are global, so they are removed again to keep them out of later tests.
    SetDialogServices(nullptr);
}
