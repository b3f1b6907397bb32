/*
 * Runs the previous/next control in a shown window through a small subclass that displays the
 * current name in a label. A click on a button moves the selection, hands the new name to ShowItem
 * and reports the new index to the parent, or to an owner if one is set; Receiver records these
 * messages. SetCurSel changes selection, label and buttons in the same way but sends nothing, and
 * the first test relies on that difference when it compares the whole message list.
 */
#include "controls/CtrlLabel.h"
#include "controls/CtrlPrevNext.h"
#include "controls/OwnerDrawButton.h"
#include "platform/PostMessage.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kNavigated = 0x0400 + 77;

// Shows the name in a centred label.
class PageNavigator : public CCtrlPrevNextBase {
public:
    PageNavigator() : CCtrlPrevNextBase(kNavigated) {}
    // Null until CreateItemWnd has run, so it can be used only after Create.
    CCtrlLabel* label = nullptr;

protected:
    QWidget* CreateItemWnd(QWidget* parent, int id) override
    {
        label = new CCtrlLabel(parent);
        // The rectangle is empty because the control places this window itself, between its
        // buttons.
        label->Create(QString(), SS_CENTERIMAGE, QRect(), parent, id);
        label->SetBkColor(Qt::white);
        return label;
    }
    void ShowItem(const QString& name) override { label->SetText(name); }
};

class Receiver : public platform::MessageHandler<QWidget> {
public:
    // Message number and WParam in order of arrival; for kNavigated the second value is the newly
    // selected index.
    std::vector<std::pair<unsigned, qint64>> messages;

protected:
    void OnMessage(const platform::MessageEvent& m) override { messages.emplace_back(m.Message(), m.WParam()); }
};

struct Fixture {
    std::unique_ptr<Receiver> parent = std::make_unique<Receiver>();
    PageNavigator* nav = new PageNavigator;
    Fixture(int items, int height)
    {
        parent->resize(260, 80);
        nav->Create(QRect(10, 10, 200, height), parent.get(), 5);
        for (int i = 0; i < items; ++i)
            nav->AddItem(QStringLiteral("Page %1").arg(i + 1));
        parent->show();
        // EXPECT and not ASSERT, because the fatal macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    }
    void Click(CCtrlBtnMac* button) { QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4)); }
    std::pair<bool, bool> Enabled() const { return {nav->PreviousButton()->isEnabled(), nav->NextButton()->isEnabled()}; }
};

} // namespace

TEST(CtrlPrevNext, ButtonsFollowTheSelection)
{
    Fixture f(3, 18);
    EXPECT_EQ(f.Enabled(), std::make_pair(false, false)) << "both start disabled";
    // -1 is both the request for no selection and the answer to it. With items present the next
    // button now has somewhere to go, so it alone is enabled.
    EXPECT_EQ(f.nav->SetCurSel(-1), -1);
    EXPECT_EQ(f.Enabled(), std::make_pair(false, true));
    f.Click(f.nav->NextButton());
    EXPECT_EQ(f.nav->GetCurSel(), 0) << "> selects the first item";
    EXPECT_EQ(f.nav->label->GetText(), QStringLiteral("Page 1"));
    f.Click(f.nav->NextButton());
    f.Click(f.nav->NextButton());
    EXPECT_EQ(f.nav->GetCurSel(), 2);
    EXPECT_EQ(f.Enabled(), std::make_pair(true, false)) << "> off on the last item";
    f.Click(f.nav->PreviousButton());
    using Messages = std::vector<std::pair<unsigned, qint64>>;
    EXPECT_EQ(f.parent->messages, (Messages{{kNavigated, 0}, {kNavigated, 1}, {kNavigated, 2}, {kNavigated, 1}}));

    // selecting by program sends nothing; out of range shows an empty name
    for (int index : {-1, 3}) {
        // Starts each round from a valid selection, so that the empty label really comes from the
        // index just outside 0 to 2.
        f.nav->SetCurSel(1);
        EXPECT_EQ(f.nav->SetCurSel(index), -1);
        EXPECT_EQ(f.nav->label->GetText(), QString());
    }
    EXPECT_EQ(f.parent->messages.size(), 4u);

    // an owner takes the messages from the parent
    Receiver owner;
    f.nav->SetOwner(&owner);
    // The loop left the selection at -1, so this click selects item 0 and the owner receives index
    // 0.
    f.Click(f.nav->NextButton());
    EXPECT_EQ(owner.messages, (Messages{{kNavigated, 0}}));
    EXPECT_EQ(f.parent->messages.size(), 4u);

    // a single item: both off; after removing all, nothing to step to
    Fixture one(1, 18);
    EXPECT_EQ(one.nav->SetCurSel(0), 0);
    EXPECT_EQ(one.Enabled(), std::make_pair(false, false));
    f.nav->RemoveAllItems();
    EXPECT_EQ(f.nav->GetCurSel(), -1);
    EXPECT_EQ(f.Enabled(), std::make_pair(false, false));
    EXPECT_EQ(f.nav->GetItemCount(), 0);

    int data = 7;
    one.nav->SetItemData(0, &data);
    // Index 4 does not exist in a list of one: setting it is ignored and reading it gives null.
    one.nav->SetItemData(4, &data);
    EXPECT_EQ(one.nav->GetItemData(0), &data);
    EXPECT_EQ(one.nav->GetItemData(4), nullptr);
}

TEST(CtrlPrevNext, LayoutBySize)
{
    struct Case {
        int height;
        QRect previous;
        QRect next;
        QRect item;
    };
    // Buttons are squares as high as the control, up to 24, and the item keeps 5 pixels from each.
    // At height 18 it starts at 18 + 5 = 23 and is 200 - 2 * 23 = 154 wide. At 40 the buttons stay
    // at 24 and sit (40 - 24) / 2 = 8 down, while the item takes the full height.
    for (const Case c : {Case{18, QRect(0, 0, 18, 18), QRect(182, 0, 18, 18), QRect(23, 0, 154, 18)},
                         Case{40, QRect(0, 8, 24, 24), QRect(176, 8, 24, 24), QRect(29, 0, 142, 40)},
                         Case{24, QRect(0, 0, 24, 24), QRect(176, 0, 24, 24), QRect(29, 0, 142, 24)}}) {
        SCOPED_TRACE(c.height);
        Fixture f(2, c.height);
        EXPECT_EQ(f.nav->PreviousButton()->geometry(), c.previous);
        EXPECT_EQ(f.nav->NextButton()->geometry(), c.next);
        EXPECT_EQ(f.nav->ItemWindow()->geometry(), c.item);
        if (c.height == 40) {
            f.nav->SetCurSel(1);
            review::Save(review::Grab(*f.parent), QStringLiteral("prevnext"));
        }
    }
}
