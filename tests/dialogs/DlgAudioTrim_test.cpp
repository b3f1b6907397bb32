/*
 * Tests the audio trim dialog on a generated 20 second clip, and the small dialog that stores the
 * trim percentage. Apart from the test of failed and cancelled loads, the trim tests wait for the
 * waveform before they touch anything. They then drive the fields, buttons and handlers and read
 * the outcome back through the dialog's accessors. The percentage tests go through the stored
 * AudioTrim setting, which outlives a dialog, so each test writes its own starting value first.
 */
#include "dialogs/DlgAudioTrim.h"

#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlEditTime.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "editors/CtrlAudio.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/AudioTestSources.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Box = dlgtest::ModalAnswer<CCtrlMsgBox>;

// 20 seconds of a stereo tone at 8 kHz.
struct Fixture {
    // The folder is deleted with the fixture. The tests declare the fixture first, so dialogs and
    // music files made after it are gone before the clip is.
    QTemporaryDir dir;
    QString wav;
    Fixture()
    {
        wav = dir.filePath(QStringLiteral("song.wav"));
        std::vector<int> s;
        for (int f = 0; f < 8000 * 20; ++f) {
            // The tone fades as it runs: the last factor falls from 1 at frame 0 to about 0.2 at
            // frame 159999, so the peaks shrink from about 20000 to about 4000 and stay within 16
            // bits.
            const int v = static_cast<int>(std::lround(20000.0 * std::sin(f * 0.07) * (1.0 - f / 200000.0)));
            s.push_back(v);
            // Samples are interleaved. The second channel is the first one inverted at half
            // height, so 1000 is followed by -500.
            s.push_back(-v / 2);
        }
        // Google Test allows no ASSERT macro in a constructor, so a failed write is recorded here
        // and the test runs on.
        EXPECT_TRUE(audiotest::WriteWav(wav, 8000, 2, 16, s));
    }
};

// Shows the dialog on the file and waits until the waveform is loaded.
bool Open(CDlgAudioTrim& dlg, const CMusicFile& music)
{
    dlg.SetMusicFile(&music);
    dlg.show();
    // Both conditions are needed: a load that has ended without a waveform must not count as open.
    return testsupport::WaitFor([&] { return !dlg.IsLoading() && dlg.Waveform().IsLoaded(); }, 20000);
}

// Stands in for typing a time and pressing Enter. The value goes in first, because the
// notification makes the dialog judge what the field holds.
void Commit(CCtrlEditTime& edit, double seconds)
{
    edit.SetSeconds(seconds);
    edit.NotifyOwner(CCtrlEdit::NotifyEnter);
}

// Reads the trim as a start and a length, not an end. Both begin at -1, which no test expects, so
// a value left unwritten would show up.
std::pair<double, double> Trim(const CDlgAudioTrim& dlg)
{
    double start = -1;
    double length = -1;
    dlg.GetTrim(&start, &length);
    return {start, length};
}

} // namespace

TEST(DlgAudioTrim, OpensOnTheFileAsItIsTrimmed)
{
    Fixture fx;
    CMusicFile plain(fx.wav);
    {
        CDlgAudioTrim dlg;
        ASSERT_TRUE(Open(dlg, plain));
        EXPECT_DOUBLE_EQ(dlg.StartEdit().GetSeconds(), 0.0);
        EXPECT_DOUBLE_EQ(dlg.EndEdit().GetSeconds(), 20.0);
        // An untrimmed file leaves the waveform without a selection, although the end field shows
        // the full 20 seconds.
        EXPECT_EQ(dlg.Waveform().GetSelection(nullptr, nullptr), 0);
        EXPECT_EQ(dlg.FadeInBox().GetCheck(), 0);
        EXPECT_TRUE(dlg.Waveform().isEnabled());
        EXPECT_TRUE(dlg.PlayButton().isVisible());
        int lo = 0;
        int columns = 0;
        dlg.Waveform().GetScrollRange(&lo, &columns);
        // The bar can move by the columns that do not fit: 1000 columns in a width of 400 give a
        // maximum of 600, and 300 columns give 0.
        EXPECT_EQ(dlg.ScrollBar().maximum(), std::max(0, columns - std::min(dlg.Waveform().width(), columns)));
        EXPECT_EQ(dlg.ScrollBar().value(), 0);
    }
    CMusicFile trimmed(fx.wav);
    // The second number is a length, so the end field has to show 2.5 + 5.0 = 7.5.
    trimmed.SetTrim(2.5, 5.0);
    trimmed.SetFade(true, 1.0);
    CDlgAudioTrim dlg;
    ASSERT_TRUE(Open(dlg, trimmed));
    EXPECT_DOUBLE_EQ(dlg.StartEdit().GetSeconds(), 2.5);
    EXPECT_DOUBLE_EQ(dlg.EndEdit().GetSeconds(), 7.5);
    double start = 0;
    double length = 0;
    ASSERT_EQ(dlg.Waveform().GetSelection(&start, &length), 1);
    EXPECT_DOUBLE_EQ(start, 2.5);
    EXPECT_DOUBLE_EQ(length, 5.0);
    EXPECT_EQ(dlg.FadeInBox().GetCheck(), 1);
    EXPECT_EQ(dlg.FadeOutBox().GetCheck(), 0);
    dlgtest::SaveReview(dlg, QStringLiteral("audio-trim"));
}

// Typed times: each step starts from the copy the steps before left.
TEST(DlgAudioTrim, TypedTimesAreTakenRefusedOrRestored)
{
    Fixture fx;
    CMusicFile music(fx.wav);
    CDlgAudioTrim dlg;
    ASSERT_TRUE(Open(dlg, music));
    struct Step {
        const char* what;
        bool start; // the start edit, else the end edit
        double typed;
        double trimStart;
        // A length of 0 means playing to the clip's end, and the end field then shows 20.
        double trimLength;
        double startShown;
        double endShown;
    };
    const Step steps[] = {
        {"end at the clip's end plays to the end", false, 20.0, 0.0, 0.0, 0.0, 20.0},
        {"start after the end is restored", true, 25.0, 0.0, 0.0, 0.0, 20.0},
        {"end before the clip's end", false, 12.0, 0.0, 12.0, 0.0, 12.0},
        {"start keeps the end", true, 3.0, 3.0, 9.0, 3.0, 12.0},
        {"start at the end is restored", true, 12.0, 3.0, 9.0, 3.0, 12.0},
        {"end past the clip's end is refused", false, 25.0, 3.0, 9.0, 3.0, 12.0},
        {"end before the start is refused", false, 2.0, 3.0, 9.0, 3.0, 12.0},
        {"end at the start is refused", false, 3.0, 3.0, 9.0, 3.0, 12.0},
        {"a trimmed clip's end may move later", false, 16.5, 3.0, 13.5, 3.0, 16.5},
        {"and back to the clip's end", false, 20.0, 3.0, 0.0, 3.0, 20.0},
        {"start with the end at the clip's end", true, 1.25, 1.25, 0.0, 1.25, 20.0},
    };
    // One dialog serves all the steps, so their order matters. A start of 3 with the end at 12
    // gives length 9, and the three refused ends that follow must leave exactly that. Moving the
    // end to 16.5 then gives 13.5.
    for (const Step& s : steps) {
        Commit(s.start ? dlg.StartEdit() : dlg.EndEdit(), s.typed);
        const auto [start, length] = Trim(dlg);
        EXPECT_NEAR(start, s.trimStart, 1e-9) << s.what;
        EXPECT_NEAR(length, s.trimLength, 1e-9) << s.what;
        EXPECT_NEAR(dlg.StartEdit().GetSeconds(), s.startShown, 1e-9) << s.what;
        EXPECT_NEAR(dlg.EndEdit().GetSeconds(), s.endShown, 1e-9) << s.what;
    }
}

TEST(DlgAudioTrim, SelectionFadesZoomAndPlayLine)
{
    Fixture fx;
    CMusicFile music(fx.wav);
    CDlgAudioTrim dlg;
    ASSERT_TRUE(Open(dlg, music));

    dlg.Waveform().SetSelection(4.0, 6.0);
    dlg.OnUseSelection();
    EXPECT_EQ(Trim(dlg), (std::pair{4.0, 6.0}));
    EXPECT_DOUBLE_EQ(dlg.StartEdit().GetSeconds(), 4.0);
    EXPECT_DOUBLE_EQ(dlg.EndEdit().GetSeconds(), 10.0);
    // An empty selection is not an empty trim: using it resets the trim to the whole clip.
    dlg.Waveform().SetSelection(0.0, 0.0);
    dlg.OnUseSelection();
    EXPECT_EQ(Trim(dlg), (std::pair{0.0, 0.0}));
    EXPECT_DOUBLE_EQ(dlg.EndEdit().GetSeconds(), 20.0);

    // The fade length comes from this setting, written here after the dialog has opened, so the
    // tick has to pick up the new 2.5.
    WriteSettingFloat(QStringLiteral("AudioFade"), 2.5f);
    QTest::mouseClick(&dlg.FadeInBox(), Qt::LeftButton);
    double in = 0;
    double out = 0;
    dlg.GetFades(&in, &out);
    EXPECT_DOUBLE_EQ(in, 2.5);
    EXPECT_DOUBLE_EQ(out, 0.0);
    // The second click unticks the box, and its fade must drop back to 0 while the other box gets
    // the length.
    QTest::mouseClick(&dlg.FadeInBox(), Qt::LeftButton);
    QTest::mouseClick(&dlg.FadeOutBox(), Qt::LeftButton);
    dlg.GetFades(&in, &out);
    EXPECT_DOUBLE_EQ(in, 0.0);
    EXPECT_DOUBLE_EQ(out, 2.5);

    // zooming out after scrolling starts again at the beginning
    dlg.OnZoom(true);
    // Two steps in and one step out leave the view still zoomed in by one step.
    dlg.OnZoom(true);
    dlg.ScrollBar().setValue(dlg.ScrollBar().maximum());
    EXPECT_EQ(dlg.Waveform().GetScrollPos(), dlg.ScrollBar().maximum());
    dlg.OnZoom(false);
    EXPECT_EQ(dlg.ScrollBar().value(), 0);
    EXPECT_EQ(dlg.Waveform().GetScrollPos(), 0);

    // the play line follows the button's positions from the trimmed start
    const float played = 1.5f;
    uint32_t bits = 0;
    // The position travels as the bit pattern of the float. Converting the number itself would
    // turn 1.5 into 1, and memcpy copies the bits without breaking the aliasing rules.
    std::memcpy(&bits, &played, sizeof bits);
    dlg.Waveform().SetSelection(0, 0);
    music.SetTrim(0, 0);
    dlg.OnAudioBtnMessage(CDlgAudioTrim::kMsgPlayPosition, bits, 0);
    EXPECT_TRUE(dlg.Waveform().IsPlayLineShown());
    dlg.OnAudioBtnMessage(CDlgAudioTrim::kMsgPlayStopped, 1, 0);
    EXPECT_FALSE(dlg.Waveform().IsPlayLineShown());
}

TEST(DlgAudioTrim, FailedAndCancelledLoadsCloseWithCancel)
{
    Fixture fx;
    // cancelled while loading: no message
    {
        CMusicFile music(fx.wav);
        CDlgAudioTrim dlg;
        // This answer should stay unused. Should a message appear after all, it gets closed and
        // the check on used fails, instead of the test hanging.
        Box box([](CCtrlMsgBox& b) { b.done(IDOK); });
        dlg.SetMusicFile(&music);
        dlg.show();
        ASSERT_TRUE(dlg.IsLoading());
        dlg.reject();
        EXPECT_TRUE(dlg.isVisible()) << "Cancel only asks the load to stop";
        // The dialog closes only once the event loop runs and the load has noticed the request.
        ASSERT_TRUE(testsupport::WaitFor([&] { return !dlg.isVisible(); }));
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(box.used);
        EXPECT_FALSE(dlg.Waveform().IsLoaded());
    }
    // a file that does not decode: the message, then Cancel
    QFile junk(fx.dir.filePath(QStringLiteral("junk.wav")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 3000 equal bytes have no RIFF header, so there is nothing to decode.
    junk.write(QByteArray(3000, '\x11'));
    junk.close();
    CMusicFile broken;
    broken.SetPath(junk.fileName(), true);
    CDlgAudioTrim dlg;
    QString text;
    Box box([&](CCtrlMsgBox& b) {
        // The text is copied before the box is closed and compared afterwards with the text loaded
        // by the same number, not with a fixed wording.
        text = b.text();
        b.done(IDOK);
    });
    dlg.SetMusicFile(&broken);
    dlg.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_TRUE(box.used);
    EXPECT_EQ(text, LoadUiText(10160));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(DlgAudioTrimSet, ShowsAndStoresThePercentage)
{
    // The setting is a fraction and the field shows percent, so 0.05 appears as 5.
    WriteSettingFloat(QStringLiteral("AudioTrim"), 0.05f);
    {
        CDlgAudioTrimSet dlg;
        EXPECT_EQ(dlg.PercentEdit().GetValueInt(), 5);
        dlg.PercentEdit().SetValueInt(12);
        dlg.reject();
        EXPECT_FLOAT_EQ(GetSettingFloat(QStringLiteral("AudioTrim"), 0.0f), 0.05f);
    }
    CDlgAudioTrimSet dlg;
    dlg.PercentEdit().SetValueInt(12);
    dlg.accept();
    EXPECT_FLOAT_EQ(GetSettingFloat(QStringLiteral("AudioTrim"), 0.0f), 0.12f);
    WriteSettingFloat(QStringLiteral("AudioTrim"), 0.199f);
    CDlgAudioTrimSet rounded;
    // 0.199 is 19.9 percent and must be rounded to 20; cutting off the decimals would show 19.
    EXPECT_EQ(rounded.PercentEdit().GetValueInt(), 20);
}

TEST(DlgAudioTrimSet, RefusesAPercentageOutsideItsRange)
{
    const struct {
        const char* typed;
        // The accepted range is 1 to 20. Values outside it move to the nearer limit, and an empty
        // field counts as too low.
        const char* shown; // after OK was refused
    } cases[] = {{"0", "1"}, {"25", "20"}, {"", "1"}, {"00", "1"}};
    for (const auto& c : cases) {
        // The second OK of the case before has changed the setting, so each case puts 0.05 back.
        WriteSettingFloat(QStringLiteral("AudioTrim"), 0.05f);
        CDlgAudioTrimSet dlg;
        dlg.show();
        dlg.PercentEdit().setText(QString::fromLatin1(c.typed));
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted) << c.typed;
        EXPECT_FLOAT_EQ(GetSettingFloat(QStringLiteral("AudioTrim"), 0.0f), 0.05f) << c.typed;
        EXPECT_EQ(dlg.PercentEdit().text(), QString::fromLatin1(c.shown)) << c.typed;
        // what the field shows now is what OK stores
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.typed;
        EXPECT_FLOAT_EQ(GetSettingFloat(QStringLiteral("AudioTrim"), 0.0f), QString::fromLatin1(c.shown).toFloat() / 100.0f)
            << c.typed;
    }
}

// The dialog closes while its copy plays: the button lets go of the copy first.
TEST(DlgAudioTrim, ClosesCleanlyWhilePlaying)
{
    Fixture fx;
    CMusicFile music(fx.wav);
    // Held by pointer so that the dialog can be destroyed at a chosen moment, while the music file
    // and the clip still exist.
    auto dlg = std::make_unique<CDlgAudioTrim>();
    ASSERT_TRUE(Open(*dlg, music));
    dlg->PlayButton().OnClicked();
    // Playback may start later than the click, and destroying the dialog before that would not
    // test the case.
    ASSERT_TRUE(testsupport::WaitFor([&] { return dlg->PlayButton().IsPlaying() != 0; }));
    dlg.reset();
}
