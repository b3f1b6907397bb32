/*
 * Checks a single slide: its defaults, items, durations, captions, effects, file paths and stored
 * form. Fakes stand in for the slide's surroundings: a container supplies neighbours and the next
 * transition, a listener records change messages, and a document supplies the stream version and
 * collects missing files. Round trips store a filled slide, load it and compare the two field by
 * field. The fixture gives each test its own temporary folder and deletes the settings that the
 * tests write, because new slides take their defaults from those settings.
 */
#include "core/Slide.h"

#include "ModelTestSupport.h"
#include "core/EffectMgr.h"
#include "platform/Random.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using modeltest::FakeDocument;
using modeltest::LoadObject;
using modeltest::StoreObject;

namespace {

// A video whose media lasts a fixed time (kept by copies).
class TimedVideo : public CVideo {
public:
    // The length is fixed by the test, so no real media file has to be opened.
    explicit TimedVideo(double duration = 0) : m_duration(duration) {}
    double GetMediaDuration() const override { return m_duration; }
    // Adding an item to a slide stores a copy. Without this override the copy would lose the fixed
    // length; the constructor carries it over, and CopyFrom brings the inherited fields.
    std::unique_ptr<CAlbumItem> Clone() const override
    {
        auto copy = std::make_unique<TimedVideo>(m_duration);
        copy->CopyFrom(*this);
        return copy;
    }

private:
    double m_duration;
};

// Holds plain pointers and owns nothing, so the slides must live as long as the container is used.
class FakeContainer : public ISlideContainer {
public:
    std::vector<CSlide*> slides;
    double next = 3.0;
    // The same value for any slide, which keeps the duration sums in the tests simple.
    double GetNextTransition(const CSlide*) override { return next; }
    // Appends to the list and does not clear it. The fake knows no selection, so asking for
    // selected slides adds nothing.
    void GetSlides(std::vector<CSlide*>& out, bool selectedOnly) override
    {
        if (!selectedOnly)
            out.insert(out.end(), slides.begin(), slides.end());
    }
    int IndexOf(const CSlide* slide) override
    {
        const auto it = std::find(slides.begin(), slides.end(), slide);
        return it == slides.end() ? -1 : static_cast<int>(it - slides.begin());
    }
    int GetCount() override { return static_cast<int>(slides.size()); }
};

struct Listener : IProjItemListener {
    std::vector<CProjItem*> calls;
    void OnItemChanged(CProjItem* item) override { calls.push_back(item); }
};

class SlideTest : public ::testing::Test {
protected:
    // Settings outlive a test, and a value left behind would change the defaults of slides in
    // later ones. A test that writes another key has to add it to this list.
    void TearDown() override
    {
        for (const char* key : {"PicDelay", "EffDelay", "ImgBkColor", "Effect", "RndEffConf", "AudioFade"})
            DeleteProfileValue(QStringLiteral("Settings"), QString::fromLatin1(key));
    }
    // Only builds the name; the file exists only if the test creates it. Several tests rely on
    // that to get missing files.
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

// Writes the value directly, without options or a range, the way a setting looks when just its key
// and value are known.
CEffectSetting StoredSetting(const char* key, int value)
{
    CEffectSetting setting;
    setting.SetNames({}, key);
    setting.m_value = value;
    return setting;
}

// The order of arguments matters: `b` is the list that was read. Streams carry the key and the
// value, so its records have the stored type and the default -1, whatever `a` had.
void ExpectSameSettings(const CEffectSettingList& a, const CEffectSettingList& b)
{
    // Ends this helper if the sizes differ, which keeps the loop from indexing past the shorter
    // list.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].KeyName(), b[i].KeyName());
        EXPECT_EQ(a[i].m_value, b[i].m_value);
        EXPECT_EQ(b[i].m_type, CEffectSetting::kStored);
        EXPECT_EQ(b[i].m_default, -1);
    }
}

// `a` is the source and `b` the slide that was read. A failed count check leaves the helper early,
// so the loops never ask for an item or caption that one side lacks.
void ExpectSameSlide(CSlide& a, CSlide& b)
{
    EXPECT_EQ(a.GetEffect(), b.GetEffect());
    EXPECT_EQ(a.m_transitionDuration, b.m_transitionDuration);
    EXPECT_EQ(a.m_displayDuration, b.m_displayDuration);
    EXPECT_EQ(a.m_bkMode, b.m_bkMode);
    EXPECT_EQ(a.m_bkColor, b.m_bkColor);
    EXPECT_EQ(a.m_bkPicture, b.m_bkPicture);
    EXPECT_EQ(a.m_soundVolume, b.m_soundVolume);
    EXPECT_EQ(a.m_soundFadeIn, b.m_soundFadeIn);
    EXPECT_EQ(a.m_soundFadeOut, b.m_soundFadeOut);
    EXPECT_EQ(a.m_audioOffset, b.m_audioOffset);
    EXPECT_EQ(a.m_bAudioToEnd, b.m_bAudioToEnd);
    EXPECT_EQ(a.m_musicLevel, b.m_musicLevel);
    EXPECT_EQ(a.m_musicFadeUp, b.m_musicFadeUp);
    EXPECT_EQ(a.m_musicFadeDown, b.m_musicFadeDown);
    EXPECT_EQ(a.GetRenderedVideoPath(), b.GetRenderedVideoPath());
    EXPECT_EQ(a.GetSubtitle().GetStyleKey(), b.GetSubtitle().GetStyleKey());
    EXPECT_EQ(a.GetSubtitle().GetText(), b.GetSubtitle().GetText());
    EXPECT_EQ(a.m_sound.GetPath(), b.m_sound.GetPath());
    EXPECT_EQ(a.m_sound.GetFade(true), b.m_sound.GetFade(true));
    ASSERT_EQ(a.CountItems(), b.CountItems());
    for (int i = 0; i < a.CountItems(); ++i) {
        EXPECT_EQ(a.GetItem(i)->GetKind(), b.GetItem(i)->GetKind());
        EXPECT_EQ(a.GetItem(i)->GetPath(), b.GetItem(i)->GetPath());
        EXPECT_EQ(a.GetItem(i)->GetKeyframeCount(), b.GetItem(i)->GetKeyframeCount());
        EXPECT_EQ(a.GetItem(i)->m_volume, b.GetItem(i)->m_volume);
        // Items point back to their slide, and after loading that must be the new slide and not
        // the source.
        EXPECT_EQ(b.GetItem(i)->GetSlide(), &b);
    }
    ASSERT_EQ(a.GetCaptionCount(), b.GetCaptionCount());
    for (int i = 0; i < a.GetCaptionCount(); ++i) {
        EXPECT_EQ(a.GetCaption(i)->GetStyledText().GetText(), b.GetCaption(i)->GetStyledText().GetText());
        double ax = 0, bx = 0, as = 0, bs = 0;
        a.GetCaption(i)->GetPosition(&ax, nullptr);
        b.GetCaption(i)->GetPosition(&bx, nullptr);
        a.GetCaption(i)->GetTimes(&as, nullptr);
        b.GetCaption(i)->GetTimes(&bs, nullptr);
        EXPECT_EQ(ax, bx);
        EXPECT_EQ(as, bs);
    }
    EXPECT_EQ(a.GetMultiEffect(), b.GetMultiEffect());
    EXPECT_EQ(a.m_randomSeed, b.m_randomSeed);
    ExpectSameSettings(a.GetMultiEffectSettings(), b.GetMultiEffectSettings());
    ExpectSameSettings(a.GetEffectSettings(), b.GetEffectSettings());
}

// A slide with every stored field away from its default.
void FillSlide(CSlide& slide, const QString& folder)
{
    // The effect is chosen before its settings are added further down, since changing the effect
    // empties its list of settings. The multi-picture effect follows the same order.
    slide.SetEffect(QStringLiteral("Twin"));
    slide.SetTransitionDuration(1.25);
    slide.SetDisplayDuration(4.5);
    slide.m_bkMode = 2;
    slide.m_bkColor = 0x00FF8040;
    slide.m_bkPicture = folder + QStringLiteral("/bk.png");
    slide.m_soundVolume = 0.5;
    slide.m_soundFadeIn = 1;
    slide.m_soundFadeOut = 2;
    slide.SetAudioOffset(0.75);
    slide.SetAudioToEnd(true);
    slide.SetMusicLevel(0.3);
    slide.SetMusicFade(true, 1.5);
    slide.SetMusicFade(false, 2.5);
    slide.GetSubtitle().SetText(QStringLiteral("Subtitle"));
    // The sound file is never created, so loading has to keep its path and report it as missing.
    slide.m_sound.SetPath(folder + QStringLiteral("/own.wav"), true);
    slide.m_sound.SetFade(true, 0.5);
    CTextCaption caption;
    caption.GetStyledText().SetText(QStringLiteral("First"));
    caption.SetPosition(0.1, -0.2);
    caption.SetTimes(0.5, 2);
    slide.AddCaption(caption);
    // The slide keeps its own copy of a caption, so the same local object can be changed and added
    // again.
    caption.GetStyledText().SetText(QStringLiteral("Second"));
    slide.AddCaption(caption);
    slide.GetEffectSettings().push_back(StoredSetting("speed", 3));
    slide.SetMultiEffect(QStringLiteral("Picture Grid"));
    slide.GetMultiEffectSettings().push_back(StoredSetting("Gap", 7));
    // A negative value checks that the sign survives storing.
    slide.GetMultiEffectSettings().push_back(StoredSetting("Mode", -1));
}

TEST_F(SlideTest, DefaultsComeFromTheSettings)
{
    const CSlide plain;
    // The last variable starts at -1 to prove that it is written: a slide without a container has
    // a next transition of 0.
    double display = 0, transition = 0, next = -1;
    plain.GetDurations(&display, &transition, &next);
    EXPECT_EQ(display, 2);
    EXPECT_EQ(transition, 2);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(plain.GetEffect(), QStringLiteral("Fade Plugin"));
    EXPECT_EQ(plain.m_bkColor, 0u);
    EXPECT_EQ(plain.m_musicLevel, 1.0);
    EXPECT_TRUE(plain.m_sound.IsEmpty());

    WriteSettingInt(QStringLiteral("PicDelay"), 5);
    WriteSettingInt(QStringLiteral("EffDelay"), 3);
    WriteSettingInt(QStringLiteral("ImgBkColor"), 0x112233);
    WriteSettingString(QStringLiteral("Effect"), QStringLiteral("Twin"));
    CSlide custom;
    // 5 s display plus 3 s transition; without a container no next transition is added.
    EXPECT_EQ(custom.GetTotalDuration(), 8);
    EXPECT_EQ(custom.m_bkColor, 0x112233u);
    EXPECT_EQ(custom.GetEffect(), QStringLiteral("Twin"));
    EXPECT_EQ(custom.GetSubtitle().GetSize(), 24u);
    EXPECT_EQ(custom.GetSubtitle().GetStyle(), 546u);

    // Within a defaults scope the slides share the reading the scope made; nested scopes
    // read afresh, and once the scopes end every new slide reads the settings again.
    {
        // The scope reads the settings when it is created and has 5 s, 3 s and "Twin". The two
        // writes after it therefore do not reach the slides made inside it.
        const CSlide::DefaultsScope outer;
        WriteSettingInt(QStringLiteral("PicDelay"), 9);
        WriteSettingString(QStringLiteral("Effect"), QStringLiteral("Wipe"));
        const CSlide first;
        EXPECT_EQ(first.GetTotalDuration(), 8);
        EXPECT_EQ(first.GetEffect(), QStringLiteral("Twin"));
        EXPECT_EQ(first.m_bkColor, 0x112233u);
        {
            const CSlide::DefaultsScope inner;
            // The inner scope reads again and sees the new 9 s, so 9 + 3 = 12. When it ends, the
            // outer reading applies again and gives 8.
            EXPECT_EQ(CSlide().GetTotalDuration(), 12);
        }
        EXPECT_EQ(CSlide().GetTotalDuration(), 8);
    }
    const CSlide after;
    EXPECT_EQ(after.GetTotalDuration(), 12);
    EXPECT_EQ(after.GetEffect(), QStringLiteral("Wipe"));

    // The fade time is read when the fade is switched on and not when the slide is created:
    // `custom` is older than this setting and still gets 1.5.
    WriteSettingFloat(QStringLiteral("AudioFade"), 1.5f);
    custom.EnableAudioFade(true);
    custom.EnableMusicFade(true);
    EXPECT_EQ(custom.GetAudioFade(true), 1.5);
    EXPECT_EQ(custom.GetAudioFade(false), 1.5);
    EXPECT_EQ(custom.GetMusicFade(true), 1.5);
    custom.EnableAudioFade(false);
    EXPECT_EQ(custom.m_soundFadeOut, 0);
}

TEST_F(SlideTest, MainItemAndEffects)
{
    CSlide slide;
    EXPECT_EQ(slide.GetMainItem(), nullptr);
    // A rendered video matters only for a slide with several items. Here the single picture added
    // next becomes the main item, and the slide is not a video.
    slide.SetRenderedVideo(QStringLiteral("/r/multi.mp4"));
    CAlbumItem* only = slide.AddItem(CImage(QStringLiteral("/p/a.jpg")));
    EXPECT_EQ(slide.GetMainItem(), only);
    EXPECT_FALSE(slide.IsVideo());
    EXPECT_EQ(slide.GetFilePath(), QStringLiteral("/p/a.jpg"));

    CSlide twoItems;
    twoItems.AddItem(CImage(QStringLiteral("/p/a.jpg")));
    // Position 0 inserts in front of the first picture.
    twoItems.AddItem(CImage(QStringLiteral("/p/b.jpg")), 0);
    EXPECT_EQ(twoItems.GetItem(0)->GetPath(), QStringLiteral("/p/b.jpg"));
    // With two items and no rendered video nothing can stand for the slide as a whole, so there is
    // no main item and the file path is empty. Once rendered, the video takes that role.
    EXPECT_EQ(twoItems.GetMainItem(), nullptr);
    EXPECT_TRUE(twoItems.GetFilePath().isEmpty());
    twoItems.SetRenderedVideo(QStringLiteral("/r/multi.mp4"));
    EXPECT_EQ(twoItems.GetMainItem(), twoItems.GetRenderedVideo());
    EXPECT_EQ(twoItems.GetRenderedVideo()->GetSlide(), &twoItems);
    EXPECT_TRUE(twoItems.IsVideo());
    // IsVideo follows the main item, here the rendered video, while HasVideoItem looks at the
    // slide's own items, which are two pictures.
    EXPECT_FALSE(twoItems.HasVideoItem());
    twoItems.SetRenderedVideo(QString());
    EXPECT_EQ(twoItems.GetRenderedVideo(), nullptr);

    slide.GetEffectSettings().push_back(StoredSetting("a", 1));
    // Choosing the current effect again returns false and keeps its settings. A different effect
    // empties them, because they belong to the effect that was left.
    EXPECT_FALSE(slide.SetEffect(slide.GetEffect()));
    EXPECT_EQ(slide.GetEffectSettings().size(), 1u);
    EXPECT_TRUE(slide.SetEffect(QStringLiteral("Other")));
    EXPECT_TRUE(slide.GetEffectSettings().empty());
    slide.GetMultiEffectSettings().push_back(StoredSetting("b", 1));
    slide.SetMultiEffect(QString());
    EXPECT_TRUE(slide.GetMultiEffectSettings().empty());
}

TEST_F(SlideTest, FitDurationToVideo)
{
    FakeContainer container;
    struct Case {
        double media, extra, transition;
        double display, total;
    };
    // The next transition is 3. The display time is media plus extra minus both transitions, and
    // at least 0: 12 - 2 - 3 = 7, while 4 - 2 - 3 = -1 becomes 0 and the total 0 + 2 + 3 = 5
    // exceeds the media. In the last row -1 keeps the slide's own transition of 2, so 10 + 2 - 2 -
    // 3 = 7.
    const Case cases[] = {{12, 0, 2, 7, 12}, {4, 0, 2, 0, 5}, {10, 2, -1, 7, 12}};
    for (const Case& c : cases) {
        CSlide slide;
        slide.SetContainer(&container);
        TimedVideo video(c.media);
        video.SetExtraTime(c.extra);
        slide.AddItem(video);
        ASSERT_TRUE(slide.IsVideo());
        EXPECT_TRUE(slide.FitDurationToVideo(c.transition));
        double display = -1;
        slide.GetDurations(&display, nullptr, nullptr);
        EXPECT_EQ(display, c.display) << c.media;
        EXPECT_EQ(slide.GetTotalDuration(), c.total) << c.media;
    }
    CSlide picture;
    picture.AddItem(CImage(QStringLiteral("/p/a.jpg")));
    picture.SetDisplayDuration(6);
    // A picture has no length to fit, so the call returns false and leaves the display time, yet
    // it still sets the transition.
    EXPECT_FALSE(picture.FitDurationToVideo(1));
    double display = 0, transition = 0;
    picture.GetDurations(&display, &transition, nullptr);
    EXPECT_EQ(display, 6);
    EXPECT_EQ(transition, 1);
}

TEST_F(SlideTest, PlaceholdersTakeTheSmallestFreeNumbers)
{
    CSlide slide;
    slide.AddItem(CImageSamp(1, 0));
    slide.AddItem(CImage(QStringLiteral("/p/a.jpg")));
    slide.AddItem(CImageSamp(3, 0));
    // Numbers 1 and 3 are in use, so the two new placeholders fill the gap with 2 and continue
    // with 4. Both get the value 11.
    slide.AddSamplePlaceholders(2, 11);
    ASSERT_EQ(slide.CountItems(CAlbumItem::kindSample), 4);
    EXPECT_EQ(slide.CountItems(), 5);
    // The cast relies on the order of insertion: the new placeholders are appended and stand at
    // positions 3 and 4.
    const auto* third = static_cast<const CImageSamp*>(slide.GetItem(3));
    const auto* fourth = static_cast<const CImageSamp*>(slide.GetItem(4));
    EXPECT_EQ(third->m_number, 2);
    EXPECT_EQ(fourth->m_number, 4);
    EXPECT_EQ(fourth->m_value, 11);

    // An unknown preset must leave all items without keyframes and must not fail.
    slide.ApplyPanZoomPreset(nullptr, 99);
    for (const auto& item : slide.GetItems())
        EXPECT_EQ(item->GetKeyframeCount(), 0);
    // Naming an item limits the preset to it: the first item gets a start and an end keyframe, its
    // neighbour none.
    slide.ApplyPanZoomPreset(slide.GetItem(0), 0);
    EXPECT_EQ(slide.GetItem(0)->GetKeyframeCount(), 2);
    EXPECT_EQ(slide.GetItem(1)->GetKeyframeCount(), 0);
}

TEST_F(SlideTest, RoundTripOfPictureVideoAndMultiPictureSlides)
{
    const QString folder = m_dir.path();
    ASSERT_TRUE(modeltest::WritePicture(Path("a.png"), 8, 8));
    ASSERT_TRUE(modeltest::WritePicture(Path("bk.png"), 8, 8));
    // An empty file is enough, since loading needs to find the rendered video but does not play it
    // in this test.
    QFile rendered(Path("multi.mp4"));
    ASSERT_TRUE(rendered.open(QIODevice::WriteOnly));
    rendered.close();

    CSlide picture;
    FillSlide(picture, folder);
    // The returned pointer is the slide's own item, so the volume is set on what will be stored
    // and not on the temporary picture.
    picture.AddItem(CImage(Path("a.png")))->m_volume = 0.5;

    CSlide video;
    FillSlide(video, folder);
    video.AddItem(CVideo(Path("clip.mp4")));

    // Mixes a picture, two placeholders and a rendered video, so the stream has to carry different
    // item types and the extra video together.
    CSlide multi;
    FillSlide(multi, folder);
    multi.AddItem(CImage(Path("a.png")));
    multi.AddSamplePlaceholders(2, 0);
    multi.SetRenderedVideo(Path("multi.mp4"));

    for (CSlide* slide : {&picture, &video, &multi}) {
        FakeDocument doc;
        const QByteArray bytes = StoreObject(slide, &doc);
        const auto read = LoadObject<CSlide>(bytes, &CSlide::classCSlide, &doc);
        ASSERT_TRUE(read);
        ExpectSameSlide(*slide, *read);
        // The container belongs to the place where a slide is used, so a loaded slide starts
        // without one.
        EXPECT_EQ(read->GetContainer(), nullptr);
        EXPECT_TRUE(doc.missing.contains(Path("own.wav")));

        // Damaged streams fail with the archive's exception.
        for (qsizetype size = 0; size < bytes.size(); size += 3)
            EXPECT_THROW(LoadObject<CSlide>(bytes.left(size), &CSlide::classCSlide), CArchiveException) << size;
    }
    // Storing must leave the source unchanged, including the link from its rendered video back to
    // it.
    EXPECT_EQ(multi.GetRenderedVideo()->GetSlide(), &multi);

    // The clipboard's extraction takes a slide, or nothing, and refuses any other object.
    CTextCaption caption;
    CMemFile file;
    {
        // The inner block ends the storing archive before the file is rewound and read.
        CArchive ar(file, CArchive::store);
        ar.WriteObject(&picture);
        ar.WriteObject(nullptr);
        ar.WriteObject(&caption);
        ar.Flush();
    }
    file.SeekToBegin();
    CArchive ar(file, CArchive::load);
    std::unique_ptr<CSlide> pasted;
    ar >> pasted;
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->CountItems(), 1);
    // `pasted` still holds the first slide here, and reading the stored null has to release it.
    ar >> pasted;
    EXPECT_FALSE(pasted);
    // The third object is a caption. Accepting it as a slide would give a pointer of the wrong
    // type, so extraction throws.
    EXPECT_THROW(ar >> pasted, CArchiveException);
}

TEST_F(SlideTest, MissingRenderedVideoKeepsThePictures)
{
    CSlide multi;
    multi.AddItem(CImage(Path("a.png")));
    multi.AddItem(CImage(Path("b.png")));
    // Set but never created, so loading has to fall back to the pictures and still remember the
    // path.
    multi.SetRenderedVideo(Path("gone.mp4"));
    FakeDocument doc;
    const auto read = LoadObject<CSlide>(StoreObject(&multi, &doc), &CSlide::classCSlide, &doc);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->CountItems(), 2);
    EXPECT_EQ(read->GetRenderedVideoPath(), Path("gone.mp4"));
    EXPECT_TRUE(doc.missing.contains(Path("gone.mp4")));

    // Saved again, nothing is lost.
    const auto again = LoadObject<CSlide>(StoreObject(read.get()), &CSlide::classCSlide);
    // The path of the missing video must not lead to the pictures being dropped when the slide is
    // stored a second time.
    EXPECT_EQ(again->CountItems(), 2);
}

TEST_F(SlideTest, VersionBranchesAndLongSettingKeys)
{
    CSlide slide;
    slide.m_sound.SetPath(Path("own.wav"), true);
    // An empty setting puts a known tail on the stream: one zero byte for the key's length and
    // four bytes for the value.
    slide.GetEffectSettings().push_back(CEffectSetting());
    const QByteArray stored = StoreObject(&slide);
    // Keys of 300 characters are cut to the record's 255 bytes at a whole character.
    const struct {
        const char* character;
        // The number of whole characters that fit into 255 bytes. Two-byte characters give 127
        // (254 bytes), three-byte ones 85 (255 bytes) and four-byte ones 63 (252 bytes), so no
        // character is cut in half.
        int kept;
    } keys[] = {{"k", 255}, {"\xC3\xA9", 127}, {"\xE2\x82\xAC", 85}, {"\xF0\x9F\x98\x80", 63}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.character);
        QByteArray text;
        for (int i = 0; i < 300; ++i)
            text += key.character;
        // Replace the empty key of the setting (the last string, before its value).
        const qsizetype keyAt = stored.size() - 4 - 1;
        // Guards the offset: if the end of the stored slide ever changes its layout, the test
        // stops here and does not patch some other byte.
        ASSERT_EQ(stored.at(keyAt), '\0');
        // Strings too long for a one-byte length are stored as the byte FF, a 16-bit length and
        // then the text. The longest key here has 300 x 4 = 1200 bytes, which fits.
        QByteArray field("\xFF", 1);
        const auto length = static_cast<quint16>(text.size());
        field += QByteArray(reinterpret_cast<const char*>(&length), 2) + text;
        const auto read = LoadObject<CSlide>(stored.left(keyAt) + field + stored.mid(keyAt + 1), &CSlide::classCSlide);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetEffectSettings().size(), 1u);
        const std::string_view back = read->GetEffectSettings()[0].KeyName();
        // Compares bytes and not characters: the kept count times the size of one character.
        EXPECT_EQ(QByteArray(back.data(), static_cast<qsizetype>(back.size())), text.left(key.kept * qstrlen(key.character)));
        // The sound lies before the changed key and has to be read as before.
        EXPECT_EQ(read->m_sound.GetPath(), Path("own.wav"));
    }

    // Version 15 stored no own sound: cut its body (an empty path and four doubles would
    // do, so store the slide with silence and remove those 33 bytes behind the subtitle).
    CSlide silent;
    // A distinctive text makes the subtitle's bytes easy to find in the whole stream.
    silent.GetSubtitle().SetText(QStringLiteral("marker-text"));
    QByteArray v16 = StoreObject(&silent);
    CMemFile subtitleFile;
    {
        // Storing the subtitle alone gives the exact bytes to search for, so the test needs no
        // fixed offset into the slide.
        CArchive ar(subtitleFile, CArchive::store);
        silent.GetSubtitle().Serialize(ar);
    }
    const QByteArray subtitle = subtitleFile.Data();
    const qsizetype at = v16.indexOf(subtitle);
    ASSERT_GE(at, 0);
    QByteArray v15 = v16;
    // One length byte for the empty path plus four doubles of 8 bytes makes 33. What remains is
    // laid out as a version 15 reader expects it.
    v15.remove(at + subtitle.size(), 33);
    FakeDocument doc15;
    doc15.version = 15;
    const auto old = LoadObject<CSlide>(v15, &CSlide::classCSlide, &doc15);
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->m_sound.IsEmpty());
    EXPECT_EQ(old->GetSubtitle().GetText(), QStringLiteral("marker-text"));
    FakeDocument doc16;
    doc16.version = 16;
    // Read as version 16, the same bytes lack the sound, so the reader takes later fields for it
    // and has to fail with the archive's exception.
    EXPECT_THROW(LoadObject<CSlide>(v15, &CSlide::classCSlide, &doc16), CArchiveException);

    for (double version : {0.0, 19.0}) {
        FakeDocument doc;
        doc.version = version;
        EXPECT_THROW(LoadObject<CSlide>(v16, &CSlide::classCSlide, &doc), CArchiveException);
    }
}

TEST_F(SlideTest, ChangesOfItemsClimbThroughTheSlide)
{
    Listener album;
    CSlide slide;
    // The listener is attached before the items are added. The expected list still has two
    // entries, so adding an item and setting the rendered video send nothing themselves.
    slide.SetListener(&album);
    CAlbumItem* item = slide.AddItem(CImage(QStringLiteral("/p/a.jpg")));
    item->NotifyChanged();
    slide.SetRenderedVideo(QStringLiteral("/r/v.mp4"));
    slide.GetRenderedVideo()->NotifyChanged();
    // Both messages carry the slide as sender, although an item and the rendered video raised
    // them.
    EXPECT_EQ(album.calls, (std::vector<CProjItem*>{&slide, &slide}));

    // A clone starts without a listener, so changes to it do not reach the album of the source.
    // Its items are new objects that report to the clone.
    const auto copy = slide.Clone();
    EXPECT_EQ(copy->GetListener(), nullptr);
    Listener other;
    copy->SetListener(&other);
    copy->GetItem(0)->NotifyChanged();
    EXPECT_EQ(other.calls, std::vector<CProjItem*>{copy.get()});
    EXPECT_EQ(copy->GetItem(0)->GetSlide(), copy.get());
    EXPECT_NE(copy->GetItem(0), item);
}

TEST_F(SlideTest, ContainerNeighboursAndCaptions)
{
    FakeContainer container;
    CSlide a, b, c;
    container.slides = {&a, &b, &c};
    for (CSlide* s : container.slides)
        s->SetContainer(&container);
    EXPECT_EQ(a.GetPrevSlide(), nullptr);
    EXPECT_EQ(a.GetNextSlide(), &b);
    EXPECT_EQ(c.GetPrevSlide(), &b);
    EXPECT_EQ(c.GetNextSlide(), nullptr);
    int count = 0;
    EXPECT_EQ(c.GetIndexInContainer(&count), 2);
    EXPECT_EQ(count, 3);
    CSlide loose;
    // A slide without a container gives index 0, not -1, so the index alone does not prove
    // membership.
    EXPECT_EQ(loose.GetIndexInContainer(&count), 0);
    EXPECT_EQ(loose.GetNextSlide(), nullptr);

    CTextCaption caption;
    for (const char* text : {"0", "1", "2", "3"}) {
        caption.GetStyledText().SetText(QString::fromLatin1(text));
        // A position past the end appends, which gives the order 0, 1, 2, 3.
        a.AddCaption(caption, 99);
    }
    // GetNextCaption moves `pos` forward and returns null after the last caption, which ends the
    // loop.
    auto order = [&a] {
        QString s;
        for (int pos = a.GetFirstCaptionPosition(); const CTextCaption* each = a.GetNextCaption(pos);)
            s += each->GetStyledText().GetText();
        return s;
    };
    // The listed captions go to the front in the order of the list, and the others keep theirs: 2
    // and 0, then 1 and 3.
    const int indices[] = {2, 0};
    a.MoveCaptionsFirst(indices, 2);
    EXPECT_EQ(order(), QStringLiteral("2013"));
    // Index 1 is valid and 7 is not. The whole list has to be checked before anything moves, as
    // the unchanged order below shows.
    const int bad[] = {1, 7};
    EXPECT_THROW(a.MoveCaptionsFirst(bad, 2), std::invalid_argument);
    const int twice[] = {1, 1};
    EXPECT_THROW(a.MoveCaptionsFirst(twice, 2), std::invalid_argument);
    EXPECT_EQ(order(), QStringLiteral("2013"));
    EXPECT_TRUE(a.RemoveCaption(0));
    // Three captions are left after the first removal, so index 3 is now past the end.
    EXPECT_FALSE(a.RemoveCaption(3));
    EXPECT_EQ(order(), QStringLiteral("013"));
}

TEST_F(SlideTest, RandomTransitionFromTheManager)
{
    // The environment of the test run has to name the build folder, as the plugin is copied from
    // there.
    const QString bin = QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR"));
    ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/plugins/quillary_fx.so"), Path("quillary_fx.so")));
    // The result is not checked, so the test also runs where this second plugin is absent.
    QFile::copy(bin + QStringLiteral("/../testplugins/test_effects_gapped.so"), Path("gapped.so"));
    CEffectMgr manager(m_dir.path());
    QStringList names;
    manager.GetTransitionNames(names);
    ASSERT_FALSE(names.isEmpty());

    for (unsigned seed : {1u, 2u, 3u, 1234u}) {
        CSlide slide;
        // The expected name is drawn first, then the same seed is set again so that
        // SetRandomEffect repeats the draw. This ties the method to using its first random number
        // for the name; numbers for the settings may come only after it.
        platform::SeedRand(seed);
        const QString expected = names.at(platform::Rand() % names.size());
        platform::SeedRand(seed);
        slide.SetRandomEffect(&manager);
        EXPECT_EQ(slide.GetEffect(), expected) << seed;
        CEffect* effect = manager.FindEffect(kEffectTransition, expected, false);
        ASSERT_TRUE(effect);
        int count = 0;
        const CEffectSetting* records = effect->GetSettings(&count);
        // With random settings on, the slide gets one record for each setting of the effect, in
        // the same order and with a value the setting accepts.
        ASSERT_EQ(slide.GetEffectSettings().size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(slide.GetEffectSettings()[i].KeyName(), records[i].KeyName());
            EXPECT_TRUE(records[i].AcceptsValue(slide.GetEffectSettings()[i].m_value));
        }
    }

    WriteSettingInt(QStringLiteral("RndEffConf"), 0);
    CSlide plain;
    // This record is lost when the effect changes to "x" on the next line, so it is added again.
    // The second one is what the random draw has to clear, since random settings are switched off.
    plain.GetEffectSettings().push_back(StoredSetting("kept", 1));
    plain.SetEffect(QStringLiteral("x"));
    plain.GetEffectSettings().push_back(StoredSetting("kept", 1));
    plain.SetRandomEffect(&manager);
    EXPECT_TRUE(names.contains(plain.GetEffect()));
    EXPECT_TRUE(plain.GetEffectSettings().empty());
}

TEST_F(SlideTest, RandomTransitionSaysWhetherWhatPlaysChanged)
{
    const QString bin = QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR"));
    ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/plugins/quillary_fx.so"), Path("quillary_fx.so")));
    CEffectMgr manager(m_dir.path());
    QStringList names;
    manager.GetTransitionNames(names);
    // With a single transition the drawn name is known in advance, so the seeds can vary nothing
    // but the settings.
    ASSERT_EQ(names.size(), 1); // the cross fade, with one setting of two options, default 0
    const QString fade = names.at(0);
    const struct {
        const char* name;
        QString effect;
        int storedValue; // -1: the slide keeps no settings
        int randomSettings;
    } cases[] = {
        {"the same transition, settings kept", fade, -1, 0},
        {"the same transition and its own settings kept", fade, 1, 0},
        {"another transition", QStringLiteral("Gone Transition"), -1, 0},
        {"another transition, random settings", QStringLiteral("Gone Transition"), -1, 1},
        {"the same transition at its defaults, random settings", fade, -1, 1},
        {"the same transition with its own value, random settings", fade, 1, 1},
    };
    for (const auto& c : cases) {
        for (unsigned seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            WriteSettingInt(QStringLiteral("RndEffConf"), c.randomSettings);
            CSlide slide;
            slide.SetEffect(c.effect);
            if (c.storedValue >= 0) {
                // Built with its options and not as a bare stored record, so that the value 1 is a
                // valid choice.
                CEffectSetting kept;
                kept.SetNames("Fading", "fade_curve");
                kept.SetOptions({"Even", "Smooth"}, 0);
                kept.SetValue(c.storedValue);
                slide.GetEffectSettings().push_back(kept);
            }
            // A slide without settings plays the effect's default, so an empty list counts as
            // value 0 both before and after the draw.
            const int before = c.storedValue >= 0 ? c.storedValue : 0;
            platform::SeedRand(seed);
            const bool changed = slide.SetRandomEffect(&manager);
            EXPECT_EQ(slide.GetEffect(), fade);
            const int after = slide.GetEffectSettings().empty() ? 0 : slide.GetEffectSettings()[0].m_value;
            // What matters is the visible result, not whether a list was filled. Starting from no
            // settings, a draw of 0 is no change and a draw of 1 is one; starting from 1 it is the
            // other way round.
            EXPECT_EQ(changed, c.effect != fade || after != before) << "value " << before << " -> " << after;
        }
    }

    // Without transitions nothing is drawn and nothing changes.
    QTemporaryDir empty;
    // The manager of an empty folder finds no plugins, so there is no name to draw and the slide
    // must stay as it is.
    CEffectMgr none(empty.path());
    CSlide slide;
    slide.SetEffect(fade);
    EXPECT_FALSE(slide.SetRandomEffect(&none));
    EXPECT_EQ(slide.GetEffect(), fade);
}

TEST_F(SlideTest, InfoTextAndFileSizes)
{
    ASSERT_TRUE(modeltest::WritePicture(Path("photo.png"), 40, 30));
    FakeContainer container;
    CSlide first, slide;
    // The slide stands second of two, which gives "2/2" in the text below.
    container.slides = {&first, &slide};
    slide.SetContainer(&container);
    slide.AddItem(CImage(Path("photo.png")));
    CStyledString text;
    // A doubled percent sign stands for a single one, and a slide without a description leaves its
    // place empty.
    text.SetText(QStringLiteral("%file% %dims% %num%/%count% 100%% %desc%."));
    slide.GetInfoText(text);
    EXPECT_EQ(text.GetText(), QStringLiteral("photo.png 40 x 30 2/2 100% ."));

    CSlide empty;
    // Without items or a container the placeholders are removed, not left in the text.
    text.SetText(QStringLiteral("[%file%][%num%][%size%]"));
    empty.GetInfoText(text);
    EXPECT_EQ(text.GetText(), QStringLiteral("[][][]"));

    // Sizes are rounded up, so 1025 bytes are 2 KB. The unit is chosen before rounding: 1048575
    // bytes are still below 1 MB and give "1024 KB", while one byte above 5 GB gives "6 GB".
    const struct {
        std::int64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 KB"},           {1025, "2 KB"},          {1048575, "1024 KB"},
                 {1048576, "1 MB"},     {1048577, "2 MB"},       {1073741824LL, "1 GB"},
                 {5368709121LL, "6 GB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(FormatFileSize(s.bytes), QString::fromLatin1(s.text)) << s.bytes;
}

TEST_F(SlideTest, PathsIncludeTheMultiPictureLibrary)
{
    CSlide slide;
    slide.AddItem(CImage(QStringLiteral("/p/a.jpg")));
    slide.m_bkPicture = QStringLiteral("/p/bk.jpg");
    // The effect name is a library path and the name inside it, joined by a colon.
    slide.SetMultiEffect(QStringLiteral("/lib/fx.so:Picture Grid"));
    EXPECT_EQ(slide.GetEffectLibraryPath(), QStringLiteral("/lib/fx.so"));
    CPathMap paths;
    slide.CollectPaths(paths);
    // The map returns its keys sorted, while the list below keeps the slide's own order: items,
    // background, library.
    EXPECT_EQ(paths.keys(), (QStringList{QStringLiteral("/lib/fx.so"), QStringLiteral("/p/a.jpg"),
                                         QStringLiteral("/p/bk.jpg")}));
    QStringList list;
    slide.ListPaths(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/bk.jpg"), QStringLiteral("/lib/fx.so")}));

    slide.ReplacePaths({{QStringLiteral("/lib/fx.so"), QStringLiteral("/new/fx.so")},
                        {QStringLiteral("/p/bk.jpg"), QStringLiteral("/q/bk.jpg")}});
    // Only the part before the colon is replaced; the name of the effect inside the library stays.
    EXPECT_EQ(slide.GetMultiEffect(), QStringLiteral("/new/fx.so:Picture Grid"));
    EXPECT_EQ(slide.m_bkPicture, QStringLiteral("/q/bk.jpg"));

    // Package streams store the library as a package entry; reading elsewhere moves it.
    FakeDocument writer;
    writer.packaged = true;
    const QByteArray bytes = StoreObject(&slide, &writer);
    // A packaged stream keeps the file name but replaces its folder with the package's, and the
    // effect name still follows the colon.
    EXPECT_TRUE(bytes.contains("Z:\\Files\\fx.so:Picture Grid"));
    FakeDocument reader;
    const auto read = LoadObject<CSlide>(bytes, &CSlide::classCSlide, &reader);
    EXPECT_EQ(read->GetMultiEffect(), QStringLiteral("Z:\\Files\\fx.so:Picture Grid"));
    // The drive letter adds a colon of its own, so the library path has to end at the later one.
    // The reader finds no such file and reports it.
    EXPECT_TRUE(reader.missing.contains(QStringLiteral("Z:\\Files\\fx.so")));
}

} // namespace
