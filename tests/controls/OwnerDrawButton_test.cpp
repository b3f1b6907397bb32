/*
 * Checks the owner-drawn push, check, radio and disclosure buttons: derived colours, clicks by
 * mouse and key, grouping, geometry and painted states. Most cases put buttons on a Panel, show
 * it, send input through QTest or hand-made mouse events, and then compare the check state with
 * the number of BnClicked signals seen by a spy. Painted looks are grabbed as images and compared
 * with each other or at single pixels, and the last case also saves them as pictures. The colour
 * case changes the application palette, which all widgets share, and puts it back at the end.
 */
#include "controls/OwnerDrawButton.h"
#include "controls/SysColors.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A dialog-like parent holding the buttons under test.
struct Panel {
    // The buttons are children of this widget and die with it, so the pointers from Add are valid
    // as long as the Panel lives.
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    Panel() { widget->resize(300, 200); }
    template <class T>
    T* Add(const QString& text, QRect geometry)
    {
        auto* b = new T(text, widget.get());
        b->setGeometry(geometry);
        return b;
    }
    // Call this after the buttons are added: a child created under a parent that is already
    // visible stays hidden until it is shown itself.
    void Show()
    {
        widget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }
};

int Clicks(QSignalSpy& spy)
{
    return static_cast<int>(spy.count());
}

} // namespace

TEST(OwnerDrawButtonColours, DerivedFromSystemColoursOrCustomFace)
{
    const QPalette saved = QApplication::palette();
    QPalette pal = saved;
    pal.setColor(QPalette::Button, QColor(200, 100, 50));
    pal.setColor(QPalette::Dark, QColor(101, 51, 11));
    pal.setColor(QPalette::Shadow, QColor(0, 0, 0));
    pal.setColor(QPalette::WindowText, QColor(1, 2, 3));
    QApplication::setPalette(pal);

    const BtnColours push = CCtrlBtnMac::DeriveColours(CCtrlBtnMac::KindPush, QColor(), BtnColours{});
    EXPECT_EQ(push.face, QColor(200, 100, 50));
    // Each channel is the mean of face and shadow: (200 + 101) / 2 gives 150 and (100 + 51) / 2
    // gives 75. The next line does the same with the shadow and the black dark shadow.
    EXPECT_EQ(push.faceShadowMid, QColor(150, 75, 30)); // means rounded down
    EXPECT_EQ(push.shadowDarkMid, QColor(50, 25, 5));

    // A custom face does not derive these two fields but hands them on from the previous colours.
    // The odd values make that visible in the result.
    BtnColours previous;
    previous.highlight = QColor(9, 9, 9);
    previous.shadowDarkMid = QColor(8, 8, 8);
    const BtnColours custom = CCtrlBtnMac::DeriveColours(CCtrlBtnMac::KindCustomColour, QColor(230, 30, 100), previous);
    EXPECT_EQ(custom.face, QColor(230, 30, 100));
    EXPECT_EQ(custom.light, QColor(255, 81, 151));         // lightened by 51, stops at 255
    EXPECT_EQ(custom.faceShadowMid, QColor(179, 0, 49));   // darkened by 51, stops at 0
    EXPECT_EQ(custom.shadow, QColor(101, 51, 11));
    EXPECT_EQ(custom.darkShadow, QColor(1, 2, 3));         // the frame colour
    EXPECT_EQ(custom.highlight, QColor(9, 9, 9));
    EXPECT_EQ(custom.shadowDarkMid, QColor(8, 8, 8));

    // A palette change keeps the custom face and takes the new shadow and frame colours.
    CCtrlBtnMacMore more;
    more.SetColor(QColor(10, 200, 10));
    pal.setColor(QPalette::Dark, QColor(60, 60, 60));
    pal.setColor(QPalette::WindowText, QColor(7, 7, 7));
    QApplication::setPalette(pal);
    // Delivers palette change events that may still be queued before the colours are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(more.Colours().face, QColor(10, 200, 10));
    EXPECT_EQ(more.Colours().shadow, QColor(60, 60, 60));
    EXPECT_EQ(more.Colours().darkShadow, QColor(7, 7, 7));
    // Without this, later tests in the same process would run with the altered palette.
    QApplication::setPalette(saved);
}

TEST(OwnerDrawButton, PushDoubleClickCountsTwice)
{
    Panel panel;
    auto* push = panel.Add<CCtrlBtnMac>(QStringLiteral("OK"), QRect(10, 10, 80, 24));
    push->SetDlgCtrlID(1);
    panel.Show();
    const QPoint at(40, 12);
    auto dblClick = [&] {
        // Built by hand so that the loop decides whether a press comes before it;
        // QTest::mouseDClick would send a press and release sequence of its own.
        QMouseEvent e(QEvent::MouseButtonDblClick, at, push->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(push, &e);
    };
    // With and without the second press that some platforms send before the double click.
    for (bool secondPress : {true, false}) {
        QSignalSpy spy(push, &CCtrlBtnMac::BnClicked);
        QTest::mousePress(push, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(push, Qt::LeftButton, Qt::NoModifier, at);
        if (secondPress)
            QTest::mousePress(push, Qt::LeftButton, Qt::NoModifier, at, 10);
        dblClick();
        QTest::mouseRelease(push, Qt::LeftButton, Qt::NoModifier, at);
        // The first press and release make one click, the double click and its release the second.
        // The extra press must not add a third.
        EXPECT_EQ(Clicks(spy), 2) << secondPress;
        ASSERT_GE(spy.count(), 1);
        // The signal carries the control ID that was set above.
        EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    }

    push->SetCheck(1); // no effect on a push button
    EXPECT_EQ(push->GetCheck(), 0);
}

TEST(OwnerDrawButton, CheckBoxTogglesOnClickAndSpace)
{
    struct Case {
        int from;
        int to;
    };
    // State 2 is the indeterminate one. A click takes it to unchecked, so clicking never cycles
    // through three states.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
        for (bool byKey : {false, true}) {
            Panel panel;
            auto* box = panel.Add<CCtrlCheckBoxMac>(QStringLiteral("Loop"), QRect(10, 10, 120, 18));
            panel.Show();
            box->SetCheck(c.from);
            // Created after SetCheck, so the count covers just the click or key press that
            // follows.
            QSignalSpy spy(box, &CCtrlBtnMac::BnClicked);
            if (byKey) {
                box->setFocus();
                QTest::keyPress(box, Qt::Key_Space);
                // Space works like a mouse button: pressing it holds the box, and the click is
                // complete once it is released.
                EXPECT_TRUE(box->IsHeld());
                QTest::keyRelease(box, Qt::Key_Space);
            } else {
                QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
            }
            EXPECT_EQ(box->GetCheck(), c.to) << c.from << " key " << byKey;
            EXPECT_EQ(Clicks(spy), 1);
            EXPECT_FALSE(box->IsHeld());
        }
    }
}

TEST(OwnerDrawButton, MnemonicClicksCheckBoxesAndRadios)
{
    Panel panel;
    auto* box = panel.Add<CCtrlCheckBoxMac>(QStringLiteral("&Loop"), QRect(10, 10, 120, 18));
    auto* radio = panel.Add<CCtrlBtnMacRadio>(QStringLiteral("&Fit"), QRect(10, 30, 120, 18));
    panel.Show();
    // Qt matches mnemonics in the active window, so the Alt keys below need the panel to be
    // active.
    QApplication::setActiveWindow(panel.widget.get());
    QSignalSpy boxSpy(box, &CCtrlBtnMac::BnClicked);
    QSignalSpy radioSpy(radio, &CCtrlBtnMac::BnClicked);
    // Sent to the panel and not to the box, so the key can reach the box through its mnemonic
    // alone.
    QTest::keyClick(panel.widget.get(), Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(Clicks(boxSpy), 1);
    QTest::keyClick(panel.widget.get(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(radio->GetCheck(), 1);
    EXPECT_EQ(Clicks(radioSpy), 1);
}

TEST(OwnerDrawButton, CheckBoxReleaseOutsideChangesNothingUnlessDraggedBack)
{
    Panel panel;
    auto* box = panel.Add<CCtrlCheckBoxMac>(QStringLiteral("Loop"), QRect(10, 10, 120, 18));
    panel.Show();
    QSignalSpy spy(box, &CCtrlBtnMac::BnClicked);

    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    EXPECT_TRUE(box->IsHeld());
    // The point lies outside the 120 x 18 box, and the event reports the left button as still
    // down, which makes it a drag and not a plain move.
    QMouseEvent away(QEvent::MouseMove, QPointF(200, 60), box->mapToGlobal(QPointF(200, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &away);
    EXPECT_FALSE(box->IsHeld());
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(200, 60));
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_EQ(Clicks(spy), 0);

    // Second round: the pointer leaves and returns before the release. The spy is not reset, so
    // the final count of 1 also confirms that the first round added nothing.
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    QApplication::sendEvent(box, &away);
    QMouseEvent back(QEvent::MouseMove, QPointF(6, 9), box->mapToGlobal(QPointF(6, 9)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &back);
    EXPECT_TRUE(box->IsHeld());
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, 9));
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(Clicks(spy), 1);
}

TEST(OwnerDrawButton, RadioGroupChecksOneAndNotifiesEvenWhenChecked)
{
    Panel panel;
    auto* a = panel.Add<CCtrlBtnMacRadio>(QStringLiteral("A"), QRect(10, 10, 100, 18));
    auto* b = panel.Add<CCtrlBtnMacRadio>(QStringLiteral("B"), QRect(10, 30, 100, 18));
    auto* c = panel.Add<CCtrlBtnMacRadio>(QStringLiteral("C"), QRect(10, 50, 100, 18));
    auto* other = panel.Add<CCtrlBtnMacRadio>(QStringLiteral("Other group"), QRect(10, 80, 100, 18));
    // A group runs from a button marked as start up to the next marked one: A, B and C form the
    // first, and the fourth button opens a second one under the same parent.
    a->SetGroupStart(true);
    other->SetGroupStart(true);
    a->SetCheck(1);
    other->SetCheck(1);
    panel.Show();

    QSignalSpy spyB(b, &CCtrlBtnMac::BnClicked);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    EXPECT_EQ(a->GetCheck(), 0);
    EXPECT_EQ(b->GetCheck(), 1);
    EXPECT_EQ(other->GetCheck(), 1); // another group is untouched
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    EXPECT_EQ(b->GetCheck(), 1);
    // The second click changed no check state but still notified.
    EXPECT_EQ(Clicks(spyB), 2);

    // Arrow keys move the check and the focus within the group, wrapping.
    QSignalSpy spyC(c, &CCtrlBtnMac::BnClicked);
    b->setFocus();
    // Down goes from B to C. Right, sent to C further down, has no next button in the group and
    // wraps to A instead of entering the other group.
    QTest::keyClick(b, Qt::Key_Down);
    EXPECT_EQ(b->GetCheck(), 0);
    EXPECT_EQ(c->GetCheck(), 1);
    EXPECT_EQ(Clicks(spyC), 1);
    // The application has no focus widget while its window is inactive, so the panel's own focus
    // child serves as fallback.
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget() : panel.widget->focusWidget(), c);
    QTest::keyClick(c, Qt::Key_Right);
    EXPECT_EQ(a->GetCheck(), 1);
    EXPECT_EQ(c->GetCheck(), 0);
    EXPECT_EQ(other->GetCheck(), 1);

    // Tabbing onto an unchecked radio passes the focus to the checked one.
    b->setFocus(Qt::TabFocusReason);
    // A holds the check since the arrow keys wrapped, so the focus lands there and not on B.
    EXPECT_EQ(panel.widget->focusWidget(), a);
}

TEST(OwnerDrawButton, GlyphRectFollowsStyleBits)
{
    struct Case {
        bool radio;
        unsigned style;
        QRect expected; // in a 100 x 30 client
    };
    // The check glyph is 14 x 12 and the radio glyph 12 x 12. BS_LEFTTEXT puts them flush with the
    // right edge, 100 - 14 = 86 and 100 - 12 = 88, while the top and bottom styles move them
    // vertically only.
    const Case cases[] = {
        {false, 0, QRect(0, 8, 14, 12)},
        {true, 0, QRect(1, 8, 12, 12)},
        {false, BS_LEFTTEXT, QRect(86, 8, 14, 12)},
        {true, BS_LEFTTEXT, QRect(88, 8, 12, 12)},
        {false, BS_TOP, QRect(0, 1, 14, 12)},
        {false, BS_BOTTOM, QRect(0, 15, 14, 12)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CCtrlBtnMac> b;
        if (c.radio)
            b = std::make_unique<CCtrlBtnMacRadio>(QStringLiteral("x"));
        else
            b = std::make_unique<CCtrlCheckBoxMac>(QStringLiteral("x"));
        // Resizing is enough for the geometry; the button has no parent and is never shown.
        b->resize(100, 30);
        b->SetButtonStyle(c.style);
        EXPECT_EQ(b->GetGlyphRect(), c.expected) << c.radio << " style " << c.style;
    }
}

TEST(OwnerDrawButton, SizeOfCheckAndRadioCaptions)
{
    CCtrlCheckBoxMac box(QStringLiteral("&Repeat all")); // the mnemonic mark takes no room
    const int text = QFontMetrics(box.font()).size(Qt::TextSingleLine, QStringLiteral("Repeat all")).width();
    // The size functions add a fixed allowance to the caption width, 18 for a check box and 40 for
    // a radio. Both can be asked of the same button, whatever its own kind.
    EXPECT_EQ(box.CalcCheckSize().width(), text + 18);
    EXPECT_EQ(box.CalcRadioSize().width(), text + 40);
    box.SetBold(true);
    // Not a strict comparison, because a bold font need not be wider than the regular one.
    EXPECT_GE(box.CalcCheckSize().width(), text + 18);
}

TEST(OwnerDrawButton, SwatchReplacesCaption)
{
    Panel panel;
    auto* push = panel.Add<CCtrlBtnMac>(QStringLiteral("Colour"), QRect(10, 10, 60, 30));
    panel.Show();
    push->SetColor(QColor(0, 0, 0));
    const QImage img = review::Grab(*push);
    // The centre is where a caption would be drawn. On the 60 x 30 button the swatch starts at (5,
    // 5), so that pixel is filled while x = 3 and y = 3 still show the button.
    EXPECT_EQ(QColor(img.pixel(30, 15)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(0, 0, 0));
    EXPECT_NE(QColor(img.pixel(3, 15)), QColor(0, 0, 0)); // inset by 5
    EXPECT_NE(QColor(img.pixel(30, 3)), QColor(0, 0, 0));
}

TEST(OwnerDrawButton, DisclosureTogglesAfterNotifyingWithAnIntermediateArrow)
{
    Panel panel;
    auto* more = panel.Add<CCtrlBtnMacMore>(QStringLiteral("Details"), QRect(10, 10, 120, 20));
    panel.Show();
    std::vector<bool> expandedAtNotify;
    // Reads the state while the signal is being delivered. Handlers still see the old state, so
    // one that needs the new state has to negate it.
    QObject::connect(more, &CCtrlBtnMac::BnClicked, [&] { expandedAtNotify.push_back(more->IsExpanded()); });
    QTest::mouseClick(more, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    ASSERT_EQ(expandedAtNotify.size(), 1u);
    EXPECT_FALSE(expandedAtNotify[0]);
    EXPECT_TRUE(more->IsExpanded());
    EXPECT_TRUE(more->IsAnimating());
    ASSERT_TRUE(testsupport::WaitFor([&] { return !more->IsAnimating(); }));

    // Setting the state from code jumps straight to the final arrow, unlike the click above, which
    // animates.
    more->SetExpanded(false);
    EXPECT_FALSE(more->IsAnimating());
    // With a caption the arrow sits 2 from the right edge of the 120 wide button. Without a
    // caption, or with the arrow set to the left, it is at 10.
    EXPECT_EQ(more->ArrowAnchor().x(), 118);
    more->setText(QString());
    EXPECT_EQ(more->ArrowAnchor().x(), 10);
    more->setText(QStringLiteral("Details"));
    more->SetArrowLeft(true);
    EXPECT_EQ(more->ArrowAnchor().x(), 10);
}

TEST(OwnerDrawButtonLook, StatesDifferAndAreSavedForReview)
{
    Panel panel;
    auto* push = panel.Add<CCtrlBtnMac>(QStringLiteral("Export"), QRect(10, 10, 90, 26));
    auto* box = panel.Add<CCtrlCheckBoxMac>(QStringLiteral("Loop show"), QRect(10, 50, 120, 18));
    auto* radio = panel.Add<CCtrlBtnMacRadio>(QStringLiteral("Fit"), QRect(10, 80, 120, 18));
    auto* pushLike = panel.Add<CCtrlCheckBoxMac>(QStringLiteral("Toggle"), QRect(10, 110, 90, 26));
    pushLike->SetButtonStyle(BS_PUSHLIKE);
    auto* more = panel.Add<CCtrlBtnMacMore>(QStringLiteral("More"), QRect(10, 150, 90, 20));
    // Takes the focus away from the button being grabbed, so that its normal picture has no focus
    // rectangle.
    auto* focusSink = panel.Add<CCtrlBtnMac>(QStringLiteral("x"), QRect(200, 10, 40, 20));
    panel.Show();

    struct Shot {
        CCtrlBtnMac* button;
        QString name;
    };
    auto grabState = [](CCtrlBtnMac* b, const QString& name) {
        QImage img = review::Grab(*b);
        EXPECT_TRUE(review::Save(img, name));
        return img;
    };

    for (const Shot& s : {Shot{push, "push"}, Shot{box, "check"}, Shot{radio, "radio"}, Shot{pushLike, "pushlike"},
                          Shot{more, "disclosure"}}) {
        focusSink->setFocus();
        const QImage normal = grabState(s.button, s.name + "-normal");
        s.button->setFocus();
        const QImage focused = grabState(s.button, s.name + "-focused");
        // The disclosure button is exempt: its focused picture is saved but may equal the normal
        // one.
        if (s.button != more) {
            EXPECT_NE(normal, focused) << s.name.toStdString() << ": no focus rectangle";
        }
        // The focus leaves again before the next pictures, so a difference from normal comes from
        // the pressed, checked or disabled state and not from the focus.
        focusSink->setFocus();
        // Gives the pressed look without input, so nothing is clicked and no check state changes.
        s.button->setDown(true);
        if (s.button->GetKind() == CCtrlBtnMac::KindPush || s.button == more) {
            EXPECT_NE(grabState(s.button, s.name + "-pressed"), normal) << s.name.toStdString();
        }
        s.button->setDown(false);
        if (s.button->GetKind() == CCtrlBtnMac::KindCheck || s.button->GetKind() == CCtrlBtnMac::KindRadio) {
            s.button->SetCheck(1);
            EXPECT_NE(grabState(s.button, s.name + "-checked"), normal) << s.name.toStdString();
            // Cleared again so that the disabled picture is compared with normal in the same check
            // state.
            s.button->SetCheck(0);
        }
        s.button->setEnabled(false);
        EXPECT_NE(grabState(s.button, s.name + "-disabled"), normal) << s.name.toStdString();
        s.button->setEnabled(true);
    }
    // These last pictures are saved for viewing and not compared with another state.
    box->SetCheck(2);
    grabState(box, "check-indeterminate");
    box->SetMarkStyle(1);
    box->SetCheck(1);
    grabState(box, "check-cross");
    // Set from code, so no animation runs and the grab shows the arrow in its final position.
    more->SetExpanded(true);
    grabState(more, "disclosure-expanded");
}
