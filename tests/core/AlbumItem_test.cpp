/*
 * Exercises album items on their own: how keyframes are ordered and thinned, how trims are
 * checked, what a copy takes along, and what comes back from an archive. FillItem moves the shared
 * fields off their defaults and ExpectSameItem, ending in ExpectSameKeyframes, compares two items;
 * copy and round-trip tests rest on that pair, so a newly stored field belongs in both.
 * StoreObject and LoadObject carry an item to bytes and back, with a FakeDocument where a test
 * needs to choose the version or see which paths were missing. The random seed and the settings
 * live outside the items, so tests that depend on them set them first.
 */
#include "core/AlbumItem.h"

#include "ModelTestSupport.h"
#include "media/VideoBackends.h"
#include "platform/Random.h"
#include "util/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using modeltest::FakeDocument;
using modeltest::LoadObject;
using modeltest::StoreObject;

namespace {

// An item whose media lasts a fixed time.
class TimedItem : public CAlbumItem {
public:
    explicit TimedItem(double duration) : m_duration(duration) {}
    // Gives the trim tests an exact media length without opening a file; a duration of 0 plays the
    // part of a still picture.
    double GetMediaDuration() const override { return m_duration; }

private:
    double m_duration;
};

// Returns the times in the order the item keeps them, so one comparison checks both the number of
// keyframes and their sorting.
std::vector<double> Times(const CAlbumItem& item)
{
    std::vector<double> times;
    for (const auto& key : item.GetKeyframes())
        times.push_back(key->time);
    return times;
}

// Compares with exact equality, since neither copying nor storing a double may change it. A time
// that is not a number would fail here even against its own copy.
void ExpectSameKeyframes(const CAlbumItem& a, const CAlbumItem& b)
{
    // A differing count has to stop the helper, or the loop would index past the shorter list.
    // ASSERT returns from this function only; the calling test runs on.
    ASSERT_EQ(a.GetKeyframeCount(), b.GetKeyframeCount());
    for (int i = 0; i < a.GetKeyframeCount(); ++i) {
        const CPZKeyframe& x = *a.GetKeyframe(i);
        const CPZKeyframe& y = *b.GetKeyframe(i);
        EXPECT_EQ(x.time, y.time);
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.y, y.y);
        EXPECT_EQ(x.zoom, y.zoom);
        EXPECT_EQ(x.opacity, y.opacity);
        EXPECT_EQ(x.rotation, y.rotation);
        EXPECT_EQ(x.curve, y.curve);
        EXPECT_EQ(x.reserved, y.reserved);
        // Equal values must sit in separate objects. If two items shared a keyframe, editing one
        // would move the other.
        EXPECT_NE(&x, &y);
    }
}

// Covers only what CAlbumItem itself holds, so items of different classes can be compared. Fields
// added by CImage, CImageSamp or CVideo need checks of their own in the test.
void ExpectSameItem(const CAlbumItem& a, const CAlbumItem& b)
{
    EXPECT_EQ(a.GetPath(), b.GetPath());
    EXPECT_EQ(a.m_audio.GetPath(), b.m_audio.GetPath());
    double as = 0, al = 0, bs = 0, bl = 0;
    a.m_audio.GetTrim(&as, &al);
    b.m_audio.GetTrim(&bs, &bl);
    EXPECT_EQ(as, bs);
    EXPECT_EQ(al, bl);
    EXPECT_EQ(a.m_audio.GetFade(true), b.m_audio.GetFade(true));
    EXPECT_EQ(a.m_audio.GetFade(false), b.m_audio.GetFade(false));
    EXPECT_EQ(a.m_reservedA, b.m_reservedA);
    EXPECT_EQ(a.m_reservedB, b.m_reservedB);
    EXPECT_EQ(a.m_start, b.m_start);
    EXPECT_EQ(a.m_length, b.m_length);
    EXPECT_EQ(a.m_extraTime, b.m_extraTime);
    EXPECT_EQ(a.m_volume, b.m_volume);
    EXPECT_EQ(a.m_fadeIn, b.m_fadeIn);
    EXPECT_EQ(a.m_fadeOut, b.m_fadeOut);
    EXPECT_EQ(a.m_fitMode, b.m_fitMode);
    EXPECT_EQ(a.m_rotation, b.m_rotation);
    EXPECT_EQ(a.m_flipH, b.m_flipH);
    EXPECT_EQ(a.m_flipV, b.m_flipV);
    EXPECT_EQ(a.m_bAutoLevels, b.m_bAutoLevels);
    EXPECT_EQ(a.m_brightness, b.m_brightness);
    EXPECT_EQ(a.m_contrast, b.m_contrast);
    EXPECT_EQ(a.m_cropLeft, b.m_cropLeft);
    EXPECT_EQ(a.m_cropTop, b.m_cropTop);
    EXPECT_EQ(a.m_cropRight, b.m_cropRight);
    EXPECT_EQ(a.m_cropBottom, b.m_cropBottom);
    ExpectSameKeyframes(a, b);
}

// Every stored field away from its default.
void FillItem(CAlbumItem& item, const QString& path, const QString& soundPath)
{
    item.SetPath(path);
    item.m_audio.SetPath(soundPath, true);
    // Paired values differ on purpose, here 1.5 and 2.5 and below 0.5 and 0.75 for the two fades,
    // so that a swapped pair shows up as a failure.
    item.m_audio.SetTrim(1.5, 2.5);
    item.m_audio.SetFade(true, 0.5);
    item.m_audio.SetFade(false, 0.75);
    item.m_reservedA = 3.0;
    item.m_reservedB = 4.0;
    // Written straight to the fields because SetTrim checks against the media's length: on media
    // of length 0 it refuses even start 0 with length 1, so 1 and 2 would not get in for a
    // picture.
    item.m_start = 1.0;
    item.m_length = 2.0;
    item.m_extraTime = 0.25;
    item.m_volume = 0.8;
    item.m_fadeIn = 0.1;
    item.m_fadeOut = 0.2;
    item.m_fitMode = 1;
    item.m_rotation = 3;
    item.m_flipH = 1;
    item.m_flipV = 1;
    item.m_bAutoLevels = 1;
    item.m_brightness = -0.25;
    item.m_contrast = 0.5;
    item.SetCrop(0.1, 0.2, 0.9, 0.8);
    // True leaves the list empty instead of putting the two default keyframes back, so the three
    // added below are the whole list.
    item.ResetKeyframes(true);
    // The arguments after zoom are rotation, opacity, curve and reserved, while the stream holds
    // opacity before rotation. RoundTripKeepsEveryStoredField looks for the values of the third
    // keyframe in the stored bytes, so changing that one means changing the test too.
    item.AddKeyframe(0.0, 0.1, -0.1, 1.2, 0.05, 0.9, 1, 7);
    item.AddKeyframe(0.6, -0.2, 0.3, 1.5, -0.1, 1.0, 3, 0);
    item.AddKeyframe(1.0, 0.0, 0.0, 1.0, 0.0, 0.5, 2, -4);
}

TEST(AlbumItemTest, NewItemsHaveTwoCentredDefaultKeyframes)
{
    const CImage image(QStringLiteral("/x.jpg"));
    ASSERT_EQ(image.GetKeyframeCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const CPZKeyframe& key = *image.GetKeyframe(i);
        // The index doubles as the expected time: the two keyframes stand at 0 and 1.
        EXPECT_EQ(key.time, i);
        EXPECT_EQ(key.x, 0.0);
        EXPECT_EQ(key.y, 0.0);
        EXPECT_EQ(key.zoom, 1.0);
        EXPECT_EQ(key.opacity, 1.0);
        EXPECT_EQ(key.rotation, 0.0);
        EXPECT_EQ(key.curve, 0);
    }
    // An index outside the list, on either side, gives null.
    EXPECT_EQ(image.GetKeyframe(2), nullptr);
    EXPECT_EQ(image.GetKeyframe(-1), nullptr);
    EXPECT_EQ(image.m_cropRight, 1.0);
    EXPECT_EQ(image.m_legacyDisplay, -1.0);
    EXPECT_EQ(image.m_legacyMusicLevel, 100);

    // Kinds are compared with plain numbers instead of the named constants, so renumbering the
    // constants fails here.
    EXPECT_EQ(CAlbumItem().GetKind(), 0);
    EXPECT_EQ(image.GetKind(), 1);
    const CImageSamp sample(3, 9);
    EXPECT_EQ(sample.GetKind(), 2);
    EXPECT_TRUE(sample.GetPath().isEmpty());
    EXPECT_EQ(sample.m_number, 3);
    EXPECT_EQ(CVideo().GetKind(), 3);
}

TEST(AlbumItemTest, KeyframesStaySortedAndEqualTimesGoAfter)
{
    // The item starts with keyframes at 0 and 1, so three more make five. The added 1.0 goes
    // behind the default one at 1 and ends up at index 4.
    CAlbumItem item;
    CPZKeyframe* middle = item.AddKeyframe(0.5, 0.1, 0, 1, 0, 1);
    CPZKeyframe* same = item.AddKeyframe(0.5, 0.2, 0, 1, 0, 1);
    CPZKeyframe* last = item.AddKeyframe(1.0, 0.3, 0, 1, 0, 1);
    EXPECT_EQ(Times(item), (std::vector<double>{0, 0.5, 0.5, 1, 1}));
    EXPECT_EQ(item.IndexOfKeyframe(middle), 1);
    EXPECT_EQ(item.IndexOfKeyframe(same), 2);
    EXPECT_EQ(item.IndexOfKeyframe(last), 4);

    // Setting the time directly does not move the keyframe; ResortKeyframe has to follow. Going
    // from 0.5 to 0.9 takes it past the other 0.5, from index 1 to index 2.
    middle->time = 0.9;
    item.ResortKeyframe(middle);
    EXPECT_EQ(item.IndexOfKeyframe(middle), 2);

    CPZKeyframe outside;
    EXPECT_EQ(item.IndexOfKeyframe(&outside), -1);

    CAlbumItem other;
    other.SetKeyframes(item.GetKeyframes());
    ExpectSameKeyframes(item, other);

    // Removes index 3 and everything behind it. The list was 0, 0.5, 0.9, 1, 1, so both keyframes
    // at 1 go.
    item.RemoveKeyframesFrom(3);
    EXPECT_EQ(Times(item), (std::vector<double>{0, 0.5, 0.9}));
    item.ResetKeyframes(true);
    EXPECT_EQ(item.GetKeyframeCount(), 0);
}

// Keyframes read from a file or copied, in whatever order they come, stand where adding them
// one by one puts them: equal times in their order, a time that is not a number after
// everything before it.
TEST(AlbumItemTest, KeyframesReadOrCopiedStandAsAddedOneByOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> cases[] = {
        {0, 0.25, 0.5, 0.75, 1},
        {1, 0.75, 0.5, 0.25, 0},
        {0.5, 0.5, 0, 0.5, 1, 0},
        {0.5, nan, 0.2, nan, 0.7, 0.1},
        {nan, -inf, inf, 0.3, nan, -inf, 0.3},
        {},
    };
    // Keyframes are told apart by x, which holds their number in the order given. Times could not
    // do this, as some are equal and a time that is not a number never compares equal.
    const auto order = [](const CAlbumItem& item) {
        std::vector<double> ids;
        for (const auto& key : item.GetKeyframes())
            ids.push_back(key->x);
        return ids;
    };
    for (const std::vector<double>& times : cases) {
        SCOPED_TRACE(::testing::PrintToString(times));
        CAlbumItem added;
        added.ResetKeyframes(true);
        // The keyframes in the order given: all at one time, then moved where they stand.
        CAlbumItem given;
        given.ResetKeyframes(true);
        for (std::size_t i = 0; i < times.size(); ++i) {
            added.AddKeyframe(times[i], double(i), 0, 1, 0, 1);
            given.AddKeyframe(0, double(i), 0, 1, 0, 1);
        }
        // Times are changed only after adding, because AddKeyframe would have sorted them.
        // GetKeyframe(i) still finds keyframe i, since equal times stay in the order they were
        // added. The list is now out of order, which is what the reader and SetKeyframes are
        // given.
        for (std::size_t i = 0; i < times.size(); ++i)
            given.GetKeyframe(int(i))->time = times[i];
        const auto read = LoadObject<CAlbumItem>(StoreObject(&given), &CAlbumItem::classCAlbumItem);
        ASSERT_TRUE(read);
        // The expected order is not spelled out; the list built one by one defines it, also for
        // the rows with infinities and times that are not numbers.
        EXPECT_EQ(order(*read), order(added));
        CAlbumItem copied;
        copied.SetKeyframes(given.GetKeyframes());
        EXPECT_EQ(order(copied), order(added));
    }
}

// A slide of 100,000 keyframes, stored from the last to the first, reads back whole in time
// order; and dropping those too close keeps the last.
TEST(AlbumItemTest, AHundredThousandKeyframesReadBackInOrder)
{
    const int count = 100000;
    CAlbumItem given;
    given.ResetKeyframes(true);
    CKeyframeList list;
    for (int i = 0; i < count; ++i)
        list.push_back(std::make_unique<CPZKeyframe>(0.0, double(i), 0, 1, 0, 1));
    // With every time still 0 the list keeps its order, so x equals the index when the times are
    // changed below.
    given.SetKeyframes(list);
    // Keyframe i gets the time (99999 - i) / 99999, from 1 down to 0. This is the exact reverse of
    // sorted order: a reader that put each keyframe in at the front by shifting the others would
    // make about five billion moves.
    for (int i = 0; i < count; ++i)
        given.GetKeyframe(i)->time = double(count - 1 - i) / (count - 1);
    auto read = LoadObject<CAlbumItem>(StoreObject(&given), &CAlbumItem::classCAlbumItem);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetKeyframeCount(), count);
    // A sample of every 997th keyframe is enough. After sorting, index i holds the keyframe made
    // as number 99999 - i.
    for (int i = 0; i < count; i += 997)
        ASSERT_EQ(read->GetKeyframe(i)->x, double(count - 1 - i)) << i;
    // Neighbours are about 0.00001 apart, so a gap of 0.01 keeps roughly one in a thousand, about
    // 100 in all. Rounding can shift the count by one, hence the tolerance below.
    EXPECT_TRUE(read->RemoveCloseKeyframes(0.01));
    EXPECT_NEAR(read->GetKeyframeCount(), 100, 1);
    EXPECT_EQ(read->GetKeyframes().back()->time, 1.0);
}

TEST(AlbumItemTest, RemoveCloseKeyframes)
{
    struct Case {
        std::vector<double> times;
        double gap;
        std::vector<double> expected;
        bool removed;
    };
    // The first and last keyframes stay whatever the gap. In the first row 0.005 is too near 0,
    // and 0.995 gives way to the 1 after it; four equal times shrink to two. The flag tells
    // whether anything was removed.
    const Case cases[] = {
        {{0, 0.005, 0.5, 0.995, 1}, 0.01, {0, 0.5, 1}, true},
        {{0, 0.999, 1}, 0.01, {0, 1}, true},
        {{0, 0.999}, 0.01, {0, 0.999}, false},
        {{0, 0.5, 1}, 0.01, {0, 0.5, 1}, false},
        {{0.2, 0.2, 0.2, 0.2}, 0.01, {0.2, 0.2}, true},
    };
    for (const Case& c : cases) {
        CAlbumItem item;
        item.ResetKeyframes(true);
        for (double t : c.times)
            item.AddKeyframe(t, 0, 0, 1, 0, 1);
        EXPECT_EQ(item.RemoveCloseKeyframes(c.gap), c.removed);
        EXPECT_EQ(Times(item), c.expected);
    }
}

TEST(AlbumItemTest, TrimStaysInsideTheMedia)
{
    struct Case {
        double media, start, length;
        bool ok;
        double storedStart, storedLength;
    };
    // A stored length of 0 means up to the end of the media, so start 0 with length 10 on media of
    // 10 is kept as 0. A refused trim leaves the new item's 0 and 0 in place.
    const Case cases[] = {
        {10, 0, 10, true, 0, 0},   // reaches the end: length 0
        {10, 1, 10, false, 0, 0},  // beyond the end
        {10, 2, 5, true, 2, 5},
        {10, 11, 0, false, 0, 0},
        {10, -1, 2, false, 0, 0},
        {0, 0, 0, true, 0, 0},     // a picture
        {0, 0, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        TimedItem item(c.media);
        EXPECT_EQ(item.SetTrim(c.start, c.length), c.ok) << c.start << " " << c.length;
        // Starting from -1 shows whether GetTrim really wrote both values, as 0 is a valid answer.
        double start = -1, length = -1;
        item.GetTrim(&start, &length);
        EXPECT_EQ(start, c.storedStart);
        EXPECT_EQ(length, c.storedLength);
    }

    TimedItem video(10);
    // From 2 to the end at 10 the item plays for 8; with the extra time of 3 that makes 11, which
    // GetPlayLength gives when asked with true.
    ASSERT_TRUE(video.SetTrim(2, 8));
    video.SetExtraTime(3);
    video.SetExtraTime(-1); // ignored
    EXPECT_EQ(video.GetPlayLength(true), 11);
    EXPECT_EQ(video.GetPlayLength(false), 8);
    // A new trim leaves the extra time alone: 4 + 3 = 7.
    ASSERT_TRUE(video.SetTrim(2, 4));
    EXPECT_EQ(video.GetPlayLength(true), 7);
}

TEST(AlbumItemTest, CopiesFollowTheKind)
{
    QTemporaryDir dir;
    CImage image;
    FillItem(image, dir.filePath(QStringLiteral("a.jpg")), QString());
    image.m_bConverted = 0;
    image.m_legacyBkColor = 0x123456;
    image.m_legacyRect1 = QRect(1, 2, 3, 4);
    image.AddLegacyCaption(QStringLiteral("{\\rtf1 x}"), 5, 6);
    image.m_bLegacySlide = 1;
    image.m_legacyEffect = QStringLiteral("Old");
    // The pointer is only a marker to see whether Clone passes it on. It does not point at a
    // CSlide, so nothing in this test may follow it.
    image.SetSlide(reinterpret_cast<CSlide*>(&image));

    const std::unique_ptr<CAlbumItem> clone = image.Clone();
    ASSERT_EQ(clone->GetKind(), CAlbumItem::kindImage);
    ExpectSameItem(image, *clone);
    EXPECT_EQ(clone->GetSlide(), image.GetSlide());
    EXPECT_EQ(clone->GetListener(), nullptr);
    // The cast is valid because the kind was asserted above; Clone returns the base type.
    const auto& copy = static_cast<const CImage&>(*clone);
    EXPECT_EQ(copy.m_bConverted, 0);
    EXPECT_EQ(copy.GetLegacyBkColor(), 0x123456u);
    EXPECT_EQ(copy.m_legacyRect1, QRect(1, 2, 3, 4));
    ASSERT_EQ(copy.GetLegacyCaptions().size(), 1u);
    EXPECT_EQ(copy.GetLegacyCaptions()[0].x, 5);
    // The settings of an old slide stay behind, the flag going back to 0 and the effect to empty,
    // while the background colour, rectangle and captions are copied.
    EXPECT_EQ(copy.m_bLegacySlide, 0);
    EXPECT_TRUE(copy.m_legacyEffect.isEmpty());

    // Another kind takes the item part only.
    CImageSamp sample(4, 8);
    sample.CopyFrom(image);
    ExpectSameItem(image, sample);
    // The image has 0 here and the sample keeps its 1, just as it keeps its number 4: fields
    // outside the shared item part are left as they were.
    EXPECT_EQ(sample.m_bConverted, 1);
    EXPECT_EQ(sample.m_number, 4);
    const std::unique_ptr<CAlbumItem> sampleCopy = sample.Clone();
    EXPECT_EQ(static_cast<const CImageSamp&>(*sampleCopy).m_number, 4);
    EXPECT_EQ(static_cast<const CImageSamp&>(*sampleCopy).m_value, 8);

    CVideo video;
    video.m_bNoAudio = 1;
    EXPECT_EQ(static_cast<const CVideo&>(*video.Clone()).m_bNoAudio, 1);
}

TEST(AlbumItemTest, RandomPanZoomKinds)
{
    QTemporaryDir dir;
    const QString landscape = dir.filePath(QStringLiteral("wide.png"));
    const QString portrait = dir.filePath(QStringLiteral("tall.png"));
    ASSERT_TRUE(modeltest::WritePicture(landscape, 64, 32));
    ASSERT_TRUE(modeltest::WritePicture(portrait, 32, 64));
    // With the zoom at 1.4 a picture may shift by at most 1.4 / 7 = 0.2 either way; the tiny
    // addition takes up rounding.
    const double limit = 1.4 / 7 + 1e-12;

    // The checks are limits and symmetries that must hold whatever is drawn, so no exact result is
    // tied to a seed.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        platform::SeedRand(seed);
        CImage wide(landscape);
        // The four flags allow a pan, a zoom in, a zoom out and a turn, in that order. With a
        // single flag set, the kind of movement is certain and only its amount or direction is
        // random.
        wide.MakeRandomPanZoom(true, false, false, false);
        ASSERT_EQ(wide.GetKeyframeCount(), 2);
        const CPZKeyframe& a = *wide.GetKeyframe(0);
        const CPZKeyframe& b = *wide.GetKeyframe(1);
        // A picture of 64 by 32 is wide, so it moves sideways only, and it ends at the mirror
        // image of where it began.
        EXPECT_EQ(a.y, 0.0);
        EXPECT_LE(std::abs(a.x), limit);
        EXPECT_EQ(b.x, -a.x);
        EXPECT_EQ(a.zoom, 1.4);
        EXPECT_EQ(b.zoom, 1.4);
        EXPECT_EQ(b.time, 1.0);

        CImage tall(portrait);
        // A picture of 32 by 64 moves along y instead, with x fixed at 0.
        tall.MakeRandomPanZoom(true, false, false, false);
        EXPECT_EQ(tall.GetKeyframe(0)->x, 0.0);
        EXPECT_LE(std::abs(tall.GetKeyframe(0)->y), limit);

        CImage in(landscape);
        in.MakeRandomPanZoom(false, true, false, false);
        EXPECT_EQ(in.GetKeyframe(0)->zoom, 1.0);
        EXPECT_EQ(in.GetKeyframe(1)->zoom, 1.4);
        // Each shift is either nothing or the full 0.2, to either side; values in between are not
        // allowed.
        for (double v : {in.GetKeyframe(1)->x, in.GetKeyframe(1)->y})
            EXPECT_TRUE(v == 0.0 || std::abs(std::abs(v) - 0.2) < 1e-12) << v;

        CImage out(landscape);
        out.MakeRandomPanZoom(false, false, true, false);
        EXPECT_EQ(out.GetKeyframe(0)->zoom, 1.4);
        EXPECT_EQ(out.GetKeyframe(1)->zoom, 1.0);

        CImage turn(landscape);
        turn.MakeRandomPanZoom(false, false, false, true);
        EXPECT_LE(std::abs(turn.GetKeyframe(0)->rotation), 1.0 / 18 + 1e-12);
        EXPECT_EQ(turn.GetKeyframe(1)->rotation, -turn.GetKeyframe(0)->rotation);
    }

    // The same seed gives the same movement.
    platform::SeedRand(77);
    CImage first(landscape);
    first.MakeRandomPanZoom(true, true, true, true);
    // Seeding again directly before the second call matters, since each call takes numbers from
    // the running sequence. With all four kinds allowed, the choice of kind has to repeat as well.
    platform::SeedRand(77);
    CImage second(landscape);
    second.MakeRandomPanZoom(true, true, true, true);
    ExpectSameKeyframes(first, second);

    // A picture that cannot be opened gets a still 1.4 zoom; no kind leaves no keyframes.
    CImage missing(dir.filePath(QStringLiteral("gone.png")));
    missing.MakeRandomPanZoom(true, false, false, false);
    ASSERT_EQ(missing.GetKeyframeCount(), 2);
    EXPECT_EQ(missing.GetKeyframe(0)->x, 0.0);
    EXPECT_EQ(missing.GetKeyframe(1)->y, 0.0);
    EXPECT_EQ(missing.GetKeyframe(1)->zoom, 1.4);
    missing.MakeRandomPanZoom(false, false, false, false);
    EXPECT_EQ(missing.GetKeyframeCount(), 0);
}

TEST(AlbumItemTest, WideFrameSettingMakesA16By10PictureTall)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(modeltest::WritePicture(path, 80, 50)); // wider than 4:3, narrower than 16:9
    // The picture's ratio is 80 / 50 = 1.6. In the wide frame of 16:9, about 1.78, that counts as
    // tall, so the pan runs along y and x stays 0; against 4:3, about 1.33, it would count as
    // wide.
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("AspRatio"), 1));
    platform::SeedRand(5);
    CImage item(path);
    item.MakeRandomPanZoom(true, false, false, false);
    // The setting outlasts the item, so it goes back to 0 before the tests that run later.
    WriteSettingInt(QStringLiteral("AspRatio"), 0);
    EXPECT_EQ(item.GetKeyframe(0)->x, 0.0);
}

TEST(AlbumItemTest, RoundTripKeepsEveryStoredField)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("a.png"));
    // The picture really exists, so that the sound is the one path the document reports as
    // missing.
    ASSERT_TRUE(modeltest::WritePicture(picture, 16, 16));
    const QString sound = dir.filePath(QStringLiteral("missing.wav"));

    CImage image;
    FillItem(image, picture, sound);
    FakeDocument doc;
    const QByteArray bytes = StoreObject(&image, &doc);

    // The last keyframe's 56 bytes: time, x, y, zoom, opacity, rotation, curve, reserved.
    struct Stored {
        double values[6];
        std::int32_t curve, reserved;
    } last{};
    // Six doubles and two 32-bit integers make 48 + 8 bytes, without padding. The copy below
    // relies on that.
    static_assert(sizeof(Stored) == 56);
    // The stream ends with the last keyframe. Its bytes are copied out instead of read in place
    // because they need not be aligned for a double.
    std::memcpy(&last, bytes.constData() + bytes.size() - 56, 56);
    EXPECT_EQ(last.values[0], 1.0);
    EXPECT_EQ(last.values[4], 0.5);
    EXPECT_EQ(last.curve, 2);
    EXPECT_EQ(last.reserved, -4);

    const auto read = LoadObject<CAlbumItem>(bytes, &CAlbumItem::classCAlbumItem, &doc);
    ASSERT_TRUE(read);
    ExpectSameItem(image, *read);
    EXPECT_EQ(read->GetSlide(), nullptr);
    EXPECT_EQ(doc.missing, QStringList{sound});
}

TEST(AlbumItemTest, RoundTripOfEachClass)
{
    CImageSamp sample(5, 42);
    CVideo video(QStringLiteral("/nowhere/clip.mp4"));
    video.m_bNoAudio = 1;
    CAlbumItem plain(QStringLiteral("/nowhere/item.jpg"));
    const std::pair<CAlbumItem*, const char*> cases[] = {
        {&sample, "CImageSamp"}, {&video, "CVideo"}, {&plain, "CAlbumItem"}};
    for (const auto& [item, name] : cases) {
        const auto read = LoadObject<CAlbumItem>(StoreObject(item), &CAlbumItem::classCAlbumItem);
        ASSERT_TRUE(read);
        // Loading asks for CAlbumItem, yet the object must come back as the class that was stored.
        EXPECT_STREQ(read->GetRuntimeClass()->m_name, name);
        ExpectSameItem(*item, *read);
    }
    const auto readSample = LoadObject<CImageSamp>(StoreObject(&sample), &CAlbumItem::classCAlbumItem);
    // The 5 and 42 do not come back: number, value and the video's m_bNoAudio are not carried by
    // the archive, so the objects read have 1, -1 and 0.
    EXPECT_EQ(readSample->m_number, 1);
    EXPECT_EQ(readSample->m_value, -1);
    const auto readVideo = LoadObject<CVideo>(StoreObject(&video), &CAlbumItem::classCAlbumItem);
    EXPECT_EQ(readVideo->m_bNoAudio, 0);
}

TEST(AlbumItemTest, BadVersionsAndDamagedStreamsThrow)
{
    CImage image(QStringLiteral("/nowhere/a.jpg"));
    // Makes three keyframes with the two defaults; the offset of the count further down depends on
    // this number.
    image.AddKeyframe(0.5, 0, 0, 1, 0, 1);
    const QByteArray bytes = StoreObject(&image);

    // The bytes are good and only the document's version is out of range, so the cause must be
    // badSchema and not the end of the file.
    for (double version : {0.0, 19.0}) {
        FakeDocument doc;
        doc.version = version;
        try {
            LoadObject<CAlbumItem>(bytes, &CAlbumItem::classCAlbumItem, &doc);
            ADD_FAILURE() << version;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badSchema) << version;
        }
    }

    // Tries each possible cut, from an empty stream to one byte short. None may end in a half-read
    // item.
    for (qsizetype size = 0; size < bytes.size(); ++size)
        EXPECT_THROW(LoadObject<CAlbumItem>(bytes.left(size), &CAlbumItem::classCAlbumItem), CArchiveException)
            << size;

    // A huge keyframe count fails before anything is allocated.
    QByteArray huge = bytes;
    // The count is the four bytes just before the keyframes, which close the stream: 3 * 56 + 4 =
    // 172 bytes from the end.
    const qsizetype countAt = huge.size() - 3 * 56 - 4;
    // At 56 bytes each, this many keyframes would take about 120 GB, so the reader has to weigh
    // the count against what the stream still holds.
    const std::int32_t count = 0x7FFFFFFF;
    std::memcpy(huge.data() + countAt, &count, 4);
    try {
        LoadObject<CAlbumItem>(huge, &CAlbumItem::classCAlbumItem);
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
    }
}

TEST(AlbumItemTest, PathsAreCollectedListedAndReplaced)
{
    CAlbumItem item(QStringLiteral("/a/pic.jpg"));
    item.m_audio.SetPath(QStringLiteral("/a/song.mp3"), true);
    item.m_audio.SetTrim(3, 4);
    CPathMap paths;
    item.CollectPaths(paths);
    EXPECT_EQ(paths.keys(), (QStringList{QStringLiteral("/a/pic.jpg"), QStringLiteral("/a/song.mp3")}));

    QStringList list;
    // A path already in the map is left out of the list, so several items can share one map and
    // name each file once.
    CPathMap seen{{QStringLiteral("/a/pic.jpg"), 1}};
    item.ListPaths(list, seen);
    EXPECT_EQ(list, QStringList{QStringLiteral("/a/song.mp3")});

    item.ReplacePaths({{QStringLiteral("/a/pic.jpg"), QStringLiteral("/b/pic.jpg")},
                       {QStringLiteral("/a/song.mp3"), QStringLiteral("/b/song.mp3")}});
    EXPECT_EQ(item.GetPath(), QStringLiteral("/b/pic.jpg"));
    EXPECT_EQ(item.m_audio.GetPath(), QStringLiteral("/b/song.mp3"));
    // Only the path is replaced; the trim set before must still be there.
    double start = 0, length = 0;
    item.m_audio.GetTrim(&start, &length);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 4);

    CAlbumItem empty;
    CPathMap none;
    empty.CollectPaths(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(AlbumItemTest, VideoDurationAndSound)
{
    QTemporaryDir dir;
    const QString withSound = dir.filePath(QStringLiteral("a.mp4"));
    const QString silent = dir.filePath(QStringLiteral("b.mp4"));
    // The clips are made on the spot. Without the tool to make them the test is skipped, not
    // failed.
    if (!modeltest::WriteVideo(withSound, 2.0) || !modeltest::WriteVideo(silent, 2.0, false))
        GTEST_SKIP() << "ffmpeg tool not available";
    // Has to come before the first question about a clip, as reading one needs a registered
    // backend.
    RegisterVideoBackends();

    CVideo video(withSound);
    EXPECT_TRUE(video.FileExists());
    EXPECT_NEAR(video.GetMediaDuration(), 2.0, 0.2);
    ASSERT_TRUE(video.SetTrim(0.5, 1.0));
    int separate = -1;
    // With no sound set, the answer is the video's own file carrying the video's trim, and
    // separate is 0.
    CMusicFile& sound = video.GetAudio(&separate);
    EXPECT_EQ(separate, 0);
    EXPECT_EQ(sound.GetPath(), withSound);
    double start = 0, length = 0;
    sound.GetTrim(&start, &length);
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(length, 1.0);
    EXPECT_EQ(video.m_bNoAudio, 0);

    // A replacement sound keeps its own trim.
    video.m_audio.SetPath(silent + QStringLiteral(".wav"), true);
    video.m_audio.SetTrim(0, 0.25);
    video.GetAudio(&separate);
    EXPECT_EQ(separate, 1);
    video.m_audio.GetTrim(&start, &length);
    EXPECT_EQ(length, 0.25);

    CVideo mute(silent);
    // The first call finds no sound in the clip, records that in m_bNoAudio and leaves m_audio
    // empty. After that the sound counts as separate, as the second call shows.
    mute.GetAudio(&separate);
    EXPECT_EQ(mute.m_bNoAudio, 1);
    EXPECT_TRUE(mute.m_audio.IsEmpty());
    mute.GetAudio(&separate);
    EXPECT_EQ(separate, 1);

    EXPECT_FALSE(CVideo(dir.filePath(QStringLiteral("none.mp4"))).FileExists());
    EXPECT_FALSE(CVideo().FileExists());
    EXPECT_EQ(CVideo(dir.filePath(QStringLiteral("none.mp4"))).GetMediaDuration(), 0.0);
}

TEST(AlbumItemTest, ChangesReachTheParentListener)
{
    struct Listener : IProjItemListener {
        std::vector<CProjItem*> calls;
        void OnItemChanged(CProjItem* item) override { calls.push_back(item); }
    } listener;
    CImage image;
    image.NotifyChanged(); // detached: nowhere
    image.SetListener(&listener);
    image.NotifyChanged();
    // Exactly one call is expected: the change made before the listener was set is dropped, not
    // delivered later.
    EXPECT_EQ(listener.calls, std::vector<CProjItem*>{&image});
}

} // namespace
