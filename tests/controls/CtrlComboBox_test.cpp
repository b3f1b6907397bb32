/*
 * Exercises a combo box with type-ahead completion and item pictures, and the in-place list editor
 * built on it, through key, mouse and focus events. Host supplies the window and is also where the
 * focus goes when a combo has to lose it. Focus counts just in an active window, so tests that
 * need it call Show before setFocus. Signal spies catch focus losses, clicks and ended edits.
 */
#include "controls/CtrlComboBox.h"
#include "controls/ImageList.h"
#include "controls/OwnerDrawButton.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Host {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    Host()
    {
        widget->resize(320, 240);
        widget->setFocusPolicy(Qt::StrongFocus);
    }
    CCtrlComboBox* Add(QRect rect, const QStringList& items, bool editable)
    {
        auto* combo = new CCtrlComboBox(widget.get());
        combo->setEditable(editable);
        combo->addItems(items);
        combo->setGeometry(rect);
        return combo;
    }
    // ASSERT_TRUE returns from Show alone, so after a failed activation the calling test still
    // runs on with the failure recorded.
    void Show()
    {
        widget->show();
        QApplication::setActiveWindow(widget.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    }
};

CImageList Swatches(int count)
{
    CImageList list;
    list.Create(16, 16);
    for (int i = 0; i < count; ++i) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        // Hue has to stay below 360, so count may be at most 6.
        image.fill(QColor::fromHsv(i * 60, 200, 220));
        list.Add(image);
    }
    return list;
}

} // namespace

TEST(CtrlComboBox, CompletesTypedTextFromTheItems)
{
    Host host;
    CCtrlComboBox* combo = host.Add(QRect(10, 10, 150, 22), {"Abc", "abd", "Xyzw"}, true);
    // Qt makes the first item added to an empty combo current; without this reset the combo would
    // start on item 0.
    combo->setCurrentIndex(-1);
    combo->lineEdit()->clear();
    host.Show();
    combo->setFocus();
    QLineEdit* edit = combo->lineEdit();

    QTest::keyClicks(combo, QStringLiteral("ab"));
    // The first item that starts with the typed letters wins, ignoring case, and its spelling
    // replaces theirs. The added rest is selected, which lets the next key overwrite it.
    EXPECT_EQ(edit->text(), QStringLiteral("Abc"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(edit->selectionStart(), 2);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("c"));
    EXPECT_TRUE(combo->IsEdited());

    // the next letter replaces the completed rest
    QTest::keyClicks(combo, QStringLiteral("d"));
    EXPECT_EQ(edit->text(), QStringLiteral("abd"));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_FALSE(edit->hasSelectedText());

    // a completion can be taken back with Backspace
    edit->clear();
    QTest::keyClicks(combo, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("Xyzw"));
    QTest::keyClick(combo, Qt::Key_Backspace);
    // Backspace removes just the selected yzw and must not set off another completion, or the rest
    // would come straight back.
    EXPECT_EQ(edit->text(), QStringLiteral("X"));

    // typing in the middle keeps the caret where it is
    edit->setText(QStringLiteral("xz"));
    edit->setCursorPosition(1);
    QTest::keyClicks(combo, QStringLiteral("y"));
    // y goes between x and z, and the resulting xyz is completed at the end. The caret at 2 and
    // the missing selection show that the next key still lands where the user was typing.
    EXPECT_EQ(edit->text(), QStringLiteral("Xyzw"));
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(edit->cursorPosition(), 2);

    // no match: the typed text and caret stay
    edit->setText(QStringLiteral("qu"));
    edit->setCursorPosition(1);
    QTest::keyClicks(combo, QStringLiteral("e"));
    EXPECT_EQ(edit->text(), QStringLiteral("qeu"));
    EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST(CtrlComboBox, FocusLossReportsWhetherTheTextWasEdited)
{
    Host host;
    CCtrlComboBox* combo = host.Add(QRect(10, 10, 150, 22), {"Holiday", "Garden"}, true);
    host.Show();
    QSignalSpy lost(combo, &CCtrlComboBox::FocusLost);

    combo->setFocus();
    EXPECT_EQ(combo->CurrentLook(), CCtrlComboBox::LookRaised) << "the focus raises the combo";
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, QStringLiteral("g"));
    host.widget->setFocus();
    ASSERT_EQ(lost.count(), 1);
    // The second signal argument is 1 after typing and 0 after a visit without typing, so the
    // edited mark does not carry over to the next visit.
    EXPECT_EQ(lost.at(0).at(1).toInt(), 1);
    EXPECT_EQ(combo->RememberedText(), QStringLiteral("Garden"));
    EXPECT_EQ(combo->CurrentLook(), CCtrlComboBox::LookFlat);

    combo->setFocus();
    host.widget->setFocus();
    ASSERT_EQ(lost.count(), 2);
    EXPECT_EQ(lost.at(1).at(1).toInt(), 0);

    // opening the combo's own list is no focus loss
    combo->setFocus();
    combo->showPopup();
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(lost.count(), 2);
    EXPECT_GE(combo->view()->width(), combo->DroppedWidth());
    combo->view()->setFocus();
    EXPECT_EQ(lost.count(), 2);
    combo->hidePopup();
}

TEST(CtrlComboBox, KeysAltCharactersAndEnter)
{
    Host host;
    CCtrlComboBox* combo = host.Add(QRect(10, 10, 150, 22), {"One"}, true);
    // The ampersand marks G as the button's Alt key, so the clicked spy shows whether the key got
    // past the combo.
    auto* go = new CCtrlBtnMac(QStringLiteral("&Go"), host.widget.get());
    go->setGeometry(10, 40, 60, 22);
    host.Show();
    QSignalSpy clicked(go, &CCtrlBtnMac::BnClicked);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(clicked.count(), 0) << "Alt with a letter is swallowed by the combo";
    EXPECT_TRUE(combo->hasFocus());
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_TRUE(host.widget->hasFocus()) << "Enter gives the focus to the parent";
}

TEST(CtrlComboBox, ItemImagesFallBackToTheItemIndexOrFirstImage)
{
    CCtrlComboBox combo;
    combo.addItems({"a", "b", "c", "d", "e", "f", "g"});
    EXPECT_EQ(combo.ImageIndexFor(2), -1) << "no image list";
    const CImageList images = Swatches(5);
    combo.SetImageList(&images);
    combo.SetItemImage(0, 7);
    combo.SetItemImage(1, 3);
    struct Case {
        int item;
        int image;
    };
    // Image 7 does not exist among the five, so item 0 ends at image 0. Item 1 has the valid entry
    // 3, item 2 has none and uses its own index, and item 6 has none either but lies past the last
    // image, which leaves the first.
    for (const Case c : {Case{0, 0}, Case{1, 3}, Case{2, 2}, Case{6, 0}})
        EXPECT_EQ(combo.ImageIndexFor(c.item), c.image) << c.item;
    // a deleted item drops its entry
    combo.removeItem(1);
    // The former item 2 has moved up to 1; it must not inherit the 3 that belonged to the removed
    // item.
    EXPECT_EQ(combo.ImageIndexFor(1), 1);
    EXPECT_EQ(combo.MeasureItemHeight(), std::max(QFontMetrics(combo.font()).height(), 17));

    const QFontMetrics fm(combo.font());
    combo.addItem(QStringLiteral("A much longer entry of the list"));
    EXPECT_EQ(combo.DroppedWidth(), fm.horizontalAdvance(QStringLiteral("A much longer entry of the list")) +
                                        combo.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &combo) +
                                        fm.horizontalAdvance(QLatin1Char('0')));
}

TEST(CtrlComboInList, ReportsTheChosenTextOnceAndGoes)
{
    struct Case {
        const char* name;
        std::function<void(CCtrlComboInList*)> act;
        bool cancelled;
        QString text;
    };
    // Each run starts at index 1, so Down then Enter takes item 2, Slow, while closing the list on
    // index 0 takes Fast.
    const Case cases[] = {
        {"escape", [](CCtrlComboInList* c) { QTest::keyClick(c, Qt::Key_Escape); }, true, QString()},
        {"enter",
         [](CCtrlComboInList* c) {
             QTest::keyClick(c, Qt::Key_Down);
             QTest::keyClick(c, Qt::Key_Return);
         },
         false, QStringLiteral("Slow")},
        {"close up",
         [](CCtrlComboInList* c) {
             c->showPopup();
             c->setCurrentIndex(0);
             c->hidePopup();
         },
         false, QStringLiteral("Fast")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.Show();
        // 3 and 2 come back unchanged as the first two arguments of EndLabelEdit; 1 is the item
        // chosen at the start. No setFocus follows, as the combo is expected to take the focus by
        // itself.
        auto* combo = new CCtrlComboInList(3, 2, {"Fast", "Medium", "Slow"}, 1, host.widget.get());
        QPointer<CCtrlComboInList> alive(combo);
        EXPECT_EQ(combo->currentText(), QStringLiteral("Medium"));
        EXPECT_EQ(combo->font(), host.widget->font());
        EXPECT_TRUE(combo->hasFocus());
        QSignalSpy ended(combo, &CCtrlComboInList::EndLabelEdit);
        QSignalSpy lost(combo, &CCtrlComboBox::FocusLost);
        c.act(combo);
        // A closed list ends once the item picked in it has been taken.
        ASSERT_TRUE(testsupport::WaitFor([&] { return ended.count() > 0; }, 2000));
        // Ending also costs the combo its focus, and that loss must not report the text a second
        // time.
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(lost.count(), 1);
        EXPECT_EQ(ended.at(0).at(0).toInt(), 3);
        EXPECT_EQ(ended.at(0).at(1).toInt(), 2);
        const QString text = ended.at(0).at(2).toString();
        // QString compares null and empty as equal, so the text check alone would not tell a
        // cancelled edit from an empty choice.
        EXPECT_EQ(text.isNull(), c.cancelled);
        EXPECT_EQ(text, c.text);
        // A deferred deletion is only a posted event that waits for a return to the event loop;
        // sending it by hand lets the QPointer show the result at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()) << "the combo deletes itself";
    }
}

TEST(CtrlComboBox, ReviewPicture)
{
    Host host;
    host.widget->resize(200, 230);
    CCtrlComboBox* flat = host.Add(QRect(10, 10, 160, 22), {"Flat"}, false);
    CCtrlComboBox* focused = host.Add(QRect(10, 40, 160, 22), {"Focused edit"}, true);
    CCtrlComboBox* disabled = host.Add(QRect(10, 70, 160, 22), {"Disabled"}, false);
    disabled->setEnabled(false);
    const CImageList images = Swatches(3);
    CCtrlComboBox* pictures = host.Add(QRect(10, 100, 160, 22), {"Red", "Yellow", "Green"}, false);
    pictures->SetImageList(&images);
    CCtrlComboBox* pressed = host.Add(QRect(10, 130, 160, 22), {"Pressed"}, false);
    host.Show();
    focused->setFocus();
    EXPECT_EQ(flat->CurrentLook(), CCtrlComboBox::LookFlat);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), pressed->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pressed, &press);
    EXPECT_EQ(pressed->CurrentLook(), CCtrlComboBox::LookPressed);
    // A press opens the list of a QComboBox that is not editable, so it is closed before the
    // picture is taken.
    pressed->hidePopup();
    review::Save(review::Grab(*host.widget), QStringLiteral("combo-looks"));

    pictures->showPopup();
    // The open list is a window of its own, so it is waited for and grabbed apart from the host.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pictures->view()->window()));
    review::Save(review::Grab(*pictures->view()->window()), QStringLiteral("combo-list-pictures"));
    pictures->hidePopup();
}
