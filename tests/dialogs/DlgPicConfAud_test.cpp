// The sound tab of the slide settings: what it shows for slides without sound, with a file
// of their own and with a video's soundtrack; storing at once; fitting the slide to its
// sound; applying the tab to another slide; and the tab in the sheet.
#include "dialogs/DlgPicConfAud.h"

#include "controls/CtrlEdit.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlSlider.h"
#include "controls/CtrlTabPanel.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MusicFile.h"
#include "core/Slide.h"
#include "util/NumberRange.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "editors/SoundDialogs.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/AudioTestSources.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Box = dlgtest::ModalAnswer<CCtrlMsgBox>;

// Each test builds its own copy, so no test sees files left by another. The directory is declared
// before the two paths because they are made from it, and QTemporaryDir deletes the files when the
// fixture goes out of scope. Slides hold paths into it, so they can only be used with real sound
// while the fixture lives.
struct Fixture {
    QTemporaryDir dir;
    QString wav;
    QString picture;
    Fixture()
    {
        wav = dir.filePath(QStringLiteral("voice.wav"));
        // 8000 * 9 samples at 8000 per second in one channel make a sound of 9 seconds. The
        // fitting test counts on that length, so changing it here means changing the expected 7.5
        // there as well.
        EXPECT_TRUE(audiotest::WriteWav(wav, 8000, 1, 16, std::vector<int>(8000 * 9, 4000)));
        picture = dir.filePath(QStringLiteral("photo.png"));
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        EXPECT_TRUE(image.save(picture));
    }
    // A picture slide with a sound file of its own.
    CSlide SlideWithSound(double display, double transition) const
    {
        CSlide slide;
        slide.AddItem(CImage(picture));
        slide.SetDisplayDuration(display);
        slide.SetTransitionDuration(transition);
        int separate = 0;
        slide.GetAudio(&separate).SetPath(wav, true);
        return slide;
    }
};

// The page itself is not shown in the first test, so isVisible() would be false for all its
// controls. isHidden() still tells whether the page has hidden a control itself.
bool Shown(const QWidget& w)
{
    return !w.isHidden();
}

} // namespace

TEST(DlgPicConfAud, WhatShowsForEachKindOfSound)
{
    Fixture fx;
    CDlgPicConfPage_Aud page;
    page.resize(700, 200);

    // no sound: the selector and the hint only
    CSlide silent;
    silent.AddItem(CImage(fx.picture));
    page.SetSlide(&silent);
    // IsPageShown is more than a question: it brings the slide's values into the controls. It has
    // to follow SetSlide, and follow again after a slide is changed directly, before the controls
    // are read.
    ASSERT_TRUE(page.IsPageShown());
    EXPECT_TRUE(Shown(page.NoSoundLabel()));
    EXPECT_FALSE(Shown(page.VolumeSlider()));
    EXPECT_FALSE(Shown(page.OffsetBox()));
    EXPECT_FALSE(page.Selector().PlayButton().isEnabled());

    // a file of its own: everything, offset enabled
    CSlide own = fx.SlideWithSound(4, 1);
    own.SetAudioOffset(1.25);
    own.SetAudioToEnd(true);
    // 1.5 lies beyond what the slider can express. It shows as 100, and storing the tab turns the
    // slider position back into 100 / 100 = 1.0, so the slide loses the excess. The music level of
    // 0.3 fits as position 30 and comes back unchanged.
    own.SetAudioVolume(1.5);
    own.SetMusicLevel(0.3);
    page.SetSlide(&own);
    page.IsPageShown();
    EXPECT_FALSE(Shown(page.NoSoundLabel()));
    EXPECT_TRUE(Shown(page.VolumeSlider()));
    EXPECT_TRUE(page.OffsetBox().isEnabled());
    EXPECT_DOUBLE_EQ(page.OffsetBox().GetValue(), 1.25);
    EXPECT_EQ(page.ToEndBox().GetCheck(), 1);
    EXPECT_EQ(page.VolumeSlider().value(), 100) << "a volume above 1.0 shows at the end";
    EXPECT_EQ(page.MusicSlider().value(), 30);
    EXPECT_EQ(page.Selector().PathEdit().text(), fx.wav);
    // A null target stores the controls in the page's own slide; a slide passed here would receive
    // a copy instead.
    page.ApplyToSlide(nullptr);
    EXPECT_DOUBLE_EQ(own.GetAudioVolume(), 1.0);
    EXPECT_DOUBLE_EQ(own.GetMusicLevel(), 0.3);

    // a video's own soundtrack: no offset, shown as the video's sound
    CSlide video;
    video.AddItem(CVideo(fx.wav));
    // The slide carries an offset that does not apply to a soundtrack. The disabled box has to
    // show 0.0 and not this 2.5.
    video.SetAudioOffset(2.5);
    // Starts at 1 so that the 0 expected below can only have been written by GetAudio, which
    // reports here that the sound does not come from a separate file.
    int separate = 1;
    ASSERT_TRUE(video.GetAudio(&separate).IsValid());
    ASSERT_EQ(separate, 0);
    page.SetSlide(&video);
    page.IsPageShown();
    EXPECT_TRUE(Shown(page.OffsetBox()));
    EXPECT_FALSE(page.OffsetBox().isEnabled());
    EXPECT_FALSE(page.ToEndBox().isEnabled());
    EXPECT_DOUBLE_EQ(page.OffsetBox().GetValue(), 0.0);
    EXPECT_EQ(page.Selector().PathEdit().text(), LoadUiText(10367, UiTextParens));
    EXPECT_FALSE(page.Selector().ClearButton().isEnabled());
}

TEST(DlgPicConfAud, ChangesAreStoredAtOnce)
{
    Fixture fx;
    // The fade boxes carry no length of their own, so the 1.5 expected after each click comes from
    // this setting. The value is exact as a float, which lets the comparisons with a double hold.
    WriteSettingFloat(QStringLiteral("AudioFade"), 1.5f);
    CDlgPicConfPage_Aud page;
    page.resize(700, 200);
    CSlide slide = fx.SlideWithSound(4, 1);
    page.SetSlide(&slide);
    page.IsPageShown();
    page.show();
    // Counts one signal for each finished change: three check box clicks, the offset, the released
    // volume slider and the music slider make 6. The volume slider's move while held down must not
    // add a seventh.
    int changes = 0;
    QObject::connect(&page, &CDlgPicConfPage_subpg::SlideChanged, [&] { ++changes; });

    QTest::mouseClick(&page.FadeBox(), Qt::LeftButton);
    // One click switches both fades, so both directions are checked.
    EXPECT_DOUBLE_EQ(slide.GetAudioFade(true), 1.5);
    EXPECT_DOUBLE_EQ(slide.GetAudioFade(false), 1.5);
    QTest::mouseClick(&page.MusicFadeBox(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(slide.GetMusicFade(true), 1.5);
    QTest::mouseClick(&page.ToEndBox(), Qt::LeftButton);
    EXPECT_TRUE(slide.GetAudioToEnd());

    page.OffsetBox().SetValue(-0.75, false);
    // The number was put in by code, so the notification that pressing Enter would cause is sent
    // by hand. Negative offsets are valid and must keep their sign.
    page.OffsetBox().NotifyOwner(CCtrlEdit::NotifyEnter);
    EXPECT_DOUBLE_EQ(slide.GetAudioOffset(), -0.75);

    // a dragged thumb stores nothing until it is let go
    page.VolumeSlider().setSliderDown(true);
    page.VolumeSlider().setValue(40);
    EXPECT_DOUBLE_EQ(slide.GetAudioVolume(), 1.0);
    page.VolumeSlider().setSliderDown(false);
    EXPECT_DOUBLE_EQ(slide.GetAudioVolume(), 0.4);
    // This slider is not held down, so a plain setValue counts as a finished change and is stored
    // at once: 25 becomes 0.25.
    page.MusicSlider().setValue(25);
    EXPECT_DOUBLE_EQ(slide.GetMusicLevel(), 0.25);
    EXPECT_EQ(changes, 6);
}

TEST(DlgPicConfAud, FitsTheSlideToItsSound)
{
    Fixture fx;
    CDlgPicConfPage_Aud page;
    CSlide slide = fx.SlideWithSound(4, 1.5);
    page.SetSlide(&slide);
    page.IsPageShown();
    page.Selector().FitSlideToSound();
    double display = 0;
    slide.GetDurations(&display, nullptr, nullptr);
    // The transition counts towards the time the sound has, so the display duration is the 9
    // seconds of sound less the 1.5 seconds of transition.
    EXPECT_DOUBLE_EQ(display, 9.0 - 1.5);

    // a sound no longer than the transition only warns
    slide.GetAudio(nullptr).SetTrim(0.0, 1.0);
    page.IsPageShown();
    QString text;
    // The answer has to be in place before FitSlideToSound runs, because the message box is modal
    // and the call returns only once the box is closed. The text is read inside the callback,
    // while the box still exists.
    Box box([&](CCtrlMsgBox& m) {
        text = m.text();
        m.done(IDOK);
    });
    page.Selector().FitSlideToSound();
    EXPECT_TRUE(box.used);
    EXPECT_EQ(text, LoadUiText(10356));
    slide.GetDurations(&display, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(display, 7.5);
}

TEST(DlgPicConfAud, AppliesTheSoundToAnotherSlide)
{
    Fixture fx;
    WriteSettingFloat(QStringLiteral("AudioFade"), 2.0f);
    CDlgPicConfPage_Aud page;
    CSlide slide = fx.SlideWithSound(4, 1);
    slide.GetAudio(nullptr).SetTrim(1.0, 3.0);
    slide.SetAudioOffset(0.5);
    slide.SetAudioVolume(0.6);
    slide.SetMusicLevel(0.2);
    // No length is given here; the 2.0 expected in the copy is the AudioFade setting written at
    // the start of the test.
    slide.EnableAudioFade(true);
    page.SetSlide(&slide);
    page.IsPageShown();

    CSlide other;
    other.AddItem(CImage(fx.picture));
    // The target starts with a picture and no sound, so each value checked below must have arrived
    // through this call: path, trim, offset, volume, music level and fade.
    page.ApplyToSlide(&other);
    int separate = 0;
    const CMusicFile& sound = other.GetAudio(&separate);
    EXPECT_EQ(sound.GetPath(), fx.wav);
    double start = 0;
    double length = 0;
    sound.GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 1.0);
    EXPECT_DOUBLE_EQ(length, 3.0);
    EXPECT_DOUBLE_EQ(other.GetAudioOffset(), 0.5);
    EXPECT_DOUBLE_EQ(other.GetAudioVolume(), 0.6);
    EXPECT_DOUBLE_EQ(other.GetMusicLevel(), 0.2);
    EXPECT_DOUBLE_EQ(other.GetAudioFade(true), 2.0);

    // a video's soundtrack goes to the other slide as a file of its own
    CSlide video;
    video.AddItem(CVideo(fx.wav));
    page.SetSlide(&video);
    page.IsPageShown();
    CSlide third;
    third.AddItem(CImage(fx.picture));
    page.ApplyToSlide(&third);
    EXPECT_EQ(third.GetAudio(nullptr).GetPath(), fx.wav);
}

TEST(DlgPicConfAud, KeepsTheFadesChosenInTheTrimDialog)
{
    Fixture fx;
    // Takes the place of the trim dialog and answers as if the user had confirmed it. The result
    // lists start, length and the two fades. The fades differ, 1.5 and 2.5, so that swapping them
    // would be noticed.
    struct Trimmer : ISoundDialogs {
        bool RunTrim(QWidget*, const CMusicFile&, Trim& result) override
        {
            result = {1.0, 5.0, 1.5, 2.5};
            return true;
        }
        void RunSilenceThreshold(QWidget*) override {}
    };
    SetSoundDialogs(std::make_unique<Trimmer>());
    CDlgPicConfPage_Aud page;
    CSlide slide = fx.SlideWithSound(4, 1);
    page.SetSlide(&slide);
    page.IsPageShown();
    page.Selector().OnCommand(CCtrlAudioSel::kCmdTrim);
    // The replacement is shared by the whole program, so it is taken out again as soon as the
    // command has run; otherwise later tests would get these answers too.
    SetSoundDialogs(nullptr);

    auto expectTrimmedAndFaded = [](const CMusicFile& sound, const char* what) {
        double start = 0;
        double length = 0;
        sound.GetTrim(&start, &length);
        EXPECT_DOUBLE_EQ(start, 1.0) << what;
        EXPECT_DOUBLE_EQ(length, 5.0) << what;
        EXPECT_DOUBLE_EQ(sound.GetFade(true), 1.5) << what;
        EXPECT_DOUBLE_EQ(sound.GetFade(false), 2.5) << what;
    };
    expectTrimmedAndFaded(slide.GetAudio(nullptr), "after the dialog");
    // storing the tab (at every tab change and at the end) keeps them, twice over
    page.ApplyToSlide(nullptr);
    page.ApplyToSlide(nullptr);
    expectTrimmedAndFaded(slide.GetAudio(nullptr), "stored");
    // and another slide takes them with the sound
    CSlide other;
    other.AddItem(CImage(fx.picture));
    page.ApplyToSlide(&other);
    expectTrimmedAndFaded(other.GetAudio(nullptr), "another slide");
}

TEST(DlgPicConfAud, TypedOffsetsStayWithinASlidesLongestDuration)
{
    Fixture fx;
    CDlgPicConfPage_Aud page;
    page.resize(700, 200);
    CSlide slide = fx.SlideWithSound(4, 1);
    page.SetSlide(&slide);
    page.IsPageShown();
    // Covers a plain number, a negative one, one too large in each direction and an empty box. The
    // limits are symmetric: 9999999999 is stored as kSecondsRange.high and its negative
    // counterpart as minus that value, while empty text counts as 0.
    const struct {
        const char* typed;
        double stored;
    } cases[] = {{"2.5", 2.5}, {"-3", -3.0}, {"9999999999", kSecondsRange.high},
                 {"-9999999999.9999", -kSecondsRange.high}, {"", 0.0}};
    for (const auto& c : cases) {
        page.OffsetBox().setText(QString::fromLatin1(c.typed));
        page.OffsetBox().NotifyOwner(CCtrlEdit::NotifyEnter);
        EXPECT_DOUBLE_EQ(slide.GetAudioOffset(), c.stored) << c.typed;
        EXPECT_DOUBLE_EQ(page.OffsetBox().GetValue(), c.stored) << c.typed << ": the box shows what was stored";
        // storing the tab takes the same number
        page.OffsetBox().setText(QString::fromLatin1(c.typed));
        // The notification above has already replaced the text with the stored number, so the raw
        // text is typed again, this time without Enter. The 123.0 is planted in the slide so that
        // the check passes only if ApplyToSlide reads the box and limits the number itself.
        slide.SetAudioOffset(123.0);
        page.ApplyToSlide(nullptr);
        EXPECT_DOUBLE_EQ(slide.GetAudioOffset(), c.stored) << c.typed;
    }
}

TEST(DlgPicConfAud, ASoundThatCannotBeReadNowShowsGreyedAndStays)
{
    Fixture fx;
    CDlgPicConfPage_Aud page;
    page.resize(700, 200);
    CSlide slide;
    slide.AddItem(CImage(fx.picture));
    // The folder "away" is never created, so the path cannot be opened, as with a drive that is
    // not connected.
    const QString gone = fx.dir.filePath(QStringLiteral("away/voice.mp3"));
    CMusicFile& sound = slide.GetAudio(nullptr);
    sound.SetPath(gone, true);
    sound.SetTrim(2.0, 4.0);
    sound.SetFade(false, 1.0);
    ASSERT_FALSE(sound.IsValid());
    page.SetSlide(&slide);
    page.IsPageShown();
    EXPECT_EQ(page.Selector().PathEdit().text(), gone);
    EXPECT_FALSE(page.Selector().PathEdit().isEnabled());
    EXPECT_FALSE(page.Selector().PlayButton().isEnabled());
    // Storing must not treat an unreadable file as no sound: path, trim and fade have to survive,
    // so that the slide has its sound again once the file is back.
    page.ApplyToSlide(nullptr);
    EXPECT_EQ(slide.GetAudio(nullptr).GetPath(), gone);
    double start = 0;
    double length = 0;
    slide.GetAudio(nullptr).GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 2.0);
    EXPECT_DOUBLE_EQ(length, 4.0);
    EXPECT_DOUBLE_EQ(slide.GetAudio(nullptr).GetFade(false), 1.0);
}

TEST(DlgPicConfAud, IsATabOfTheSheet)
{
    Fixture fx;
    InstallAppModelHooks();
    // This acts on state shared between sheets, so it is reset before the sheet is built to keep
    // earlier tests from influencing which tab opens.
    CDlgPicConfPage::ResetLastTab();
    // The sheet works on a pointer to a slide inside the album, so the album is declared first and
    // outlives it.
    CAlbum album;
    album.AddSlide(fx.SlideWithSound(4, 1));
    CDlgPicConf sheet;
    sheet.SetSlide(album.GetSlide(0));
    sheet.show();
    QApplication::processEvents();
    CDlgPicConfPage& main = *sheet.GetMainPage();
    const auto& pages = main.GetSubPages();
    CDlgPicConfPage_Aud* sound = nullptr;
    // A failed cast sets the pointer back to null, so it is still null after the loop if no page
    // matches, and the assertion below catches that. The page's position in the list is also its
    // index in the tab panel.
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        if ((sound = dynamic_cast<CDlgPicConfPage_Aud*>(pages[std::size_t(i)]))) {
            main.GetTabPanel()->SetActivePage(i);
            main.OnTabChanged(false);
            break;
        }
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetTitle(), LoadUiText(10096));
    QApplication::processEvents();
    // Here the sheet is really on screen, so isVisible() can be used, which also requires that the
    // parents of the tab are shown.
    EXPECT_TRUE(sound->isVisible());
    EXPECT_TRUE(sound->VolumeSlider().isVisible());
    EXPECT_EQ(sound->Selector().PathEdit().text(), fx.wav);
    review::Save(review::Grab(sheet), QStringLiteral("slide-sound-page"), QStringLiteral("dialogs"));
}
