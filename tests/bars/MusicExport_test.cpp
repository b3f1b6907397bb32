// The album's sound in an export follows the music bar: a track trimmed and faded in the bar
// (through the trim dialog) is heard trimmed and faded in the written video.
#include "bars/BarMusic.h"
#include "controls/CtrlEditTime.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "dialogs/DialogRegistration.h"
#include "dialogs/DlgAudioTrim.h"
#include "editors/CtrlAudio.h"
#include "media/AudioDecoders.h"
#include "output/WebEngine.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/AudioTestSources.h"
#include "tests/output/JobOwner.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Root mean square of 16-bit frames (first channel) between two times.
double Rms(const std::vector<int16_t>& samples, int channels, int rate, double from, double to)
{
    // Times become frame numbers, so 0.5 s at 22050 Hz is frame 11025. The end is capped at the
    // frames that exist, and a range that starts beyond them gives 0.0 instead of a division by
    // zero.
    const size_t a = static_cast<size_t>(from * rate);
    const size_t b = std::min(static_cast<size_t>(to * rate), samples.size() / channels);
    double sum = 0;
    for (size_t f = a; f < b; ++f)
        sum += double(samples[f * channels]) * samples[f * channels];
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

} // namespace

TEST(MusicExport, TheExportedSoundIsTrimmedAndFadedAsInTheBar)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RegisterDialogServices();
    InstallAppModelHooks();
    WriteSettingInt(QStringLiteral("UseMpegOnly"), 0);
    // This one-second fade is the length GetFade(true) must report after the dialog, and the level
    // checks at the end are timed to it.
    WriteSettingFloat(QStringLiteral("AudioFade"), 1.0f);
    CMainDoc doc(true);
    ASSERT_TRUE(doc.OnNewDocument());
    CProject& project = doc.GetProject();
    CAlbum* album = project.GetAlbum(0);
    ASSERT_NE(album, nullptr);
    project.SetCurrentAlbum(album);
    // two grey slides of 1.6 s and a closing 0.4 s transition: 3.6 s
    const double closing = 0.4;
    album->SetTransition(nullptr, &closing);
    for (int i = 0; i < 2; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(90 + 60 * i, 90, 90));
        const QString path = dir.filePath(QStringLiteral("photo%1.png").arg(i));
        ASSERT_TRUE(picture.save(path));
        CSlide slide;
        // 0.4 s of transition and 1.2 s of display make up the 1.6 s of a slide.
        slide.SetTransitionDuration(0.4);
        slide.SetDisplayDuration(1.2);
        slide.AddItem(CImage(path));
        album->AddSlide(slide);
    }
    // the music: two silent seconds, then a loud tone
    const int rate = 22050;
    // Mono, so one value is one frame: 8 s are 176400 values, of which the first 44100 stay zero.
    std::vector<int> music(static_cast<size_t>(rate * 8), 0);
    for (size_t f = static_cast<size_t>(rate * 2); f < music.size(); ++f)
        music[f] = static_cast<int>(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(f) / rate)));
    const QString wav = dir.filePath(QStringLiteral("music.wav"));
    ASSERT_TRUE(audiotest::WriteWav(wav, rate, 1, 16, music));

    CBarMusic bar;
    // The bar must hold the album before AddFiles, which puts the track into that album's music
    // list.
    bar.OnUpdate(CBarMusic::kHintNewAlbum, nullptr);
    ASSERT_EQ(bar.GetAlbum(), album);
    bar.AddFiles({wav});
    ASSERT_EQ(album->GetMusicCount(), 1);
    // Setting the check alone does not run the command, so it is sent by hand. A looping track
    // could start again after its 2.5 s and fill the silence expected at the end of the 3.6 s
    // show.
    bar.LoopBox().SetCheck(0);
    bar.OnCommand(CBarMusic::kIdLoop);
    ASSERT_FALSE(album->GetMusicFlags() & CAlbum::kMusicLoop);

    // trimmed to 2.0 ... 4.5 s with a fade-in, in the trim dialog
    bool answered = false;
    // The answer has to be in place before kCmdTrim opens the dialog. If the waveform does not
    // load in time, the handler returns early and answered stays false, which the test checks
    // afterwards.
    dlgtest::ModalAnswer<CDlgAudioTrim> trim([&](CDlgAudioTrim& dlg) {
        if (!testsupport::WaitFor([&] { return dlg.Waveform().IsLoaded() && !dlg.IsLoading(); }))
            return;
        dlg.EndEdit().SetSeconds(4.5);
        // SetSeconds fills the field; the Enter notification then tells the dialog about the new
        // value.
        dlg.EndEdit().NotifyOwner(CCtrlEdit::NotifyEnter);
        dlg.StartEdit().SetSeconds(2.0);
        dlg.StartEdit().NotifyOwner(CCtrlEdit::NotifyEnter);
        QTest::mouseClick(&dlg.FadeInBox(), Qt::LeftButton);
        answered = true;
        dlg.accept();
    });
    bar.List().selectRow(0);
    bar.OnCommand(CBarMusic::kCmdTrim);
    ASSERT_TRUE(answered);
    double start = 0;
    double length = 0;
    album->GetMusicList().front().GetTrim(&start, &length);
    ASSERT_DOUBLE_EQ(start, 2.0);
    // The album stores a start and a length, not an end: 4.5 - 2.0 = 2.5.
    ASSERT_DOUBLE_EQ(length, 2.5);
    ASSERT_DOUBLE_EQ(album->GetMusicList().front().GetFade(true), 1.0);

    // export, and read the sound back
    const QString out = dir.filePath(QStringLiteral("album.avi"));
    project.GetBurnInfo()->SetVideoFile(out);
    CWebEngine job;
    job.SetProject(&project);
    jobtest::Owner owner;
    ASSERT_TRUE(job.Start(&owner.sink));
    // The job reports its end through owner, so the final message is read only after this wait has
    // succeeded.
    ASSERT_TRUE(owner.WaitForEnd(120000));
    ASSERT_EQ(owner.Finals().back().code, CAsyncThread::kCodeDone) << owner.Finals().back().text.toStdString();

    CAnyAudioDec decoder;
    ASSERT_TRUE(decoder.OpenFile(out));
    const int outRate = decoder.GetRate();
    const int channels = decoder.GetChannels();
    ASSERT_EQ(decoder.GetBits(), 16);
    std::vector<int16_t> heard = audiotest::ReadAll16(decoder, 4096);
    // Rms gives 0.0 for a range past the end, so a sound that was too short would pass the silence
    // check below. At least 3.3 s guarantees that the range from 2.7 s holds real frames.
    ASSERT_GT(heard.size() / channels, static_cast<size_t>(outRate * 3.3));
    const double full = Rms(heard, channels, outRate, 1.3, 2.3);
    // A sine of amplitude 12000 has an RMS of about 8485, so the limit is about 5091. The range
    // 1.3 to 2.3 s lies after the fade-in and before the trimmed end; untrimmed music would still
    // be silent for most of it.
    EXPECT_GT(full, 12000 / std::sqrt(2.0) * 0.6) << "the tone plays from the trimmed start";
    EXPECT_LT(Rms(heard, channels, outRate, 0.02, 0.2), full * 0.3) << "it fades in";
    EXPECT_GT(Rms(heard, channels, outRate, 0.6, 0.9), full * 0.45) << "halfway up the fade";
    EXPECT_LT(Rms(heard, channels, outRate, 0.6, 0.9), full * 0.95);
    // The trimmed music is over at 2.5 s; starting at 2.7 s leaves a margin of 0.2 s.
    EXPECT_LT(Rms(heard, channels, outRate, 2.7, 3.4), full * 0.05) << "it ends at the trimmed end";
}
