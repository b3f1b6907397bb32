/*
 * Checks the music bar and the fit arithmetic behind it. The fit cases call the arithmetic
 * directly on albums built from short tables of durations. The remaining cases drive a real bar on
 * a new document, with a fake slide list and fake sound dialogs, and compare the album, the undo
 * count and the modified mark afterwards. A case sets up its state, calls MarkClean to restart the
 * history, runs one command and then expects one new step or none. The fixture's album pointer,
 * the list and the bar must refer to the same current album, so a case that switches albums sets
 * them again.
 */
#include "bars/BarMusic.h"
#include "bars/MusicFit.h"
#include "editors/SoundDialogs.h"

#include "controls/CtrlLabel.h"
#include "controls/CtrlSliderMac.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/Archive.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "tests/controls/QStringPrint.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/AudioTestSources.h"
#include "tests/support/TestSupport.h"
#include "util/AppContext.h"
#include "util/Settings.h"
#include "util/TimeText.h"
#include "util/UiText.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

namespace {

using Box = dlgtest::ModalAnswer<CCtrlMsgBox>;

// Builds an answer that presses the button whose control ID equals result. The ID is captured by
// value because the lambda runs after this function has returned. With no matching button nothing
// is pressed, so the ID must be one that the box offers.
Box::Answer ClickBox(int result)
{
    return [result](CCtrlMsgBox& box) {
        for (CCtrlBtnMac* b : box.Buttons())
            if (b->GetDlgCtrlID() == result)
                b->click();
    };
}

// A slide of the given durations; a video slide is fixed.
CSlide MakeSlide(double display, double transition, bool video = false)
{
    // The expected values rest on the two durations set here and on the slide holding a video, not
    // on the content of the clip.
    CSlide slide;
    if (video)
        slide.AddItem(CVideo(QStringLiteral("/nowhere/clip.mpg")));
    slide.SetDisplayDuration(display);
    slide.SetTransitionDuration(transition);
    return slide;
}

std::pair<double, double> Durations(const CSlide* slide)
{
    double display = 0;
    double transition = 0;
    slide->GetDurations(&display, &transition, nullptr);
    return {display, transition};
}

// Returns the seconds of the transition that ends the album. Only the seconds are asked for; the
// null argument leaves the other value out.
double EndOf(const CAlbum& album)
{
    double seconds = 0;
    album.GetTransition(nullptr, &seconds);
    return seconds;
}

// One row of a slide table. The defaults make {4, 1} a free, unselected slide, {5, 1, true} a
// video and {4, 1, false, true} a selected free slide.
struct Spec {
    double display;
    double transition;
    bool video = false;
    bool selected = false;
};

// Replaces all slides, so a case can call it again to return to known durations after a fit has
// scaled them. The selected flag is not used here; callers that need a selection pass it on
// themselves.
void Fill(CAlbum& album, const std::vector<Spec>& slides, double end)
{
    album.RemoveAllSlides();
    for (const Spec& s : slides)
        album.AddSlide(MakeSlide(s.display, s.transition, s.video));
    album.SetTransition(nullptr, &end);
}

// The album's slides as the main panel's list, with a selection.
struct FakeList : IMusicSlideList {
    CAlbum* album = nullptr;
    std::vector<bool> selection;
    int changes = 0;
    // The pointers are borrowed from the album, so they hold only until its slides are removed or
    // replaced. The list is built anew on each call for that reason.
    std::vector<CSlide*> GetSlides() override
    {
        std::vector<CSlide*> slides;
        for (const auto& s : album->GetSlides())
            slides.push_back(s.get());
        return slides;
    }
    // Rows past the end of the vector count as unselected, so an empty selection means that no
    // slide is selected.
    bool IsSelected(int index) override { return index < int(selection.size()) && selection[size_t(index)]; }
    bool GetEndTransition(QString*, double*) override { return false; }
    bool SetEndTransition(const QString&, double) override { return false; }
    // Counts the call and passes it on to the album. The count tells a fit made through this list
    // from one that works on the album directly.
    void SlidesChanged() override
    {
        ++changes;
        album->NotifyChanged();
    }
};

struct FakeDialogs : ISoundDialogs {
    // What the trim dialog returns: true for OK, false for Cancel.
    bool ok = true;
    // In the order used by the cases: start, length, fade-in and fade-out, all in seconds. {0.5,
    // 1.0, 0.25, 0.75} keeps one second from 0.5 s on.
    Trim answer;
    int trims = 0;
    int thresholds = 0;
    QString trimmedPath;
    bool RunTrim(QWidget*, const CMusicFile& music, Trim& result) override
    {
        ++trims;
        trimmedPath = music.GetPath();
        // The answer is written even when ok is false, so a cancelled trim shows that the bar goes
        // by the return value and not by the result.
        result = answer;
        return ok;
    }
    void RunSilenceThreshold(QWidget*) override { ++thresholds; }
};

// Writes a mono 16-bit file at 8000 samples a second and returns its path. leadingSilence counts
// samples, not seconds: 8000 makes the first second silent. It is cut to the length of the file,
// so a larger value gives a file that is silent throughout.
QString Wav(const QTemporaryDir& dir, const QString& name, double seconds, int leadingSilence = 0)
{
    const QString path = dir.filePath(name);
    std::vector<int> s(static_cast<size_t>(8000 * seconds), 9000);
    std::fill(s.begin(), s.begin() + std::min<size_t>(s.size(), size_t(leadingSilence)), 0);
    EXPECT_TRUE(audiotest::WriteWav(path, 8000, 1, 16, s));
    return path;
}

// The bar on the current album of a new document.
class BarMusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InstallAppModelHooks();
        ASSERT_TRUE(doc.OnNewDocument());
        doc.GetProject().SetCurrentAlbum(doc.GetProject().GetAlbum(0));
        album = GetCurrentAlbum();
        ASSERT_NE(album, nullptr);
        auto fake = std::make_unique<FakeDialogs>();
        // The raw pointer is taken before ownership moves to SetSoundDialogs. It lets a case set
        // the answer and read the counts, and it is valid until TearDown replaces the dialogs.
        dialogs = fake.get();
        SetSoundDialogs(std::move(fake));
        list.album = album;
        bar = std::make_unique<CBarMusic>();
        bar->resize(620, 220);
        bar->SetSlideList(&list);
        // The bar takes up the current album on this hint, so the album must be current and the
        // slide list set before it is sent.
        bar->OnUpdate(CBarMusic::kHintNewAlbum, nullptr);
        ASSERT_EQ(bar->GetAlbum(), album);
    }
    void TearDown() override
    {
        // The bar goes before the dialogs it may call. GoogleTest runs TearDown even when an
        // assertion in SetUp has failed, and resetting an empty pointer does nothing.
        bar.reset();
        SetSoundDialogs(nullptr);
    }
    // A fresh undo history, so that the next command's steps can be counted.
    void MarkClean()
    {
        // Clearing alone would leave no state to count from. The checkpoint puts in one baseline
        // entry, so the count is 1 here and 2 after a single change. The modified mark is cleared
        // last, after the history has been rebuilt.
        doc.ClearAll();
        doc.Checkpoint();
        doc.SetModifiedFlag(false);
    }
    // The command changed the document once.
    void ExpectOneStep(const char* what)
    {
        EXPECT_TRUE(doc.IsModified()) << what;
        // Two entries are the baseline from MarkClean and the change itself. A command that stored
        // its work in two parts would give 3.
        EXPECT_EQ(doc.GetUndoCount(), 2) << what;
    }
    // Makes exactly these rows the selection. The old one is cleared first because the rows are
    // then added one by one; an empty list leaves nothing selected.
    void Select(std::initializer_list<int> rows)
    {
        bar->List().clearSelection();
        for (int r : rows)
            bar->List().selectionModel()->select(bar->List().model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Lists the tracks in album order. A silence has no file and appears as an empty string, which
    // lets a case check its position as well.
    std::vector<QString> AlbumPaths() const
    {
        std::vector<QString> paths;
        for (const CMusicFile& m : album->GetMusicList())
            paths.push_back(m.GetPath());
        return paths;
    }

    // Members are destroyed in reverse order, so the bar goes before the list and the document it
    // points to, and the folder with the sound files goes last.
    QTemporaryDir dir;
    CMainDoc doc{true};
    CAlbum* album = nullptr;
    FakeDialogs* dialogs = nullptr;
    FakeList list;
    std::unique_ptr<CBarMusic> bar;
};

} // namespace

// The free durations and the end transition share whatever music the fixed time leaves. A refused
// fit must leave every duration as it was, which is why the table lists the durations after a
// refusal too.
TEST(MusicFit, FitsTheAlbumToItsMusic)
{
    struct Case {
        const char* what;
        std::vector<Spec> slides;
        double end;
        double music;
        // 0 means that the fit was made. Any other value is the ID of the text that tells the user
        // why not.
        unsigned refusal;
        std::vector<std::pair<double, double>> after;
        double endAfter;
    };
    // In the first row A is 3 * (4 + 1) + 1 = 16, so 32 s of music gives a factor of 2. In the
    // second, 5 + 1 for the video and the 2 after it are fixed; 28 - 8 = 20 s over the free 4 + 1
    // + 4 + 1 = 10 gives 2 again. The limit is a mean per duration: two slides and the end make
    // five durations, so 5/30 s is exactly 1/30 each and refused, while 0.2 s is 0.04 each and
    // taken.
    const std::vector<Case> cases{
        {"three free slides scale by M / A", {{4, 1}, {4, 1}, {4, 1}}, 1, 32, 0, {{8, 2}, {8, 2}, {8, 2}}, 2},
        {"a video keeps its durations and the transition after it",
         {{4, 1}, {5, 1, true}, {4, 2}},
         1,
         28,
         0,
         {{8, 2}, {5, 1}, {8, 2}},
         2},
        {"all videos: nothing is free", {{5, 1, true}, {6, 1, true}}, 1, 60, musicfit::kNothingFree, {{5, 1}, {6, 1}}, 1},
        {"music shorter than the fixed time", {{4, 1}, {5, 1, true}}, 1, 6, musicfit::kMusicTooShort, {{4, 1}, {5, 1}}, 1},
        {"1/30 s per duration is refused", {{4, 1}, {4, 1}}, 1, 5.0 / 30.0, musicfit::kMusicTooShort, {{4, 1}, {4, 1}}, 1},
        {"just above 1/30 s is taken", {{2, 0}, {2, 0}}, 1, 0.2, 0, {{0.08, 0}, {0.08, 0}}, 0.04},
        {"zero durations each become p", {{0, 0}, {0, 0}}, 0, 10, 0, {{2, 2}, {2, 2}}, 2},
    };
    for (const Case& c : cases) {
        CAlbum album;
        Fill(album, c.slides, c.end);
        EXPECT_EQ(musicfit::FitAlbum(album, c.music), c.refusal) << c.what;
        for (size_t i = 0; i < c.after.size(); ++i) {
            const auto [d, t] = Durations(album.GetSlide(int(i)));
            // The tolerance allows for rounding in the scaling, since factors such as 0.04 have no
            // exact binary value.
            EXPECT_NEAR(d, c.after[i].first, 1e-9) << c.what << " slide " << i;
            EXPECT_NEAR(t, c.after[i].second, 1e-9) << c.what << " slide " << i;
        }
        EXPECT_NEAR(EndOf(album), c.endAfter, 1e-9) << c.what;
    }
}

// Unlike the album fit, these two take no fixed time off the length: it is shared among the free
// durations of the chosen slides alone. The transition of a slide that follows a video stays fixed
// here too.
TEST(MusicFit, FitsSelectedSlidesAndSlidesBefore)
{
    // Holds the end transition in memory. The fit reads seconds as the current value and hands a
    // new one to Set when the last slide is among those it scales.
    struct End : musicfit::EndTransition {
        int sets = 0;
        void Set(double s) override
        {
            seconds = s;
            ++sets;
        }
    };
    struct Case {
        const char* what;
        std::vector<Spec> slides;
        double length;
        unsigned refusal;
        std::vector<std::pair<double, double>> after;
        double endAfter;
    };
    // In the first row the free durations are 4 + 1 + 4 = 9, so 18 s gives a factor of 2; the
    // video's 5 + 1 and the 1 after it are left out of the sum. In the second, the last slide
    // brings the end along: 4 + 1 + 1 = 6, and 12 / 6 = 2. In the last, 0.1 s over five durations
    // is 0.02 each, below the limit of 1/30.
    const std::vector<Case> cases{
        {"selected free slides, the one after a video keeps its transition",
         {{4, 1, false, true}, {5, 1, true, true}, {4, 1, false, true}, {3, 1}},
         18,
         0,
         {{8, 2}, {5, 1}, {8, 1}, {3, 1}},
         1},
        {"the last slide selected brings the end transition",
         {{3, 1}, {4, 1, false, true}},
         12,
         0,
         {{3, 1}, {8, 2}},
         2},
        {"only a video selected", {{4, 1}, {5, 1, true, true}}, 10, musicfit::kNoSelectedSlide, {{4, 1}, {5, 1}}, 1},
        {"no music selected", {{4, 1, false, true}}, 0, musicfit::kNoSelectedTrack, {{4, 1}}, 1},
        {"too short", {{4, 1, false, true}, {4, 1, false, true}}, 0.1, musicfit::kMusicTooShort, {{4, 1}, {4, 1}}, 1},
    };
    for (const Case& c : cases) {
        CAlbum album;
        Fill(album, c.slides, 1);
        std::vector<CSlide*> slides;
        std::vector<bool> selected;
        for (size_t i = 0; i < c.slides.size(); ++i) {
            slides.push_back(album.GetSlide(int(i)));
            selected.push_back(c.slides[i].selected);
        }
        End end;
        // The end transition before the fit. It must match the 1 s given to the album, as the
        // expected values count it in.
        end.seconds = 1;
        EXPECT_EQ(musicfit::FitSelected(slides, selected, end, c.length), c.refusal) << c.what;
        for (size_t i = 0; i < c.after.size(); ++i) {
            const auto [d, t] = Durations(slides[i]);
            EXPECT_NEAR(d, c.after[i].first, 1e-9) << c.what << " slide " << i;
            EXPECT_NEAR(t, c.after[i].second, 1e-9) << c.what << " slide " << i;
        }
        EXPECT_NEAR(end.seconds, c.endAfter, 1e-9) << c.what;
    }

    CAlbum album;
    Fill(album, {{4, 1}, {5, 1, true}, {2, 3}, {9, 9}}, 1);
    std::vector<CSlide*> slides;
    for (int i = 0; i < 4; ++i)
        slides.push_back(album.GetSlide(i));
    // Only the slides before index 3 count: 4 + 1 + 2 = 7 free seconds, and 14 / 7 = 2. The 3 s
    // transition after the video stays, and so does the slide at index 3 with its own transition.
    // The factor is a whole number, so the results can be compared exactly.
    EXPECT_EQ(musicfit::FitBefore(slides, 3, 14), 0u);
    EXPECT_EQ(Durations(slides[0]), (std::pair{8.0, 2.0}));
    EXPECT_EQ(Durations(slides[1]), (std::pair{5.0, 1.0}));
    EXPECT_EQ(Durations(slides[2]), (std::pair{4.0, 3.0}));
    EXPECT_EQ(Durations(slides[3]), (std::pair{9.0, 9.0}));
    EXPECT_EQ(musicfit::FitBefore(slides, 2, 0.01), musicfit::kMusicBeforeTooShort);
    EXPECT_EQ(musicfit::FitBefore(slides, 0, 10), musicfit::kNoSlideBefore);
    // One slide does come before index 1, but it is a video; with nothing free to scale the answer
    // is the same as for index 0.
    EXPECT_EQ(musicfit::FitBefore({slides[1]}, 1, 10), musicfit::kNoSlideBefore);
}

TEST_F(BarMusicTest, AddsInOrderRefusesWhatDoesNotDecodeAndSkipsOtherFiles)
{
    const QString a = Wav(dir, QStringLiteral("a.wav"), 2);
    // The extension is in capitals to show that the choice of sound files ignores case.
    const QString b = Wav(dir, QStringLiteral("b.WAV"), 3);
    const QString c = Wav(dir, QStringLiteral("c.wav"), 4);
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2000, '\x22'));
    // Closed before the bar reads it, so that the buffered bytes are on the disk.
    f.close();
    const QString text = dir.filePath(QStringLiteral("notes.txt"));

    MarkClean();
    bar->AddFiles({a, b, c});
    EXPECT_EQ(AlbumPaths(), (std::vector<QString>{a, b, c}));
    ExpectOneStep("add");
    // This column shows where a track starts, not how long it is: b lasts 3 s but begins after the
    // 2 s of a.
    EXPECT_EQ(bar->List().item(1, 1)->text(), QStringLiteral("00:02"));
    EXPECT_EQ(bar->MusicLengthLabel().GetText(), LoadUiText(10099) + QStringLiteral(": 00:09"));

    QString message;
    // The answer is set up before the call because the message box is modal and would otherwise
    // wait for a user. The text is copied while the box still exists.
    Box box([&](CCtrlMsgBox& m) {
        message = m.text();
        m.done(IDOK);
    });
    MarkClean();
    // One list mixes the three outcomes: junk is refused with a message that names it, the text
    // file is passed over, and a is added although the album already has it. The refusal must not
    // stop the files behind it.
    bar->AddFiles({junk, text, a});
    EXPECT_TRUE(box.used);
    EXPECT_TRUE(message.contains(junk)) << message.toStdString();
    EXPECT_EQ(AlbumPaths(), (std::vector<QString>{a, b, c, a}));
    ExpectOneStep("add after a refusal");

    // nothing decodes: the list stays as it was
    MarkClean();
    Box again([](CCtrlMsgBox& m) { m.done(IDOK); });
    bar->AddFiles({junk});
    EXPECT_EQ(AlbumPaths().size(), 4u);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(BarMusicTest, FadeLoopAndVolumeSwitches)
{
    // The time a box gives when it is switched on comes from this setting. The album holds whole
    // seconds, so 2.5 is read back as 2 below.
    WriteSettingFloat(QStringLiteral("AudioFade"), 2.5f);
    bar->show();
    MarkClean();
    QTest::mouseClick(&bar->FadeInBox(), Qt::LeftButton);
    ExpectOneStep("fade-in box");
    EXPECT_TRUE(album->GetMusicFlags() & CAlbum::kMusicFade);
    EXPECT_EQ(album->GetMusicFade(true), 2);
    EXPECT_EQ(album->GetMusicFade(false), 0);
    QTest::mouseClick(&bar->FadeOutBox(), Qt::LeftButton);
    EXPECT_EQ(album->GetMusicFade(true), 2);
    EXPECT_EQ(album->GetMusicFade(false), 2);
    // both cleared: the times stay, the flag goes
    QTest::mouseClick(&bar->FadeInBox(), Qt::LeftButton);
    QTest::mouseClick(&bar->FadeOutBox(), Qt::LeftButton);
    EXPECT_FALSE(album->GetMusicFlags() & CAlbum::kMusicFade);
    // The two boxes end differently because of their order. Fade-in was cleared while fade-out was
    // still on, so its time went to 0; clearing the last box removed only the flag, and its 2 s
    // stayed.
    EXPECT_EQ(album->GetMusicFade(true), 0);
    EXPECT_EQ(album->GetMusicFade(false), 2);

    // The state is read first so that the check holds whichever way a new album starts.
    const bool looped = album->GetMusicFlags() & CAlbum::kMusicLoop;
    MarkClean();
    QTest::mouseClick(&bar->LoopBox(), Qt::LeftButton);
    ExpectOneStep("loop box");
    EXPECT_NE(bool(album->GetMusicFlags() & CAlbum::kMusicLoop), looped);

    MarkClean();
    bar->VolumeSlider().setValue(35);
    ExpectOneStep("volume");
    EXPECT_EQ(album->GetMusicVolume(), 35);

    // the bar shows an album's switches as stored
    album->SetMusicFlags(CAlbum::kMusicFade, 0);
    album->SetMusicFade(true, 0);
    album->SetMusicFade(false, 3);
    album->SetMusicVolume(70);
    // The album was written to directly, so the bar is told to read it again. With the fade flag
    // set, each box goes by its own time: 0 s is shown unchecked and 3 s checked.
    bar->OnUpdate(CBarMusic::kHintRefresh, nullptr);
    EXPECT_EQ(bar->FadeInBox().GetCheck(), 0);
    EXPECT_EQ(bar->FadeOutBox().GetCheck(), 1);
    EXPECT_EQ(bar->VolumeSlider().value(), 70);
}

// The main view passes the document's hints on to the bar (through the bar manager).
struct ForwardingView : IDocumentView {
    CBarMusic* bar = nullptr;
    void OnDocumentUpdate(IDocumentView*, int hint, void* hintObject) override { bar->OnUpdate(hint, hintObject); }
};

TEST_F(BarMusicTest, AVolumeDragIsOneUndoStepTakenWhenItEnds)
{
    ForwardingView view;
    view.bar = bar.get();
    doc.AddView(&view);
    MarkClean();
    bar->AddFiles({Wav(dir, QStringLiteral("a.wav"), 2)});
    ExpectOneStep("add");
    int rebuilds = 0;
    QObject counting;
    // The bar's list is rebuilt through a model reset, so this counts the rebuilds. The connection
    // ends with counting, which is declared after rebuilds and so destroyed before the counter
    // that the lambda writes to.
    QObject::connect(bar->List().model(), &QAbstractItemModel::modelReset, &counting, [&] { ++rebuilds; });

    CCtrlSliderMac& slider = bar->VolumeSlider();
    // Qt treats the slider as held from here until setSliderDown(false), which emits the release
    // signal. The sixty values in between are the moves of a drag.
    slider.setSliderDown(true);
    for (int v = 99; v >= 40; --v)
        slider.setValue(v);
    EXPECT_EQ(album->GetMusicVolume(), 100) << "nothing is stored while the thumb is dragged";
    EXPECT_EQ(doc.GetUndoCount(), 2);
    EXPECT_EQ(rebuilds, 0);
    slider.setSliderDown(false);
    EXPECT_EQ(album->GetMusicVolume(), 40);
    EXPECT_EQ(doc.GetUndoCount(), 3) << "the drag is one step";
    EXPECT_EQ(rebuilds, 1) << "the bar is built once, after the drag";

    // a press and release without a move is no change
    slider.setSliderDown(true);
    slider.setSliderDown(false);
    EXPECT_EQ(doc.GetUndoCount(), 3);

    // the history before the drag is still there: undo takes the drag back, then the add
    doc.OnEditUndo();
    // The album is fetched again after an undo; the fixture's pointer was taken before it and is
    // not relied on here.
    EXPECT_EQ(GetCurrentAlbum()->GetMusicVolume(), 100);
    EXPECT_EQ(GetCurrentAlbum()->GetMusicCount(), 1);
    EXPECT_EQ(bar->VolumeSlider().value(), 100);
    doc.OnEditUndo();
    EXPECT_EQ(GetCurrentAlbum()->GetMusicCount(), 0);
    // The view is local and the document outlives it, so it must be taken off before this function
    // returns.
    doc.RemoveView(&view);
}

TEST_F(BarMusicTest, ATrackThatCannotBeReadNowStaysInTheAlbum)
{
    const QString a = Wav(dir, QStringLiteral("a.wav"), 2);
    // The two unreadable tracks fail in different ways: this folder does not exist, while junk is
    // a file whose bytes do not decode. Both must be kept.
    const QString gone = dir.filePath(QStringLiteral("away/gone.mp3"));
    const QString junk = dir.filePath(QStringLiteral("junk.wav"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, '\x33'));
    f.close();
    // the album as read from a project while the music's drive is away
    auto unreadable = [](const QString& path, double start, double length) {
        CMusicFile music(path);
        music.SetTrim(start, length);
        music.SetFade(true, 1.5);
        return music;
    };
    album->InsertMusic(unreadable(gone, 3.0, 20.0), -1);
    album->InsertMusic(CMusicFile(a), -1);
    album->InsertMusic(unreadable(junk, 0.0, 7.0), -1);
    ASSERT_FALSE(album->GetMusicList().front().IsValid());
    bar->OnUpdate(CBarMusic::kHintRefresh, nullptr);
    ASSERT_EQ(bar->GetRowCount(), 3);
    for (int row : {0, 2}) {
        EXPECT_EQ(bar->List().item(row, 0)->foreground().color(), QColor(0x88, 0x88, 0x88)) << row;
        EXPECT_TRUE(bar->List().item(row, 0)->font().italic()) << row;
        EXPECT_TRUE(bar->List().item(row, 0)->toolTip().startsWith(row == 0 ? gone : junk)) << row;
    }
    EXPECT_FALSE(bar->List().item(1, 0)->font().italic());

    // every change of the bar writes them back unchanged
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"fade-in box", [&] { QTest::mouseClick(&bar->FadeInBox(), Qt::LeftButton); }},
        {"loop box", [&] { QTest::mouseClick(&bar->LoopBox(), Qt::LeftButton); }},
        {"volume", [&] { bar->VolumeSlider().setValue(bar->VolumeSlider().value() - 10); }},
        {"insert silence", [&] { Select({}); bar->InsertSilence(); }},
        {"remove the silence", [&] { Select({3}); bar->RemoveSelected(); }},
        {"trim the readable track", [&] {
             dialogs->answer = {0.5, 1.0, 0, 0};
             Select({1});
             bar->Trim();
         }},
    };
    // The result points into the album's list and is good only until the next change, so it is
    // looked up again after each step.
    auto find = [&](const QString& path) -> const CMusicFile* {
        for (const CMusicFile& music : album->GetMusicList())
            if (music.GetPath() == path)
                return &music;
        return nullptr;
    };
    bar->show();
    for (const auto& [what, change] : changes) {
        MarkClean();
        change();
        ExpectOneStep(what);
        for (const auto& [path, start, length] : {std::tuple{gone, 3.0, 20.0}, std::tuple{junk, 0.0, 7.0}}) {
            const CMusicFile* music = find(path);
            ASSERT_NE(music, nullptr) << what;
            double s = -1;
            double l = -1;
            music->GetTrim(&s, &l);
            // Compared exactly, because the values should be carried over and not worked out
            // again. The start value of -1 would show a trim that was never filled in.
            EXPECT_EQ(s, start) << what;
            EXPECT_EQ(l, length) << what;
            EXPECT_EQ(music->GetFade(true), 1.5) << what;
        }
    }
    EXPECT_EQ(album->GetMusicList().front().GetPath(), gone) << "in its place";
    // it neither plays nor opens the trim dialog
    Select({0});
    // The readable track has already opened the dialog once, so the count is compared with its
    // present value and not with 0.
    const int trims = dialogs->trims;
    bar->Trim();
    EXPECT_EQ(dialogs->trims, trims);
    EXPECT_EQ(bar->OnAudioBtnMessage(CBarMusic::kMsgPlayQuery, 0, 0), -1);
}

TEST_F(BarMusicTest, ClosingWithoutAChangeIsNoChange)
{
    const QString a = Wav(dir, QStringLiteral("a.wav"), 2);
    const QString b = Wav(dir, QStringLiteral("b.wav"), 3);
    bar->AddFiles({a, b});
    bar->InsertSilence();
    ASSERT_EQ(bar->GetRowCount(), 3);
    // Each action goes through the same path as a real edit but ends where it began, so the
    // history must stay at the single entry from MarkClean. The silence is row 2, as it was
    // inserted with nothing selected.
    const std::vector<std::pair<const char*, std::function<void()>>> unchanged{
        {"a silence's length as it was", [&] { bar->SetSilenceLength(2, FormatLocaleTime(bar->GetRow(2).GetLength(), 4)); }},
        {"a silence's length beyond what the field holds",
         [&] { bar->SetSilenceLength(2, QStringLiteral("99999:99")); }},
        {"rows dropped where they were", [&] { bar->MoveRows({1}, 1); }},
        {"rows dropped right after themselves", [&] { bar->MoveRows({0, 1}, 2); }},
        {"the trim dialog's OK without an edit", [&] {
             double start = 0;
             double length = 0;
             bar->GetRow(1).GetTrim(&start, &length);
             // The dialog hands back the values the row already has, as when a user presses OK
             // straight away.
             dialogs->answer = {start, length, bar->GetRow(1).GetFade(true), bar->GetRow(1).GetFade(false)};
             Select({1});
             bar->Trim();
         }},
        {"the volume thumb pressed and let go", [&] {
             bar->VolumeSlider().setSliderDown(true);
             bar->VolumeSlider().setSliderDown(false);
         }},
    };
    for (const auto& [what, action] : unchanged) {
        MarkClean();
        action();
        EXPECT_FALSE(doc.IsModified()) << what;
        EXPECT_EQ(doc.GetUndoCount(), 1) << what;
    }
    EXPECT_EQ(AlbumPaths(), (std::vector<QString>{a, b, QString()}));
}

TEST_F(BarMusicTest, SilencesRemovalMovesTrimAndCutSilence)
{
    const QString a = Wav(dir, QStringLiteral("a.wav"), 2);
    // 8000 silent samples at 8000 a second make the first second silent; the cut further down has
    // to find it.
    const QString b = Wav(dir, QStringLiteral("b.wav"), 3, 8000);
    bar->AddFiles({a, b});

    // a silence goes before the first selected row, a minute long
    Select({1});
    MarkClean();
    bar->InsertSilence();
    ExpectOneStep("insert silence");
    ASSERT_EQ(AlbumPaths(), (std::vector<QString>{a, QString(), b}));
    EXPECT_DOUBLE_EQ(album->GetMusicDuration(), 2 + 60 + 3);
    EXPECT_EQ(bar->List().item(1, 0)->text(), LoadUiText(10245, UiTextParens));
    MarkClean();
    bar->SetSilenceLength(1, FormatLocaleTime(90.05, 4));
    ExpectOneStep("silence length");
    bar->SetSilenceLength(1, FormatLocaleTime(0, 4)); // ignored
    // The length went through text with hundredths of a second, so it is compared with a
    // tolerance. It also shows that the zero length just before was not taken.
    EXPECT_NEAR(bar->GetRow(1).GetLength(), 90.05, 1e-6);

    // dragged rows move before the row they are dropped on
    bar->MoveRows({2}, 0);
    EXPECT_EQ(AlbumPaths(), (std::vector<QString>{b, a, QString()}));
    // The target counts rows as they are before the move, so 3 means behind the last one: b, a,
    // silence becomes silence, b, a.
    bar->MoveRows({0, 1}, 3);
    EXPECT_EQ(AlbumPaths(), (std::vector<QString>{QString(), b, a}));

    // trim through the dialog
    dialogs->answer = {0.5, 1.0, 0.25, 0.75};
    Select({2});
    MarkClean();
    bar->Trim();
    ExpectOneStep("trim");
    EXPECT_EQ(dialogs->trimmedPath, a);
    double start = 0;
    double length = 0;
    album->GetMusicList().back().GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 0.5);
    EXPECT_DOUBLE_EQ(length, 1.0);
    EXPECT_DOUBLE_EQ(album->GetMusicList().back().GetFade(true), 0.25);
    EXPECT_TRUE(bar->List().item(2, 2)->text().contains(LoadUiText(10262)));
    // It stays false for the rest of this case, so no later trim can be taken by accident.
    dialogs->ok = false;
    MarkClean();
    bar->Trim();
    EXPECT_FALSE(doc.IsModified()) << "a cancelled trim changes nothing";

    // cut silence: the leading second of b goes
    Select({1});
    MarkClean();
    bar->CutSilence();
    ExpectOneStep("cut silence");
    (++album->GetMusicList().begin())->GetTrim(&start, &length);
    // The trim now starts where the sound does: 8000 / 8000 = 1.0 s, within a hundredth.
    EXPECT_NEAR(start, 1.0, 0.01);

    // nothing selected: the trim and the cut ask for a track
    Select({});
    Box box([](CCtrlMsgBox& m) { m.done(IDOK); });
    bar->Trim();
    EXPECT_TRUE(box.used);

    // removing rows, from the bottom up
    Select({0, 2});
    MarkClean();
    bar->RemoveSelected();
    ExpectOneStep("remove");
    EXPECT_EQ(AlbumPaths(), (std::vector<QString>{b}));
}

TEST_F(BarMusicTest, RemovingThePlayingRowStopsPlayback)
{
    // Six seconds are enough to outlast the waits below; a shorter track could end by itself and
    // look as if it had been stopped.
    const QString a = Wav(dir, QStringLiteral("a.wav"), 6);
    const QString b = Wav(dir, QStringLiteral("b.wav"), 6);
    bar->AddFiles({a, b});
    Select({0});
    bar->PlayButton().OnClicked();
    // Playback starts only some time after the click, so the state is polled and not read at once.
    ASSERT_TRUE(testsupport::WaitFor([&] { return bar->PlayButton().IsPlaying() != 0; }));
    Select({1});
    bar->RemoveSelected();
    // Gives a stop that was wrongly requested time to take effect before the check.
    QTest::qWait(100);
    EXPECT_TRUE(bar->PlayButton().IsPlaying()) << "another row went";
    Select({0});
    bar->RemoveSelected();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !bar->PlayButton().IsPlaying(); }));
    // a silence or no selection does not play
    bar->InsertSilence();
    Select({0});
    bar->PlayButton().OnClicked();
    QTest::qWait(200);
    EXPECT_FALSE(bar->PlayButton().IsPlaying());
}

TEST_F(BarMusicTest, FitCommandsChangeTheSlidesOnce)
{
    Fill(*album, {{4, 1}, {5, 1, true}, {4, 2}}, 1);
    const QString a = Wav(dir, QStringLiteral("a.wav"), 14);
    const QString b = Wav(dir, QStringLiteral("b.wav"), 14);
    bar->AddFiles({a, b});
    MarkClean();
    // Two tracks of 14 s make 28 s, and the video leaves 28 - 8 = 20 s for 10 free seconds, a
    // factor of 2.
    bar->OnCommand(CBarMusic::kCmdFitAlbum);
    ExpectOneStep("fit album");
    EXPECT_EQ(Durations(album->GetSlide(0)), (std::pair{8.0, 2.0}));
    EXPECT_EQ(Durations(album->GetSlide(1)), (std::pair{5.0, 1.0}));
    EXPECT_NEAR(album->GetDuration(), 28.0, 1e-9);

    // the selected slides to the selected track
    Fill(*album, {{4, 1}, {5, 1, true}, {4, 2}}, 1);
    list.selection = {true, false, false};
    Select({0});
    MarkClean();
    bar->OnCommand(CBarMusic::kCmdFitSelected);
    ExpectOneStep("fit selected");
    // Just one call so far: the album fit above did not go through the slide list, while this
    // command did.
    EXPECT_EQ(list.changes, 1);
    // The free durations are 4 + 1 = 5 s, so the 14 s track gives 4 * 14 / 5 = 11.2 s.
    EXPECT_NEAR(Durations(album->GetSlide(0)).first, 14.0 * 4 / 5, 1e-9);

    // refusals say why and change nothing
    list.selection = {false, true, false};
    MarkClean();
    {
        QString text;
        Box box([&](CCtrlMsgBox& m) {
            text = m.text();
            m.done(IDOK);
        });
        bar->OnCommand(CBarMusic::kCmdFitSelected);
        EXPECT_EQ(text, LoadUiText(musicfit::kNoSelectedSlide));
    }
    EXPECT_FALSE(doc.IsModified());

    // the first track at the third slide: a silence as long as the first two slides
    Fill(*album, {{4, 1}, {5, 1, true}, {4, 2}}, 1);
    list.selection = {false, false, true};
    Select({0});
    MarkClean();
    bar->OnCommand(CBarMusic::kCmdStartAtSlide);
    ExpectOneStep("start at slide");
    ASSERT_EQ(bar->GetRowCount(), 3);
    EXPECT_TRUE(bar->GetRow(0).IsEmpty());
    // The slides before the third last 4 + 1 + 5 + 1 = 11 s. The first track has no music before
    // it to fit them to, so a silence fills the gap and the slides stay as they are.
    EXPECT_DOUBLE_EQ(bar->GetRow(0).GetLength(), 11.0);
    // the second track at the third slide: the slides before fit the tracks before
    Select({2});
    MarkClean();
    bar->OnCommand(CBarMusic::kCmdStartAtSlide);
    ExpectOneStep("start later track");
    EXPECT_EQ(list.changes, 2);
    // Row 2 has the 11 s silence and the 14 s track before it, 25 s in all. Only the first slide
    // is free, with 4 + 1 = 5 s, so the factor is 5 and it becomes 20 and 5.
    EXPECT_EQ(Durations(album->GetSlide(0)), (std::pair{20.0, 5.0}));
    EXPECT_EQ(Durations(album->GetSlide(1)), (std::pair{5.0, 1.0}));
}

TEST_F(BarMusicTest, CopiesTheMusicToEveryOtherAlbum)
{
    CProject& project = doc.GetProject();
    project.AddNewGroup();
    ASSERT_GE(project.GetAlbumCount(), 2);
    const QString a = Wav(dir, QStringLiteral("a.wav"), 2);
    bar->AddFiles({a});
    bar->VolumeSlider().setValue(40);
    {
        // The copy asks first, and No must leave the other album empty. The block ends this answer
        // before the one for Yes is set up.
        Box no(ClickBox(IDNO));
        bar->OnCommand(CBarMusic::kIdCopyToAll);
        EXPECT_TRUE(no.used);
    }
    // Takes whichever of the first two albums is not the bar's, so the case does not depend on
    // where a new group is placed.
    CAlbum* other = project.GetAlbum(1) == album ? project.GetAlbum(0) : project.GetAlbum(1);
    EXPECT_EQ(other->GetMusicCount(), 0);
    Box yes(ClickBox(IDYES));
    bar->OnCommand(CBarMusic::kIdCopyToAll);
    EXPECT_EQ(other->GetMusicCount(), 1);
    EXPECT_EQ(other->GetMusicList().front().GetPath(), a);
    EXPECT_EQ(other->GetMusicVolume(), 40);
}

// Saves pictures of the bar for a person to look at and compares nothing itself. The first shows
// it empty, the second filled with rows of different kinds, among them a track whose file does not
// exist.
TEST_F(BarMusicTest, ReviewPictures)
{
    bar->show();
    dlgtest::SaveReview(*bar, QStringLiteral("music-bar-empty"));
    const QString a = Wav(dir, QStringLiteral("Summer Song.wav"), 5);
    const QString b = Wav(dir, QStringLiteral("Evening.wav"), 4);
    bar->AddFiles({a});
    bar->InsertSilence();
    bar->AddFiles({b});
    album->InsertMusic(CMusicFile(dir.filePath(QStringLiteral("away/Night Drive.mp3"))), -1); // not found now
    bar->OnUpdate(CBarMusic::kHintRefresh, nullptr);
    dialogs->answer = {1.0, 2.0, 0, 0};
    Select({2});
    bar->Trim();
    // The first row is selected and the list given the focus so that the picture shows both
    // states.
    Select({0});
    bar->List().setFocus();
    review::Save(review::Grab(*bar), QStringLiteral("music-bar"), QStringLiteral("bars"));
}

TEST_F(BarMusicTest, PastesCutsAndCopiesFiles)
{
    const QString a = Wav(dir, QStringLiteral("a.wav"), 2);
    const QString b = Wav(dir, QStringLiteral("b.wav"), 2);
    bar->show();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(b)});
    // The clipboard takes ownership of data, so it is neither deleted nor used after this call.
    // The folder stands between the two files to show that b is still reached after the skip.
    QGuiApplication::clipboard()->setMimeData(data);
    MarkClean();
    QTest::keySequence(&bar->List(), QKeySequence::Paste);
    EXPECT_EQ(AlbumPaths(), (std::vector<QString>{a, b})) << "the folder is skipped";
    ExpectOneStep("paste");

    Select({0});
    QTest::keySequence(&bar->List(), QKeySequence::Copy);
    // Copy puts the selected track on the clipboard as a file URL, in the same form that paste
    // accepts, and leaves the list as it is.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(a)});
    EXPECT_EQ(AlbumPaths().size(), 2u);
    Select({1});
    MarkClean();
    QTest::keySequence(&bar->List(), QKeySequence::Cut);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(b)});
    EXPECT_EQ(AlbumPaths(), (std::vector<QString>{a}));
    ExpectOneStep("cut");
}

TEST_F(BarMusicTest, ASilencesLengthEditorChangesNothingUnlessConfirmedAndGoesWithItsAlbum)
{
    ForwardingView view;
    view.bar = bar.get();
    doc.AddView(&view);
    // A second place for the focus to go. It is a child of the bar but lives on the stack, which
    // works because it is destroyed first and then leaves its parent.
    QLineEdit elsewhere(bar.get());
    bar->show();
    bar->activateWindow();
    // The editor is found through the focus widget, and Qt reports one only while a window of the
    // application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar.get()));
    const QString a = Wav(dir, QStringLiteral("a.wav"), 2);
    struct End {
        const char* name;
        bool types; // 01:30.00 typed over the length before the end
        std::function<void(QLineEdit*)> act;
        bool change;
        bool ownSteps; // the undo steps and the modified mark are the editor's alone
    };
    // Only Return may store the typed length. Undo and a new project change the history
    // themselves, so for them ownSteps is false and just the absence of the typed length is
    // checked.
    const End ends[] = {
        {"Escape", true, [](QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Escape); }, false, true},
        {"the focus moves on, nothing typed", false, [&](QLineEdit*) { elsewhere.setFocus(); }, false, true},
        {"a length typed and confirmed", true, [](QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Return); },
         true, true},
        {"undo", true, [&](QLineEdit*) { doc.OnEditUndo(); }, false, false},
        {"another album made current", true,
         [&](QLineEdit*) {
             doc.GetProject().SetCurrentAlbum(doc.GetProject().GetAlbum(1));
             doc.UpdateAllViews(nullptr, CBarMusic::kHintNewAlbum);
         },
         false, true},
        {"a new project", true,
         [&](QLineEdit*) {
             doc.OnNewDocument();
             doc.GetProject().SetCurrentAlbum(doc.GetProject().GetAlbum(0));
             doc.UpdateAllViews(nullptr, CBarMusic::kHintNewAlbum);
         },
         false, false},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        // A track and a silence, then a change of the volume for undo to take back; a second
        // album to make current.
        CProject& project = doc.GetProject();
        if (project.GetAlbumCount() < 2)
            project.GetGroup(0)->AddNewAlbum();
        project.SetCurrentAlbum(project.GetAlbum(0));
        // The previous round may have switched albums or undone a change, so the fixture and the
        // list are pointed at the current album before the bar is told.
        album = list.album = GetCurrentAlbum();
        album->RemoveAllMusic();
        bar->OnUpdate(CBarMusic::kHintNewAlbum, nullptr);
        bar->AddFiles({a});
        Select({});
        bar->InsertSilence(); // opens the length editor
        // Closes the editor that the insertion opened and keeps the silence at its minute, so the
        // 90 s typed later cannot be mistaken for the length it already had.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        MarkClean();
        // Picks a value that differs from the stored one, since an earlier round may have left 50
        // and setting it again would be no change.
        bar->VolumeSlider().setValue(album->GetMusicVolume() == 50 ? 60 : 50);
        ASSERT_EQ(doc.GetUndoCount(), 2);
        // Clears the mark but keeps the undo entry. What is marked from here on comes from the way
        // the editor ends, and undo still has the volume to take back.
        doc.SetModifiedFlag(false);
        // The editor as the silence's row opens it (Enter or a double click).
        Select({1});
        bar->Activate(1);
        // Some endings delete the editor, and QPointer turns null when that happens, so the wait
        // below can ask about it at any time.
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_FALSE(editor.isNull());
        ASSERT_EQ(editor->parentWidget(), bar->List().viewport());
        if (end.types) {
            editor->selectAll();
            // The digits fill the field as 01:30.00, which is the 90 s searched for below.
            QTest::keyClicks(editor, QStringLiteral("013000"));
        }
        // What the two albums store: which one is current is no part of them.
        const auto albums = [&] { return StoredBytes(*project.GetAlbum(0)) + StoredBytes(*project.GetAlbum(1)); };
        const QByteArray before = albums();
        const int steps = doc.GetUndoCount();
        end.act(editor);
        // Either deletion or hiding counts as closed.
        EXPECT_TRUE(testsupport::WaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 2000));
        elsewhere.setFocus();
        QTest::qWait(20); // the bar takes a length after the editor has closed
        // All albums are searched, not just the current one, so a length that landed in the wrong
        // album after a switch is found as well.
        bool typed = false;
        for (int i = 0; i < project.GetAlbumCount(); ++i)
            for (const CMusicFile& music : project.GetAlbum(i)->GetMusicList())
                typed = typed || (music.IsEmpty() && std::abs(music.GetLength() - 90.0) < 0.01);
        EXPECT_EQ(typed, end.change);
        if (end.ownSteps) {
            EXPECT_EQ(doc.GetUndoCount(), steps + (end.change ? 1 : 0));
            EXPECT_EQ(doc.IsModified(), end.change);
            if (!end.change) {
                EXPECT_TRUE(albums() == before);
            }
        }
    }
    doc.RemoveView(&view);
}
