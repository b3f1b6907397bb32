// End-to-end test of the project file: a project with every kind of slide, music, menu
// pages and output settings is saved by one document, opened by another and saved again.
#include "FakeDialogs.h"
#include "ModelTestSupport.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/BurnInfo.h"
#include "core/MainDoc.h"
#include "core/MusicFile.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "media/VideoBackends.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>

namespace {

// Stands in for the user: errors are collected for the test to check, and the questions get fixed
// answers, so no document waits for input.
class Prompts : public IDocumentPrompts {
public:
    QStringList errors;
    void ReportError(const QString& text) override { errors << text; }
    SaveAnswer AskSaveChanges(const QString&) override { return saveNo; }
    QString ChooseSavePath(const QString&) override { return QString(); }
};

// A file that can't be opened reads as empty. Callers must rule out emptiness before comparing, or
// two failed reads would look equal.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Appends the lowest byte first: 36 in four bytes becomes 24 00 00 00 in hexadecimal. The count
// must not exceed 4, as the value has only 32 bits to shift.
void PutLe(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Two seconds of a 16-bit mono tone at 8 kHz.
bool WriteTone(const QString& path)
{
    constexpr int kRate = 8000;
    QByteArray data;
    // Two seconds at 8000 samples make 16000 samples of two bytes each, 32000 bytes in all.
    for (int f = 0; f < 2 * kRate; ++f)
        PutLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(f * 0.3))), 2);
    QByteArray out("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 36 + 32000 = 32036 for a file of
    // 32044 bytes.
    PutLe(out, 36 + static_cast<std::uint32_t>(data.size()), 4);
    out.append("WAVEfmt ");
    // The format block has 16 bytes: PCM, one channel, sample rate, bytes per second, bytes per
    // sample frame and bits per sample. The fields must stay in this order and agree with one
    // another.
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 1, 2);
    PutLe(out, kRate, 4);
    // One channel of two-byte samples gives 8000 * 2 = 16000 bytes per second.
    PutLe(out, kRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.append("data");
    PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
    out.append(data);
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

void ExpectSameMusic(const CMusicFile& a, const CMusicFile& b)
{
    EXPECT_EQ(b.GetPath(), a.GetPath());
    // The two sides start from different values, so a getter that leaves its outputs alone makes
    // the comparison fail.
    double as = -1, al = -1, bs = -2, bl = -2;
    a.GetTrim(&as, &al);
    b.GetTrim(&bs, &bl);
    EXPECT_EQ(bs, as);
    EXPECT_EQ(bl, al);
    EXPECT_EQ(b.GetFade(true), a.GetFade(true));
    EXPECT_EQ(b.GetFade(false), a.GetFade(false));
    // Validity is compared only where there is a sound file; for an empty entry the path and times
    // are enough.
    if (!a.IsEmpty()) {
        EXPECT_EQ(b.IsValid(), a.IsValid());
    }
}

// The third argument is the slide that was read, because an item must point back to its new owner
// and not to the original's.
void ExpectSameItem(const CAlbumItem& a, const CAlbumItem& b, const CSlide& readSlide)
{
    EXPECT_EQ(b.GetKind(), a.GetKind());
    EXPECT_EQ(b.GetPath(), a.GetPath());
    EXPECT_EQ(b.GetSlide(), &readSlide);
    double as = -1, al = -1, bs = -2, bl = -2;
    a.GetTrim(&as, &al);
    b.GetTrim(&bs, &bl);
    EXPECT_EQ(bs, as);
    EXPECT_EQ(bl, al);
    EXPECT_EQ(b.GetVolume(), a.GetVolume());
    EXPECT_EQ(b.m_rotation, a.m_rotation);
    // Stops here on a difference, since the loop takes the same index from both items.
    ASSERT_EQ(b.GetKeyframeCount(), a.GetKeyframeCount());
    for (int k = 0; k < a.GetKeyframeCount(); ++k) {
        const CPZKeyframe& x = *a.GetKeyframe(k);
        const CPZKeyframe& y = *b.GetKeyframe(k);
        SCOPED_TRACE(testing::Message() << "keyframe " << k);
        // Numbers are compared without tolerance: saving and loading must not round them.
        EXPECT_EQ(y.time, x.time);
        EXPECT_EQ(y.x, x.x);
        EXPECT_EQ(y.y, x.y);
        EXPECT_EQ(y.zoom, x.zoom);
        EXPECT_EQ(y.rotation, x.rotation);
        EXPECT_EQ(y.opacity, x.opacity);
        EXPECT_EQ(y.curve, x.curve);
        EXPECT_EQ(y.reserved, x.reserved);
    }
}

void ExpectSameSlide(CSlide& a, CSlide& b)
{
    double ad = -1, at = -1, bd = -2, bt = -2;
    // The two durations go to the outputs given; the third is not wanted and gets a null pointer.
    a.GetDurations(&ad, &at, nullptr);
    b.GetDurations(&bd, &bt, nullptr);
    EXPECT_EQ(bd, ad);
    EXPECT_EQ(bt, at);
    EXPECT_EQ(b.GetEffect(), a.GetEffect());
    EXPECT_EQ(b.GetMultiEffect(), a.GetMultiEffect());
    EXPECT_EQ(b.GetRenderedVideoPath(), a.GetRenderedVideoPath());
    EXPECT_EQ(b.GetSubtitle().GetText(), a.GetSubtitle().GetText());
    EXPECT_EQ(b.GetSubtitle().GetStyleKey(), a.GetSubtitle().GetStyleKey());
    ExpectSameMusic(a.GetOwnSound(), b.GetOwnSound());
    EXPECT_EQ(b.m_soundVolume, a.m_soundVolume);
    EXPECT_EQ(b.GetMusicLevel(), a.GetMusicLevel());
    EXPECT_EQ(b.GetMusicFade(true), a.GetMusicFade(true));
    EXPECT_EQ(b.GetMusicFade(false), a.GetMusicFade(false));
    // From here on the lists are walked by a shared index, so a different count ends this helper.
    // The caller still goes on to the next slide.
    ASSERT_EQ(b.CountItems(), a.CountItems());
    for (int i = 0; i < a.CountItems(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        // The order is original item, read item, then the slide that must own the read one.
        ExpectSameItem(*a.GetItem(i), *b.GetItem(i), b);
    }
    ASSERT_EQ(b.GetCaptionCount(), a.GetCaptionCount());
    for (int i = 0; i < a.GetCaptionCount(); ++i) {
        const CTextCaption& x = *a.GetCaption(i);
        const CTextCaption& y = *b.GetCaption(i);
        EXPECT_EQ(y.GetStyledText().GetText(), x.GetStyledText().GetText());
        EXPECT_EQ(y.GetStyledText().GetStyleKey(), x.GetStyledText().GetStyleKey());
        // Originals start at -1 and read values at -2, so an output left unset on both sides can't
        // pass as equal.
        double xs = -1, xd = -1, ys = -2, yd = -2, xx = -1, xy = -1, yx = -2, yy = -2;
        x.GetTimes(&xs, &xd);
        y.GetTimes(&ys, &yd);
        x.GetPosition(&xx, &xy);
        y.GetPosition(&yx, &yy);
        EXPECT_EQ(ys, xs);
        EXPECT_EQ(yd, xd);
        EXPECT_EQ(yx, xx);
        EXPECT_EQ(yy, xy);
        EXPECT_EQ(y.GetEffect(), x.GetEffect());
    }
}

void ExpectSameAlbum(CAlbum& a, CAlbum& b)
{
    EXPECT_EQ(b.GetName(), a.GetName());
    QString an, bn;
    double ad = -1, bd = -2;
    a.GetTransition(&an, &ad);
    b.GetTransition(&bn, &bd);
    EXPECT_EQ(bn, an);
    EXPECT_EQ(bd, ad);
    EXPECT_EQ(b.GetMusicFade(true), a.GetMusicFade(true));
    EXPECT_EQ(b.GetMusicFade(false), a.GetMusicFade(false));
    EXPECT_EQ(b.GetMusicVolume(), a.GetMusicVolume());
    EXPECT_EQ(b.GetMusicFlags(), a.GetMusicFlags());
    EXPECT_EQ(b.GetMenuTitle(), a.GetMenuTitle());
    ASSERT_EQ(b.GetMusicCount(), a.GetMusicCount());
    // Both lists are walked in step but only the first is tested for its end; the equal counts
    // asserted above keep the second within bounds.
    for (auto x = a.GetMusicList().begin(), y = b.GetMusicList().begin(); x != a.GetMusicList().end(); ++x, ++y)
        ExpectSameMusic(*x, *y);
    ASSERT_EQ(b.GetSlideCount(), a.GetSlideCount());
    for (int s = 0; s < a.GetSlideCount(); ++s) {
        SCOPED_TRACE(testing::Message() << "slide " << s);
        // A slide that was read must belong to the album that was read.
        EXPECT_EQ(b.GetSlide(s)->GetContainer(), &b);
        ExpectSameSlide(*a.GetSlide(s), *b.GetSlide(s));
    }
}

void ExpectSameMenu(const CProjMenu& a, const CProjMenu& b)
{
    EXPECT_EQ(b.GetFlags(), a.GetFlags());
    // Page counts are compared by kind first, so that a missing page is reported as such and the
    // loop below doesn't index beyond the second menu.
    ASSERT_EQ(b.GetPageCount(CProjMenu::HasMainPages), a.GetPageCount(CProjMenu::HasMainPages));
    ASSERT_EQ(b.GetPageCount(CProjMenu::HasChapterPages), a.GetPageCount(CProjMenu::HasChapterPages));
    for (int global = 0; global < a.GetPageCount(3); ++global) {
        const CProjMenuPage& x = *a.GetPageAt(global);
        const CProjMenuPage& y = *b.GetPageAt(global);
        SCOPED_TRACE(testing::Message() << "page " << global);
        EXPECT_EQ(y.GetKind(), x.GetKind());
        EXPECT_EQ(y.GetGroup(), x.GetGroup());
        EXPECT_EQ(y.GetPageNumber(), x.GetPageNumber());
        EXPECT_EQ(y.GetPageCount(), x.GetPageCount());
        EXPECT_EQ(y.GetLayoutName(), x.GetLayoutName());
        EXPECT_EQ(y.GetBackground(), x.GetBackground());
        // Both vectors are indexed together below, so their sizes must agree first.
        ASSERT_EQ(y.GetItems().size(), x.GetItems().size());
        for (std::size_t i = 0; i < x.GetItems().size(); ++i) {
            const CProjMenuPageItem& p = *x.GetItems()[i];
            const CProjMenuPageItem& q = *y.GetItems()[i];
            SCOPED_TRACE(testing::Message() << "item " << i);
            EXPECT_EQ(q.GetKind(), p.GetKind());
            EXPECT_EQ(q.IsHidden(), p.IsHidden());
            EXPECT_EQ(q.GetLinkIndex(), p.GetLinkIndex());
            EXPECT_EQ(q.GetLabel().GetText(), p.GetLabel().GetText());
            EXPECT_EQ(q.GetPicture(), p.GetPicture());
            EXPECT_EQ(q.GetBuiltinPicture(), p.GetBuiltinPicture());
            EXPECT_EQ(q.GetRect(), p.GetRect());
            // All three parts of the action start from different values on the two sides, as a
            // guard against outputs that were never set.
            int pa = -1, pt = -1, pe = -1, qa = -2, qt = -2, qe = -2;
            p.GetAction(&pa, &pt, &pe);
            q.GetAction(&qa, &qt, &qe);
            EXPECT_EQ(qa, pa);
            EXPECT_EQ(qt, pt);
            EXPECT_EQ(qe, pe);
        }
    }
}

// Builds the project and sends it through two documents. The pictures, sounds and the clip must be
// on disk before RoundTrip runs, because the project refers to them by path in this folder.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Two groups: "Summer" with the albums "Beach" and "Harbour", "Winter" with "Snow".
    void BuildProject(CProject& project)
    {
        // Relies on the first group and album that a new document brings along. The albums then
        // number Beach 0, Harbour 1 and Snow 2 across the project, and later checks use these
        // indices.
        CAlbumGrp* summer = project.GetGroup(0);
        summer->SetName(QStringLiteral("Summer"));
        summer->SetLoop(1);
        CAlbum* beach = summer->GetAlbum(0);
        beach->SetName(QStringLiteral("Beach"));
        CAlbum* harbour = summer->AddNewAlbum(QStringLiteral("Harbour"));
        CAlbumGrp* winter = project.AddNewGroup(QStringLiteral("Winter"));
        const QString menuTitle = QStringLiteral("Snow days");
        CAlbum* snow = winter->GetAlbum(0);
        snow->SetName(QStringLiteral("Snow"));
        snow->SetMenuTitle(&menuTitle);

        // Background music with its own trim and fades, album fades and volume.
        CMusicFile music(Path("music.wav"));
        // Half a second in and one second long fits the two-second tone; RoundTrip expects a
        // length of 1.0 from it.
        music.SetTrim(0.5, 1.0);
        music.SetFade(true, 0.25);
        music.SetFade(false, 0.5);
        beach->InsertMusic(music);
        beach->SetMusicFade(true, 2);
        beach->SetMusicFade(false, 3);
        beach->SetMusicVolume(80);
        beach->SetMusicFlags(CAlbum::kMusicFade, CAlbum::kMusicLoop);
        const QString albumEffect = QStringLiteral("Dissolve");
        const double albumEffectDuration = 1.5;
        beach->SetTransition(&albumEffect, &albumEffectDuration);

        // A picture with pan-and-zoom keyframes and a caption.
        CSlide picture;
        picture.SetEffect(QStringLiteral("Twin"));
        picture.SetDisplayDuration(4.5);
        picture.SetTransitionDuration(1.25);
        CAlbumItem* image = picture.AddItem(CImage(Path("a.png")));
        // After this reset the two calls below leave exactly two keyframes, the count that
        // RoundTrip asserts.
        image->ResetKeyframes(true);
        // The last argument is given here and left to its default in the next call, so both forms
        // go through the file.
        image->AddKeyframe(0.0, 0.125, -0.25, 1.5, 0.25, 1.0, 1, 7);
        // -0.1 and 0.05 have no exact binary form, so a value rounded on its way through the file
        // would show up.
        image->AddKeyframe(1.0, -0.1, 0.05, 1.0, 0.0, 0.75, 3);
        CTextCaption caption;
        // The Windows line break inside the text must come back unchanged.
        caption.GetStyledText().SetText(QStringLiteral("Hello\r\nthere"));
        caption.SetPosition(0.1, -0.2);
        caption.SetTimes(0.5, 2.5);
        picture.AddCaption(caption);
        picture.GetSubtitle().SetText(QStringLiteral("Sand"));
        picture.GetSubtitle().SetColor(0x00FF00);
        beach->AddSlide(picture);

        // A trimmed video.
        CSlide video;
        video.SetDisplayDuration(3);
        video.SetTransitionDuration(0.5);
        CAlbumItem* clip = video.AddItem(CVideo(Path("clip.mp4")));
        // Both values lie within the two-second clip, so the trim must be accepted.
        EXPECT_TRUE(clip->SetTrim(0.5, 1.0));
        clip->SetVolume(0.5);
        beach->AddSlide(video);

        // Several pictures with placeholders, rendered into one video.
        CSlide multi;
        multi.SetMultiEffect(QStringLiteral("Picture Grid"));
        multi.AddItem(CImage(Path("b.jpg")))->m_rotation = 90;
        // Together with the picture this makes three items, read back as image, sample, sample.
        multi.AddSamplePlaceholders(2, 0);
        // The clip of the video slide doubles as the rendered video, so no further file is needed.
        multi.SetRenderedVideo(Path("clip.mp4"));
        multi.SetDisplayDuration(6);
        harbour->AddSlide(multi);

        // A picture with a sound of its own.
        CSlide sounding;
        sounding.AddItem(CImage(Path("b.jpg")));
        sounding.GetOwnSound().SetPath(Path("own.wav"), true);
        // 0.25 + 1.5 = 1.75 seconds stays inside the two-second sound.
        sounding.GetOwnSound().SetTrim(0.25, 1.5);
        sounding.GetOwnSound().SetFade(true, 0.5);
        sounding.m_soundVolume = 0.75;
        sounding.SetMusicLevel(0.25);
        sounding.SetMusicFade(true, 1);
        sounding.SetMusicFade(false, 2);
        snow->AddSlide(sounding);

        // With both flags the menu gets one main page and one chapter page. The latter belongs to
        // Summer, since Winter has just one album.
        project.GetMenu()->SetFlags(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
        project.GetBurnInfo()->SetOutputFolder(Path("out"));
        // The current album is not the first, so an index lost on the way and read as 0 would be
        // noticed.
        project.SetCurrentAlbum(harbour);
    }

    void RoundTrip(bool registered);

    QTemporaryDir dir;
    ScopedFakeDialogs dialogs;
    // The documents keep a pointer to this object. As a fixture member it outlives them, since
    // they are local to RoundTrip.
    Prompts prompts;
};

// Saves the built project with one document, opens it in another and saves it again;
// registered: both are the application's document in turn.
void ProjectFileTest::RoundTrip(bool registered)
{
    // Both passes share one folder, so each has file names of its own and can't read what the
    // other pass wrote.
    const QString first = Path(registered ? "registered.ovt" : "first.ovt");
    const QString second = Path(registered ? "registered-again.ovt" : "second.ovt");
    // The writer stays alive to the end, because its project is the reference for the comparisons.
    CMainDoc writer(registered);
    writer.SetPrompts(&prompts);
    ASSERT_TRUE(writer.OnNewDocument());
    CProject& original = writer.GetProject();
    BuildProject(original);
    ASSERT_TRUE(writer.OnSaveDocument(first));

    int searches = 0;
    // Counts the call, then cancels. A search that shouldn't happen is thus seen in the count and
    // doesn't repair any path.
    dialogs->missingSearch = [&](QMap<QString, QString>&) { return ++searches, kIdCancel; };
    CMainDoc reader(registered);
    reader.SetPrompts(&prompts);
    ASSERT_TRUE(reader.OnOpenDocument(first));
    EXPECT_EQ(searches, 0); // every media file is where it was
    // Opening alone must not mark the document as changed.
    EXPECT_TRUE(reader.IsUnchanged());
    CProject& opened = reader.GetProject();

    // The model as built, so that a field lost on both sides still fails.
    ASSERT_EQ(original.GetGroupCount(), 2);
    ASSERT_EQ(original.GetAlbumCount(), 3);
    const CAlbumItem* image = original.GetAlbum(0)->GetSlide(0)->GetItem(0);
    ASSERT_EQ(image->GetKeyframeCount(), 2);
    EXPECT_EQ(image->GetKeyframe(0)->zoom, 1.5);
    // This is the trimmed length set in BuildProject, not the two seconds of the file.
    EXPECT_EQ(original.GetAlbum(0)->GetMusicList().front().GetLength(), 1.0);
    EXPECT_TRUE(original.GetAlbum(0)->GetMusicList().front().IsValid());
    EXPECT_EQ(original.GetAlbum(1)->GetSlide(0)->CountItems(CAlbumItem::kindSample), 2);
    ASSERT_EQ(original.GetMenu()->GetPageCount(CProjMenu::HasMainPages), 1);
    ASSERT_EQ(original.GetMenu()->GetPageCount(CProjMenu::HasChapterPages), 1); // Summer has two albums

    // Groups are compared first, because the album checks below take their owners from them.
    ASSERT_EQ(opened.GetGroupCount(), original.GetGroupCount());
    for (int g = 0; g < original.GetGroupCount(); ++g) {
        const CAlbumGrp& a = *original.GetGroup(g);
        const CAlbumGrp& b = *opened.GetGroup(g);
        EXPECT_EQ(b.GetName(), a.GetName());
        EXPECT_EQ(b.GetLoop(), a.GetLoop());
        EXPECT_EQ(b.GetAlbumCount(), a.GetAlbumCount());
        EXPECT_EQ(b.GetCurrentAlbumIndex(), a.GetCurrentAlbumIndex());
    }
    // Harbour's index is written out, so the check doesn't depend on what the original reports.
    EXPECT_EQ(opened.GetCurrentAlbumIndex(), 1);
    ASSERT_EQ(opened.GetAlbumCount(), original.GetAlbumCount());
    for (int i = 0; i < original.GetAlbumCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "album " << i);
        // Albums 0 and 1 belong to Summer, album 2 to Winter.
        EXPECT_EQ(opened.GetAlbum(i)->GetGroup(), opened.GetGroup(i < 2 ? 0 : 1));
        ExpectSameAlbum(*original.GetAlbum(i), *opened.GetAlbum(i));
    }
    // The expected kinds are spelled out, so items swapped or turned into another kind in both
    // projects alike would still fail.
    const std::vector<int> kinds = {CAlbumItem::kindImage, CAlbumItem::kindSample, CAlbumItem::kindSample};
    std::vector<int> readKinds;
    for (const auto& item : opened.GetAlbum(1)->GetSlide(0)->GetItems())
        readKinds.push_back(item->GetKind());
    EXPECT_EQ(readKinds, kinds);
    EXPECT_EQ(opened.GetAlbum(0)->GetSlide(1)->GetItem(0)->GetKind(), CAlbumItem::kindVideo);

    ExpectSameMenu(*original.GetMenu(), *opened.GetMenu());
    // The main page's first link opens Summer's chapter page, the second plays Winter's album.
    const CProjMenuPage* main = opened.GetMenu()->GetPage(CProjMenuPage::MainPage, 0);
    ASSERT_NE(main, nullptr);
    // Two links are needed before they are fetched by index below.
    ASSERT_GE(main->CountItems(MenuItemLink), 2);
    int action = 0, target = -1;
    main->GetItem(MenuItemLink, 0)->GetAction(&action, &target);
    EXPECT_EQ(action, MenuActionChapterPage);
    EXPECT_EQ(target, 0);
    main->GetItem(MenuItemLink, 1)->GetAction(&action, &target);
    // The link carries the group's name, not the album's own menu title "Snow days".
    EXPECT_EQ(main->GetItem(MenuItemLink, 1)->GetLabel().GetText(), QStringLiteral("Winter"));
    EXPECT_EQ(action, MenuActionPlayAlbum);
    // The target counts albums across the whole project: Beach 0, Harbour 1, Snow 2.
    EXPECT_EQ(target, 2);

    // Starts at -1, so the 0 expected below must have been set by the call: the folder was chosen
    // and is not the default.
    int isDefault = -1;
    EXPECT_EQ(opened.GetBurnInfo()->GetOutputFolder(&isDefault), original.GetBurnInfo()->GetOutputFolder());
    EXPECT_EQ(isDefault, 0);
    EXPECT_EQ(opened.GetSubtitleColor(), original.GetSubtitleColor());
    EXPECT_EQ(opened.GetAlbum(0)->GetSlide(0)->GetSubtitle().GetColor(), 0x00FF00u);

    // Saved again beside the first file: the same bytes.
    ASSERT_TRUE(reader.OnSaveDocument(second));
    const QByteArray bytes = ReadAll(first);
    // ReadAll returns nothing for an unreadable file, and two empty results would compare equal.
    ASSERT_FALSE(bytes.isEmpty());
    // Equal bytes also cover fields the comparisons above don't look at: one that is written but
    // lost in reading would change the second file.
    EXPECT_EQ(ReadAll(second), bytes);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(ProjectFileTest, SavedProjectOpensWithEveryFieldAndSavesToTheSameBytes)
{
    // The clip is made first, so a machine without the tool skips the test before anything else is
    // set up.
    if (!modeltest::WriteVideo(Path("clip.mp4"), 2.0))
        GTEST_SKIP() << "the ffmpeg tool is not available";
    // Must come before RoundTrip, which builds a video slide and expects its trim to be accepted.
    RegisterVideoBackends();
    ASSERT_TRUE(modeltest::WritePicture(Path("a.png"), 32, 24));
    ASSERT_TRUE(modeltest::WritePicture(Path("b.jpg"), 24, 32));
    ASSERT_TRUE(WriteTone(Path("music.wav")));
    ASSERT_TRUE(WriteTone(Path("own.wav")));
    // Both kinds of document go through the same steps with the same media files.
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered documents" : "temporary documents");
        RoundTrip(registered);
    }
}

// A file whose slide, transition and caption times are NaN, infinite or far too large (the
// first slide NaN and infinity, the second 1e300 and minus infinity with a caption of NaN
// times and position, the third 3 s and 1 s, the end transition NaN).
TEST(ProjectFileTimes, TimesOutOfRangeAreReadAsTheirDefaults)
{
    // These are the defaults that bad values fall back to. They are set before the file is opened
    // and differ from one another, so the results show which setting was used.
    WriteSettingInt(QStringLiteral("PicDelay"), 5);
    WriteSettingInt(QStringLiteral("EffDelay"), 3);
    WriteSettingInt(QStringLiteral("TextEffDur"), 40);
    Prompts prompts;
    CMainDoc reader(false);
    reader.SetPrompts(&prompts);
    // The capture must exist before the file is opened, or the message would be missed.
    testsupport::LogCapture log;
    ASSERT_TRUE(reader.OnOpenDocument(testsupport::DataPath(QStringLiteral("projects/album_bad_times.ovt"))));
    const CAlbum* album = reader.GetProject().GetAlbum(0);
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->GetSlideCount(), 3);
    // The first two slides have unusable times and get 5 and 3 from the settings. The third keeps
    // its own 3 and 1, which shows that good values are left alone.
    const double expected[3][2] = {{5.0, 3.0}, {5.0, 3.0}, {3.0, 1.0}};
    for (int i = 0; i < 3; ++i) {
        // Starting from -1 makes an output that was never set fail the comparison.
        double display = -1.0, transition = -1.0;
        album->GetSlide(i)->GetDurations(&display, &transition, nullptr);
        EXPECT_EQ(display, expected[i][0]) << "slide " << i;
        EXPECT_EQ(transition, expected[i][1]) << "slide " << i;
    }
    double end = -1.0;
    album->GetTransition(nullptr, &end);
    // The end transition was NaN and takes the same default as the slide transitions.
    EXPECT_EQ(end, 3.0);
    // The caption with the bad values is on the second slide, index 1.
    const CTextCaption* caption = album->GetSlide(1)->GetCaption(0);
    ASSERT_NE(caption, nullptr);
    double start = -1.0, duration = -1.0, x = -1.0, y = -1.0, effect = -1.0;
    caption->GetTimes(&start, &duration);
    caption->GetPosition(&x, &y);
    caption->GetEffect(&effect);
    // Caption times and position have no setting behind them and fall back to zero.
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(duration, 0.0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    // The setting of 40 turns into 0.4, so it counts hundredths of a second.
    EXPECT_EQ(effect, 0.4);
    // Three slides and the end transition: 8 + 8 + 4 + 3 = 23 seconds. A single NaN left in any of
    // them would make the sum NaN, which equals nothing.
    EXPECT_EQ(album->GetDuration(), 5 + 3 + 5 + 3 + 3 + 1 + 3.0);
    // Reported once for the file, not once per value.
    EXPECT_EQ(log.Messages().size(), 1) << log.Messages().join(QLatin1Char('\n')).toStdString();
    // The repaired values go to the log only; the user gets no error.
    EXPECT_TRUE(prompts.errors.isEmpty());
}

} // namespace
