// The captions tab on a slide of its own (no sheet): the cells of the list, edits in the
// cells for several selected captions, deleting, the menu commands, copies to other slides,
// and captions of long or unusual text that come back exactly from the project file.
#include "dialogs/DlgPicConfTxt.h"

#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "editors/CtrlTxtEdit.h"
#include "tests/core/ModelTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Two slides without any picture, each 4 s long with transitions of 1 s. Captions are put on the
// first, and the second serves as the target for copies.
class CaptionsPageTest : public ::testing::Test {
protected:
    CaptionsPageTest()
    {
        CSlide slide;
        slide.SetDisplayDuration(4.0);
        slide.SetTransitionDuration(1.0);
        album.AddSlide(slide);
        album.AddSlide(slide);
    }

    CSlide& Slide() { return *album.GetSlide(0); }
    CTextCaption* Add(const QString& text, double start, double duration)
    {
        CTextCaption caption;
        caption.GetStyledText().SetText(text);
        caption.SetTimes(start, duration);
        return Slide().AddCaption(caption, -1);
    }
    // The page has no sheet behind it, so the helper takes over the sheet's part: it sets the
    // slide and then calls IsPageShown, which fills the list. The effects manager is held by the
    // caller and has to outlive the page.
    std::unique_ptr<CDlgPicConfPage_Txt> Page(CEffectMgr* manager)
    {
        auto page = std::make_unique<CDlgPicConfPage_Txt>(nullptr, manager);
        page->resize(700, 220);
        page->SetSlide(&Slide());
        page->IsPageShown();
        return page;
    }
    // The rows are cleared first because the page makes a selection of its own, such as row 0
    // after loading, which would otherwise join the rows asked for.
    static void Select(CDlgPicConfPage_Txt& page, std::initializer_list<int> rows)
    {
        for (int i = 0; i < page.List()->GetItemCount(); ++i)
            page.List()->SetItemState(i, 0, CListCtrl::StateSelected);
        for (int row : rows)
            page.List()->SetItemState(row, CListCtrl::StateSelected, CListCtrl::StateSelected);
    }

    CEffectMgr effects; // the program's plug-ins: one text effect
    CAlbum album;
};

TEST_F(CaptionsPageTest, CellsShowTheCaptions)
{
    // The line break becomes two spaces and the space at the end is dropped. A text of 31
    // characters is cut to 30 plus three dots, while an empty one gets a placeholder. An effect
    // that the manager does not know reads as none, and a length of -1 shows as 33%.
    struct Case {
        QString text;
        QString effect;
        double length;
        QStringList cells;
    } cases[] = {
        {QStringLiteral("Two\\r\\nlines "), QStringLiteral("Typewriter"), 0.25,
         {"Two  lines", "1.00", "4.00", "Typewriter", "25%"}},
        {QString(31, QLatin1Char('w')), QString(), 0.5, {QString(30, QLatin1Char('w')) + "...", "1.00", "4.00", "(no effect)", "50%"}},
        {QString(), QStringLiteral("Gone Away"), -1.0, {"(empty)", "1.00", "4.00", "(no effect)", "33%"}},
    };
    for (const Case& c : cases) {
        CTextCaption* caption = Add(QString(c.text).replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n")), 1.0, 4.0);
        const double length = c.length;
        caption->SetEffect(c.effect, &length);
    }
    auto page = Page(&effects);
    ASSERT_EQ(page->List()->GetItemCount(), 3);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(page->List()->GetItemText(row, c), cases[row].cells[c]) << row << " " << c;
    EXPECT_EQ(page->SelectedRow(), 0);
    EXPECT_TRUE(page->DeleteButton()->isEnabled());

    // A slide without captions: the buttons that need one are greyed.
    Slide().RemoveAllCaptions();
    // The captions were removed behind the page's back, so it has to be asked again before the
    // list and the buttons follow.
    page->IsPageShown();
    EXPECT_EQ(page->List()->GetItemCount(), 0);
    EXPECT_FALSE(page->DeleteButton()->isEnabled());
    EXPECT_FALSE(page->EditButton()->isEnabled());
}

TEST_F(CaptionsPageTest, CellEditsReachEverySelectedCaption)
{
    Add(QStringLiteral("a"), 0.5, 1.234);
    Add(QStringLiteral("b"), 0.7, 2.0);
    Add(QStringLiteral("c"), 0.9, 3.0);
    auto page = Page(&effects);
    Select(*page, {0, 1, 2});
    // The order matters: an effect is chosen, its length is set to 20%, and then the effect is
    // taken away, which must leave the length at 0.2. The last entry shows that text after the
    // number is ignored, "2.25x" being read as 2.25.
    struct Case {
        int column;
        const char* text;
    } cases[] = {{1, "1.50"}, {3, "Typewriter"}, {4, "20%"}, {3, "(no effect)"}, {2, "2.25x"}};
    for (const Case& c : cases) {
        // The edit is opened in row 1 only, yet its value must reach the other selected rows as
        // well.
        ASSERT_NE(page->StartCellEdit(1, c.column), nullptr) << c.column;
        page->CommitCellEdit(c.column, QString::fromLatin1(c.text));
    }
    for (int i = 0; i < 3; ++i) {
        double start = 0.0, duration = 0.0, length = 0.0;
        const CTextCaption* caption = Slide().GetCaption(i);
        caption->GetTimes(&start, &duration);
        EXPECT_DOUBLE_EQ(start, 1.5) << i;
        EXPECT_DOUBLE_EQ(duration, 2.25) << i;
        EXPECT_TRUE(caption->GetEffect(&length).isEmpty()) << i;
        EXPECT_DOUBLE_EQ(length, 0.2) << i; // choosing no effect keeps the length
        EXPECT_EQ(page->List()->GetItemText(i, 4), QStringLiteral("20%"));
    }
    // The start edited alone keeps each caption's own, unrounded duration.
    Slide().GetCaption(0)->SetTimes(0.0, 1.234);
    page->IsPageShown();
    Select(*page, {0});
    page->StartCellEdit(0, 1);
    // The duration cell shows just two decimals, so committing the start must not read the
    // duration back from the list; 1.234 would come back as 1.23.
    page->CommitCellEdit(1, QStringLiteral("3"));
    double start = 0.0, duration = 0.0;
    Slide().GetCaption(0)->GetTimes(&start, &duration);
    EXPECT_DOUBLE_EQ(start, 3.0);
    EXPECT_DOUBLE_EQ(duration, 1.234);
}

TEST_F(CaptionsPageTest, AddDeleteAndMenuCommands)
{
    auto page = Page(&effects);
    for (int i = 0; i < 3; ++i)
        page->AddCaption();
    ASSERT_EQ(Slide().GetCaptionCount(), 3);
    double start = 0.0, duration = 0.0;
    Slide().GetCaption(2)->GetTimes(&start, &duration);
    EXPECT_DOUBLE_EQ(start, 0.0); // a slide without a picture: the whole slide
    // The whole slide is 4 s of display plus a transition of 1 s before and after, hence 6 s.
    // Fully visible, as tested next, leaves out both transitions: from 1 s, for 4 s.
    EXPECT_DOUBLE_EQ(duration, 6.0);
    EXPECT_EQ(page->SelectedRow(), 2);

    page->OnMenuCommand(CDlgPicConfPage_Txt::kCmdTimeVisible);
    Slide().GetCaption(2)->GetTimes(&start, &duration);
    EXPECT_DOUBLE_EQ(start, 1.0); // while the slide is fully visible
    EXPECT_DOUBLE_EQ(duration, 4.0);
    page->OnMenuCommand(CDlgPicConfPage_Txt::kCmdTimeWhole);
    Slide().GetCaption(2)->GetTimes(&start, &duration);
    EXPECT_DOUBLE_EQ(start, 0.0);
    EXPECT_DOUBLE_EQ(duration, Slide().GetTotalDuration());
    // The manager knows a single text effect, so the random choice has one possible outcome and
    // can be checked by name.
    page->OnMenuCommand(CDlgPicConfPage_Txt::kCmdRandomEffect);
    EXPECT_EQ(Slide().GetCaption(2)->GetEffect(), QStringLiteral("Typewriter"));

    // Style within the slide: the others take it and keep their texts.
    Slide().GetCaption(0)->GetStyledText().SetText(QStringLiteral("keep me"));
    // The style is changed on the caption itself, not through the page. The command then takes it
    // from the selected row, which is still the last one added.
    Slide().GetCaption(2)->GetStyledText().SetSize(48);
    Slide().GetCaption(2)->GetStyledText().SetStyle(SsBold | SsLeft | SsTop);
    page->OnMenuCommand(CDlgPicConfPage_Txt::kCmdStyleToSlide);
    EXPECT_EQ(Slide().GetCaption(0)->GetStyledText().GetText(), QStringLiteral("keep me"));
    EXPECT_EQ(Slide().GetCaption(0)->GetStyledText().GetStyleKey(), Slide().GetCaption(2)->GetStyledText().GetStyleKey());

    // Copied to another slide: the captions themselves.
    page->ApplyToSlide(album.GetSlide(1));
    ASSERT_EQ(album.GetSlide(1)->GetCaptionCount(), 3);
    EXPECT_EQ(album.GetSlide(1)->GetCaption(0)->GetStyledText().GetText(), QStringLiteral("keep me"));

    // Deleting the last row selects the new last; deleting the only row leaves none.
    page->DeleteSelected();
    EXPECT_EQ(Slide().GetCaptionCount(), 2);
    EXPECT_EQ(page->SelectedRow(), 1);
    // After this deletion the one remaining row is selected by the page, so the second call needs
    // no Select. It leaves the list empty and the selected row at -1.
    Select(*page, {0});
    page->DeleteSelected();
    page->DeleteSelected();
    EXPECT_EQ(Slide().GetCaptionCount(), 0);
    EXPECT_EQ(page->SelectedRow(), -1);
    EXPECT_FALSE(page->DeleteButton()->isEnabled());

    // Without text effects the random one does nothing.
    QTemporaryDir none;
    // An empty directory gives a manager without plug-ins, in contrast to the fixture's own.
    CEffectMgr noEffects(none.path());
    auto bare = Page(&noEffects);
    bare->AddCaption();
    bare->OnMenuCommand(CDlgPicConfPage_Txt::kCmdRandomEffect);
    EXPECT_TRUE(Slide().GetCaption(0)->GetEffect().isEmpty());
}

TEST_F(CaptionsPageTest, LongAndUnusualTextsEditRenderAndSaveWithoutLoss)
{
    QString longText;
    for (int i = 0; i < 10000; ++i)
        longText += QChar(u'A' + i % 26);
    // The second text has combining accents, right-to-left scripts, emoji joined into one sign and
    // a character that needs two QChars, besides a line break and a no-break space. The last is
    // easily lost, since QPlainTextEdit's toPlainText turns it into an ordinary space.
    const QString texts[] = {
        longText,
        QString::fromUtf8("e\u0301 a\u0308 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \U0001F600\U0001F468\u200D\U0001F469\u200D\U0001F467 \U00010348\r\nno\u00A0break"),
    };
    for (const QString& text : texts) {
        Slide().RemoveAllCaptions();
        // The caption starts out empty, so what is inserted below is its whole text and can be
        // compared exactly.
        Add(QString(), 0.0, 2.0);
        auto page = Page(&effects);
        page->show();
        // The same button enters and leaves the editing mode; the second click further down
        // returns to the list, whose cell is then read.
        QTest::mouseClick(page->EditButton(), Qt::LeftButton);
        ASSERT_TRUE(page->IsEditMode());
        QPlainTextEdit* edit = page->Editor()->Edit();
        edit->insertPlainText(CCtrlTxtEdit::ToEditText(text)); // as pasted
        // A reference to the slide's own caption, so the comparison shows that the editor has
        // already written to the slide before the editing mode is left.
        const CStyledString& stored = Slide().GetCaption(0)->GetStyledText();
        EXPECT_EQ(stored.GetText(), text);
        QTest::mouseClick(page->EditButton(), Qt::LeftButton);
        // Thirty characters and three dots at most, however long the caption is.
        EXPECT_LE(page->List()->GetItemText(0, 0).size(), 33);

        // Rendered, and through the project file and back.
        QImage frame(720, 576, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        {
            // No pixel is compared: the drawing has to get through 10,000 characters and the mixed
            // scripts. The block ends the painter before the image goes out of use.
            QPainter painter(&frame);
            stored.DrawInRect(painter, frame.rect(), true);
        }
        const QByteArray bytes = modeltest::StoreObject(Slide().GetCaption(0));
        const auto back = modeltest::LoadObject<CTextCaption>(bytes, &CTextCaption::classCTextCaption);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetStyledText().GetText(), text);
    }
}

} // namespace
