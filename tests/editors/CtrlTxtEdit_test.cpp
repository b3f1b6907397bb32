// The caption text editor on a styled string: sizes in the list, faces (one per family, the
// one drawn shown), an empty editor, toggles and alignment groups, colours, inserted texts,
// change messages coalesced, the warning of a caption that does not fit, Escape kept inside,
// and texts that must come back exactly (CR LF, long, unusual Unicode).
#include "editors/CtrlTxtEdit.h"

#include "editors/ColourChooser.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlToolBar.h"
#include "core/StyledString.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// Drives the caption editor through its own widgets and checks the styled string it is bound to. A
// key, a button or a list choice changes that string at once, while the change message to the
// owner comes later and stands for a whole burst of edits. The insert menu and the owner are set
// before the controls are created, and the string is bound after that. Code that changes the
// string from outside has to bind it again before the editor shows the new values.
constexpr unsigned kChangeMessage = 1025;

// An editor bound to a known string, with a count of the change messages it posts. The sink's
// handler captures this object's address, so an Editor has to stay where it was built.
struct Editor {
    explicit Editor(unsigned features = 7, unsigned message = kChangeMessage, int menu = 217)
        : sink([this](const platform::MessageEvent& m) {
            if (m.Message() == kChangeMessage)
                ++messages;
        })
    {
        // Set ahead of Create, where the features and this id decide whether there is an insert
        // button; with id 0 and features 3 there is none.
        edit.SetInsertMenuId(menu);
        edit.SetOwner(&sink);
        edit.resize(320, 160);
        edit.Create(features, message);
        string.SetText(QStringLiteral("Hello"));
        string.SetFace(QStringLiteral("DejaVu Sans"));
        string.SetSize(20);
        string.SetStyle(SsCenter | SsBottom);
        edit.SetStyledString(&string);
    }
    // Members are destroyed in reverse order, so the editor goes first, while the string and the
    // sink it points to still exist. The counter comes before the sink that raises it.
    int messages = 0;
    platform::MessageSink sink;
    CStyledString string;
    CCtrlTxtEdit edit;
};

TEST(CtrlTxtEdit, SizesAreFoundOrInsertedInOrder)
{
    Editor e;
    CCtrlComboBox* sizes = e.edit.SizeBox();
    // The count for a size the list already holds, 20 pt. A size that is not in it makes 18 below.
    ASSERT_EQ(sizes->count(), 17);
    EXPECT_EQ(sizes->currentText(), QStringLiteral("20 pt"));
    EXPECT_EQ(sizes->toolTip(), LoadUiText(CCtrlTxtEdit::kTextSizeTip)); // says what a point is here
    struct Case {
        std::uint32_t size;
        int count;
        QString shown;
        int index;
    } cases[] = {
        {13, 18, QStringLiteral("13 pt"), 5}, // between 12 and 14
        {72, 18, QStringLiteral("72 pt"), 17},
        {90, 18, QStringLiteral("72 pt"), 17}, // larger than every item: nothing changes
        {8, 18, QStringLiteral("8 pt"), 0},
    };
    // The count stays at 18 from case to case: the size inserted for the last string is taken out
    // before another goes in. After 13 and then 72 the list holds 72 as its last item, index 17,
    // and no longer 13. With 90 the box goes on showing 72 pt although the string holds 90.
    for (const Case& c : cases) {
        e.string.SetSize(c.size);
        e.edit.SetStyledString(&e.string);
        EXPECT_EQ(sizes->count(), c.count) << c.size;
        EXPECT_EQ(sizes->currentText(), c.shown) << c.size;
        EXPECT_EQ(sizes->currentIndex(), c.index) << c.size;
    }
    // Picking an item writes its size.
    sizes->setCurrentIndex(sizes->findText(QStringLiteral("36 pt")));
    // A combo box emits activated for a choice of the user but not for setCurrentIndex, so the
    // test emits it itself.
    emit sizes->activated(sizes->currentIndex());
    EXPECT_EQ(e.string.GetSize(), 36u);
}

// An installed TrueType font added twice more under two other foundry tags, so that its
// family comes from three foundries; removed again at the end.
class FamilyOfThreeFoundries {
public:
    // Tries the font files until one yields a registered copy. The family name is set only when
    // both copies of that file were accepted; otherwise it stays empty and the test that needs it
    // skips itself.
    FamilyOfThreeFoundries()
    {
        QDirIterator files(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (m_ids.empty() && files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray font = file.readAll();
            for (const char* vendor : {"QAAA", "QBBB"}) {
                // A negative id means that the font was refused. Such an id is not kept, so the
                // destructor removes just what was added.
                const int id = QFontDatabase::addApplicationFontFromData(WithVendor(font, vendor));
                if (id >= 0)
                    m_ids.push_back(id);
            }
            if (m_ids.size() == 2 && !QFontDatabase::applicationFontFamilies(m_ids[0]).isEmpty())
                m_family = QFontDatabase::applicationFontFamilies(m_ids[0]).first();
        }
    }
    // Application fonts are global to the process, so copies left behind would show up in the face
    // lists of later tests.
    ~FamilyOfThreeFoundries()
    {
        for (int id : m_ids)
            QFontDatabase::removeApplicationFont(id);
    }
    const QString& Family() const { return m_family; }

private:
    // The font with the vendor tag of its OS/2 table replaced.
    static QByteArray WithVendor(QByteArray font, const char* vendor)
    {
        if (font.size() < 12)
            return font;
        const int tables = qFromBigEndian<quint16>(font.constData() + 4);
        // A record is read only if it ends inside the data; the first one, for example, needs 12 +
        // 16 = 28 bytes.
        for (int i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
            // Taken afresh in each pass, because font.data() below can detach the array and move
            // it to another buffer.
            const char* record = font.constData() + 12 + 16 * i;
            const quint32 offset = qFromBigEndian<quint32>(record + 8);
            // The vendor tag is the four bytes from 58 to 61 of the table, so the table has to
            // reach at least 62 bytes into the data.
            if (QByteArray(record, 4) == "OS/2" && offset + 62 <= quint32(font.size()))
                std::memcpy(font.data() + offset + 58, vendor, 4);
        }
        return font;
    }

    std::vector<int> m_ids;
    QString m_family;
};

TEST(CtrlTxtEdit, FacesNameEachFamilyOnceAndShowTheFaceDrawn)
{
    FamilyOfThreeFoundries fonts;
    if (fonts.Family().isEmpty())
        GTEST_SKIP() << "no TrueType font to copy";
    // Makes sure the setup worked: Qt adds the foundry in brackets once a family comes from
    // several. Without such names the checks on the face list would prove nothing.
    ASSERT_GE(QFontDatabase::families().filter(fonts.Family() + QStringLiteral(" [")).size(), 2);

    Editor e;
    QStringList faces;
    for (int i = 0; i < e.edit.FaceBox()->count(); ++i)
        faces << e.edit.FaceBox()->itemText(i);
    EXPECT_EQ(faces.count(fonts.Family()), 1);
    // No entry may end in a bracketed foundry, whichever family it belongs to.
    EXPECT_TRUE(faces.filter(QRegularExpression(QStringLiteral(" \\[[^]]*\\]$"))).isEmpty()) << faces.join(u'|').toStdString();
    QStringList unique = faces;
    // removeDuplicates returns how many entries it dropped, so 0 means that no name occurs twice.
    EXPECT_EQ(unique.removeDuplicates(), 0);

    // Picking the family stores its plain name.
    e.edit.FaceBox()->setCurrentIndex(e.edit.FaceBox()->findText(fonts.Family()));
    emit e.edit.FaceBox()->activated(e.edit.FaceBox()->currentIndex());
    EXPECT_EQ(e.string.GetFace(), fonts.Family());

    // A face that is not installed under its own name (a new caption's Arial, an old project's
    // "family [foundry]") shows the family it is drawn in, and that family draws the same.
    const auto picture = [](const CStyledString& s) {
        QImage image(400, 60, QImage::Format_RGB32);
        image.fill(Qt::black);
        s.DrawToBitmap(image, 5, true);
        return image;
    };
    for (const QString& face : {QStringLiteral("Arial"), fonts.Family() + QStringLiteral(" [QBBB]")}) {
        SCOPED_TRACE(face.toStdString());
        e.string.SetFace(face);
        e.string.SetText(QStringLiteral("Quiet lake"));
        e.edit.SetStyledString(&e.string);
        const QString shown = e.edit.FaceBox()->currentText();
        EXPECT_EQ(shown, DrawnFace(e.string.CreateFont(true)));
        // A copy takes the shown name, so the string bound to the editor keeps the face under
        // test.
        CStyledString asShown(e.string);
        asShown.SetFace(shown);
        EXPECT_EQ(picture(asShown), picture(e.string));
    }
}

TEST(CtrlTxtEdit, NoStringShowsTheDefaultsWithEveryToggleReleased)
{
    Editor e;
    // Checked first so that the released buttons below are known to come from unbinding the string
    // and not from a toggle that was never pressed.
    EXPECT_TRUE(e.edit.Action(CCtrlTxtEdit::kCmdCenter)->isChecked());
    e.edit.SetStyledString(nullptr);
    EXPECT_TRUE(e.edit.Edit()->toPlainText().isEmpty());
    EXPECT_EQ(e.edit.SizeBox()->currentText(), QStringLiteral("10 pt"));
    EXPECT_EQ(e.edit.FaceBox()->currentText(), DrawnFace(CStyledString().CreateFont(true))); // Arial's
    for (int command : {32831, 32838, 32852, 32931, 32841, 32840, 32843, 32844, 32842, 32839}) {
        // Fatal, because the next line would call through a null action.
        ASSERT_NE(e.edit.Action(command), nullptr) << command;
        EXPECT_FALSE(e.edit.Action(command)->isChecked()) << command;
    }
    // Commands change nothing without a string.
    e.edit.OnCommand(CCtrlTxtEdit::kCmdBold);
    EXPECT_EQ(e.messages, 0);
}

TEST(CtrlTxtEdit, TogglesAndAlignmentWriteTheStyle)
{
    Editor e;
    // The rows run in order on one string, so each style is the result of all the commands so far.
    // Bold is set by the first row and cleared by the fourth. Right replaces Center and Top
    // replaces Bottom, each leaving the other direction alone. The outline is a width of 0 or 1
    // and not a style bit.
    struct Case {
        int command;
        std::uint32_t style;
        int outline;
    } cases[] = {
        {CCtrlTxtEdit::kCmdBold, SsCenter | SsBottom | SsBold, 0},
        {CCtrlTxtEdit::kCmdItalic, SsCenter | SsBottom | SsBold | SsItalic, 0},
        {CCtrlTxtEdit::kCmdOutline, SsCenter | SsBottom | SsBold | SsItalic, 1},
        {CCtrlTxtEdit::kCmdBold, SsCenter | SsBottom | SsItalic, 1},
        {CCtrlTxtEdit::kCmdCenter, SsCenter | SsBottom | SsItalic, 1}, // the pressed one stays
        {CCtrlTxtEdit::kCmdRight, SsRight | SsBottom | SsItalic, 1},
        {CCtrlTxtEdit::kCmdTop, SsRight | SsTop | SsItalic, 1},
        {CCtrlTxtEdit::kCmdOutline, SsRight | SsTop | SsItalic, 0},
    };
    for (const Case& c : cases) {
        e.edit.Action(c.command)->trigger();
        EXPECT_EQ(e.string.GetStyle(), c.style) << c.command;
        // Starts at -1, a value no row expects, so a call that left it unwritten would fail.
        int width = -1;
        e.string.GetOutline(nullptr, &width);
        EXPECT_EQ(width, c.outline) << c.command;
    }
    EXPECT_TRUE(e.edit.Action(CCtrlTxtEdit::kCmdRight)->isChecked());
    EXPECT_FALSE(e.edit.Action(CCtrlTxtEdit::kCmdCenter)->isChecked());

    // Colours through the colour dialog: a cancel or the same colour changes nothing.
    std::uint32_t offered = 0;
    // The chooser captures this by reference, so setting it to false later turns the same chooser
    // into a cancelled dialog.
    bool ok = true;
    SetColourChooser([&](std::uint32_t& colour, QWidget*) {
        offered = colour;
        // Written even when the answer is a cancel; the editor has to go by the returned flag and
        // drop the colour.
        colour = 0x0000FF00;
        return ok;
    });
    e.string.SetColor(0x000000FF);
    e.edit.Action(CCtrlTxtEdit::kCmdTextColour)->trigger();
    // The dialog opens on the string's present colour.
    EXPECT_EQ(offered, 0x000000FFu);
    EXPECT_EQ(e.string.GetColor(), 0x0000FF00u);
    ok = false;
    e.edit.Action(CCtrlTxtEdit::kCmdOutlineColour)->trigger();
    std::uint32_t outline = 0;
    e.string.GetOutline(&outline, nullptr);
    EXPECT_NE(outline, 0x0000FF00u);
    // The chooser is shared by the whole process and refers to locals of this test, so it has to
    // be taken out before they go.
    SetColourChooser({});
}

TEST(CtrlTxtEdit, FeaturesDecideTheButtonsAndInsertedTexts)
{
    {
        // Features 3 bring the text colour and the vertical alignment but no insert button.
        Editor e(3, kChangeMessage, 0);
        EXPECT_EQ(e.edit.InsertButton(), nullptr);
        EXPECT_NE(e.edit.Action(CCtrlTxtEdit::kCmdTextColour), nullptr);
        EXPECT_NE(e.edit.Action(CCtrlTxtEdit::kCmdMiddle), nullptr);
        // No separator is left at the end where the insert button would be.
        const QList<QAction*> actions = e.edit.ToolBar()->actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_FALSE(actions.back()->isSeparator());
    }
    {
        // A menu id alone does not bring the insert button: features 0 leave it out, along with
        // the text colour and the vertical alignment. The outline colour stays.
        Editor e(0, kChangeMessage, 217);
        EXPECT_EQ(e.edit.InsertButton(), nullptr);
        EXPECT_EQ(e.edit.Action(CCtrlTxtEdit::kCmdTextColour), nullptr);
        EXPECT_EQ(e.edit.Action(CCtrlTxtEdit::kCmdTop), nullptr);
        EXPECT_NE(e.edit.Action(CCtrlTxtEdit::kCmdOutlineColour), nullptr);
    }
    Editor e(7, kChangeMessage, 217);
    ASSERT_NE(e.edit.InsertButton(), nullptr);
    EXPECT_EQ(e.edit.InsertButton()->text(), QStringLiteral("Insert"));
    ASSERT_EQ(e.edit.InsertTexts().count(32952), 1u);
    EXPECT_EQ(e.edit.InsertTexts().at(32952), QStringLiteral("%file%"));
    // The menu's command replaces the selection at the caret.
    QTextCursor cursor = e.edit.Edit()->textCursor();
    // Positions 1 to 3 select the "el" of "Hello", so the inserted text stands between "H" and
    // "lo".
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    e.edit.Edit()->setTextCursor(cursor);
    controls::SendCommand(&e.edit, 32952);
    EXPECT_EQ(e.string.GetText(), QStringLiteral("H%file%lo"));
    // One undo takes back both the removal and the insertion, and the string follows it as it
    // follows typing.
    e.edit.Edit()->undo();
    EXPECT_EQ(e.string.GetText(), QStringLiteral("Hello"));
}

TEST(CtrlTxtEdit, ABurstOfChangesPostsOneMessage)
{
    Editor e;
    e.edit.show();
    e.edit.SetFocusToEdit();
    // Puts the caret behind the loaded text, so that the typed letters are appended.
    e.edit.Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(e.edit.Edit(), QStringLiteral("abc"));
    EXPECT_EQ(e.string.GetText(), QStringLiteral("Helloabc"));
    // The string already has all three letters, but the message is still waiting for its delay.
    EXPECT_EQ(e.messages, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return e.messages > 0; }, 5000));
    // Waits well past the delay, so that a second message for the same burst would have come by
    // now.
    QTest::qWait(3 * CCtrlTxtEdit::kChangeDelayMs);
    EXPECT_EQ(e.messages, 1);

    // With message number 0 the editor still writes the string but tells the owner nothing.
    Editor silent(7, 0);
    silent.edit.show();
    silent.edit.Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(silent.edit.Edit(), QStringLiteral("x"));
    QTest::qWait(2 * CCtrlTxtEdit::kChangeDelayMs);
    EXPECT_EQ(silent.messages, 0);
    EXPECT_TRUE(silent.string.GetText().endsWith(QLatin1Char('x')));
}

// A window that closes right after an edit asks for its change at once: it comes then, once,
// and nothing comes when no edit waits.
TEST(CtrlTxtEdit, FlushChangeDeliversTheWaitingChangeAtOnce)
{
    Editor e;
    e.edit.show();
    // With no edit waiting a flush does nothing; binding the string in the helper does not count
    // as an edit.
    e.edit.FlushChange();
    EXPECT_EQ(e.messages, 0);
    e.edit.Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(e.edit.Edit(), QStringLiteral("abc"));
    e.edit.FlushChange();
    // No events are processed between the flush and this check, so the message has to arrive
    // within the call.
    EXPECT_EQ(e.messages, 1);
    // The flush also has to end the running delay, or the same change would be reported a second
    // time here.
    QTest::qWait(3 * CCtrlTxtEdit::kChangeDelayMs);
    e.edit.FlushChange();
    EXPECT_EQ(e.messages, 1);
}

TEST(CtrlTxtEdit, ACaptionThatDoesNotFitShowsAWarningLine)
{
    Editor e;
    // A child counts as visible only when its parents are shown, so without this the checks on the
    // warning line would say nothing.
    e.edit.show();
    QLabel* warning = e.edit.FitWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(warning->isVisible());
    // Measured while the warning is hidden; the text field has to come back to exactly this height
    // at the end.
    const int fullHeight = e.edit.Edit()->height();

    e.edit.ShowFits(false);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), LoadUiText(CCtrlTxtEdit::kTextDoesNotFit));
    // The line sits under the text, which gives it room.
    EXPECT_LT(e.edit.Edit()->height(), fullHeight);
    // bottom() is the last row inside the rectangle, y + height - 1, so a line directly below the
    // text starts just past it.
    EXPECT_GE(warning->y(), e.edit.Edit()->geometry().bottom());
    EXPECT_LE(warning->geometry().bottom(), e.edit.height());
    EXPECT_TRUE(review::Save(review::Grab(e.edit), QStringLiteral("caption_editor_does_not_fit"), QStringLiteral("bars")));

    e.edit.ShowFits(true);
    EXPECT_FALSE(warning->isVisible());
    EXPECT_EQ(e.edit.Edit()->height(), fullHeight);
}

TEST(CtrlTxtEdit, EscapeStaysInsideTheEditor)
{
    QDialog dialog;
    dialog.resize(340, 200);
    CStyledString string;
    // Child of a dialog on the stack and declared after it, so it is destroyed first and the
    // dialog does not try to delete it.
    CCtrlTxtEdit edit(&dialog);
    edit.resize(320, 160);
    edit.Create(7, 0);
    edit.SetStyledString(&string);
    dialog.show();
    edit.SetFocusToEdit();
    QTest::keyClick(edit.Edit(), Qt::Key_Escape);
    // A QDialog closes on an Escape that reaches it, so a dialog still visible shows that the
    // editor kept the key.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(review::Save(review::Grab(edit), QStringLiteral("caption_editor"), QStringLiteral("bars")));
}

// Ctrl+B, Ctrl+I and Ctrl+U with the focus in the text or a list of the editor toggle the
// style as the buttons do, and the buttons show it.
TEST(CtrlTxtEdit, StyleKeysToggleWhereverTheFocusIsInTheEditor)
{
    QDialog dialog;
    dialog.resize(340, 200);
    CStyledString string;
    string.SetStyle(SsCenter | SsBottom);
    CCtrlTxtEdit edit(&dialog);
    edit.resize(320, 160);
    edit.Create(7, 0);
    edit.SetStyledString(&string);
    dialog.show();
    // Keyboard focus and shortcuts need an active window; the wait below keeps the keys from being
    // sent too early.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    struct Case {
        QWidget* focus;
        Qt::Key key;
        int command;   // the button of the key
        bool pressed;  // afterwards
        std::uint32_t style;
    } cases[] = {
        {edit.Edit(), Qt::Key_B, CCtrlTxtEdit::kCmdBold, true, SsCenter | SsBottom | SsBold},
        {edit.Edit(), Qt::Key_I, CCtrlTxtEdit::kCmdItalic, true, SsCenter | SsBottom | SsBold | SsItalic},
        {edit.FaceBox(), Qt::Key_U, CCtrlTxtEdit::kCmdUnderline, true, SsCenter | SsBottom | SsBold | SsItalic | SsUnderline},
        {edit.SizeBox(), Qt::Key_B, CCtrlTxtEdit::kCmdBold, false, SsCenter | SsBottom | SsItalic | SsUnderline},
    };
    for (const Case& c : cases) {
        c.focus->setFocus();
        QTest::keyClick(c.focus, c.key, Qt::ControlModifier);
        EXPECT_EQ(string.GetStyle(), c.style) << c.command;
        EXPECT_EQ(edit.Action(c.command)->isChecked(), c.pressed) << c.command;
    }
    // The keys also went to the text field, so this shows they were taken as commands and left no
    // letters behind.
    EXPECT_EQ(edit.Edit()->toPlainText(), QString()) << "the keys type nothing";
}

TEST(CtrlTxtEdit, TextsComeBackExactly)
{
    QString longText;
    for (int i = 0; i < 10000; ++i)
        longText += QChar(u'a' + i % 26);
    // An empty line between CR LF pairs, then combining marks, right-to-left scripts, joined
    // emoji, a character outside the 16-bit range and a no-break space, then 10000 letters.
    // QTextDocument::toPlainText turns a no-break space into a plain one, so the second text would
    // not survive being read back that way.
    const QString texts[] = {
        QStringLiteral("First line\r\nSecond line\r\n\r\nFourth"),
        QString::fromUtf8("e\u0301 a\u0308\u0323 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \U0001F600\U0001F468\u200D\U0001F469\u200D\U0001F467 \U00010348 no\u00A0break"),
        longText,
    };
    for (const QString& text : texts) {
        // A new editor for each text, so that no undo step or waiting message carries over.
        Editor e;
        e.string.SetText(text);
        e.edit.SetStyledString(&e.string);
        // Inside the editor a line ends in a bare LF; the CR is put back when the text is written
        // to the string.
        EXPECT_EQ(e.edit.Edit()->toPlainText().contains(QLatin1Char('\r')), false);
        // A character typed at the end, then taken away again.
        e.edit.show();
        e.edit.Edit()->moveCursor(QTextCursor::End);
        // Typing makes the editor write the whole text back, so the comparison covers the old part
        // as well as the new letter.
        QTest::keyClick(e.edit.Edit(), Qt::Key_X);
        EXPECT_EQ(e.string.GetText(), text + QLatin1Char('x'));
        QTest::keyClick(e.edit.Edit(), Qt::Key_Backspace);
        // Equal to the original down to the CR LF pairs, after going through the editor twice.
        EXPECT_EQ(e.string.GetText(), text);
    }
    EXPECT_EQ(CCtrlTxtEdit::FromEditText(QStringLiteral("a\nb")), QStringLiteral("a\r\nb"));
    EXPECT_EQ(CCtrlTxtEdit::ToEditText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
}

} // namespace
