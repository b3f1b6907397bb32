/*
 * Checks how files of old versions are read, by writing old byte layouts by hand and passing them
 * to the readers under test. OldStream builds the bytes, OldReader opens them with a chosen file
 * version, and a test then compares the resulting object and often the bytes left over, since a
 * field of the wrong size shifts whatever follows it. The tests climb from crop regions and single
 * records through item formats and crop conversion to the pan-and-zoom upgrade and whole projects.
 * The writers and the expected values both branch on the version, so a change to one layout has to
 * be made in both places. Settings are process-wide state, which the tests change through
 * SettingGuard.
 */
#include "core/OldReaders.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/OldItemFormats.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "media/AnyDecoder.h"
#include "media/VideoBackends.h"
#include "media/VidInfo.h"
#include "tests/core/ModelTestSupport.h"
#include "util/Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace {

using modeltest::FakeDocument;

// Writes old streams byte by byte: primitives through the archive, object records by hand.
class OldStream {
public:
    // The archive stores into the memory file, so Bytes() can hand the result to an OldReader
    // without touching the disk.
    OldStream() : m_ar(m_file, CArchive::store) {}

    OldStream& Int(std::int32_t value)
    {
        m_ar.WriteInt32(value);
        return *this;
    }
    OldStream& Double(double value)
    {
        m_ar.WriteDouble(value);
        return *this;
    }
    // Writes the bit pattern of the float as four bytes, so the value reaches the stream without
    // conversion or rounding.
    OldStream& Float(float value)
    {
        m_ar.WriteUInt32(std::bit_cast<std::uint32_t>(value));
        return *this;
    }
    OldStream& Str(const QString& text)
    {
        m_ar.WriteString(text);
        return *this;
    }
    OldStream& Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
    {
        return Int(l).Int(t).Int(r).Int(b);
    }
    // The default fill is also a search pattern: MenuTemplateFailures finds the raw block by
    // looking for a run of 0x11 bytes, so another default would break that test.
    OldStream& Raw(int bytes, std::uint8_t fill = 0x11)
    {
        for (int i = 0; i < bytes; ++i)
            m_ar.WriteUInt8(fill);
        return *this;
    }
    // The start of a new object: its class record the first time, a class reference after.
    OldStream& Object(const std::string& name)
    {
        // Classes and objects share one running number, as in MFC archives. The first "CVideo"
        // writes a class record and takes 1 for the class and 2 for the object; the second writes
        // the reference 0x8001 and takes 3.
        const auto found = m_classes.find(name);
        if (found != m_classes.end()) {
            m_ar.WriteUInt16(static_cast<std::uint16_t>(0x8000u | found->second));
        } else {
            // A new class is the tag 0xFFFF, a schema number of 0, the length of the name and then
            // its characters without a terminator.
            m_ar.WriteUInt16(0xFFFF);
            m_ar.WriteUInt16(0);
            m_ar.WriteUInt16(static_cast<std::uint16_t>(name.size()));
            m_ar.WriteRaw(name.data(), name.size());
            m_classes[name] = m_next++;
        }
        // The object itself uses up a number too, in both branches. Without this step a class that
        // first appears later would get too low a number, and references to it would point at the
        // wrong entry.
        ++m_next;
        return *this;
    }

    QByteArray Bytes()
    {
        // The archive may still hold buffered bytes, so it is flushed before the file's data is
        // taken.
        m_ar.Flush();
        return m_file.Data();
    }

private:
    // Declared before m_ar because members are initialised in order of declaration and the archive
    // is built on this file.
    CMemFile m_file;
    CArchive m_ar;
    std::map<std::string, std::uint32_t> m_classes;
    // Numbering starts at 1, which fits streams read from their very beginning by a fresh archive.
    std::uint32_t m_next = 1;
};

// Reads a stream as a file of the given version.
class OldReader {
public:
    // The initialisers depend on the order of the members: the bytes are moved into m_bytes first,
    // m_file is then built from their address, and ar comes last with both the file and the
    // document ready. Moving ar up to the other public member would break this.
    OldReader(QByteArray bytes, double version)
        : m_bytes(std::move(bytes)), m_file(m_bytes.constData(), std::size_t(m_bytes.size())),
          ar(m_file, CArchive::load, &document)
    {
        // The archive already points at the document, so the version must be set here, before a
        // test starts reading through ar.
        document.version = version;
    }

    FakeDocument document;

private:
    QByteArray m_bytes;
    CMemFile m_file;

public:
    CArchive ar;
};

// Runs the read and returns the cause of the archive exception it throws. A read that succeeds is
// recorded as a failure and gives none; exceptions of other types pass through to the test
// framework.
CArchiveException::Cause CauseOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const CArchiveException& e) {
        return e.GetCause();
    }
    ADD_FAILURE() << "no archive exception";
    return CArchiveException::none;
}

// Restores a setting when the test ends.
class SettingGuard {
public:
    // A failed write is reported but does not stop the test, because a constructor cannot use the
    // ASSERT macros.
    SettingGuard(const char* key, int value) : m_key(QString::fromLatin1(key))
    {
        EXPECT_TRUE(WriteSettingInt(m_key, value));
    }
    // Removes the stored value altogether, so later reads find nothing under this key. Tests that
    // loop over setting values create a new guard in each round.
    ~SettingGuard() { DeleteProfileValue(QStringLiteral("Settings"), m_key); }

private:
    QString m_key;
};

struct Key {
    double time, x, y, zoom;
};

// Compares time, position and zoom within 1e-6, and requires rotation, opacity and curve to hold
// their neutral values exactly. The ASSERT leaves this helper alone, so the calling test carries
// on after a wrong count.
void ExpectKeyframes(const CAlbumItem& item, const std::vector<Key>& expected)
{
    ASSERT_EQ(item.GetKeyframeCount(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        const CPZKeyframe& key = *item.GetKeyframe(i);
        SCOPED_TRACE(i);
        EXPECT_NEAR(key.time, expected[i].time, 1e-6);
        EXPECT_NEAR(key.x, expected[i].x, 1e-6);
        EXPECT_NEAR(key.y, expected[i].y, 1e-6);
        EXPECT_NEAR(key.zoom, expected[i].zoom, 1e-6);
        EXPECT_EQ(key.rotation, 0.0);
        EXPECT_EQ(key.opacity, 1.0);
        EXPECT_EQ(key.curve, 0);
    }
}

// Looks at the count, both times, the first zoom and the second x, which is enough to tell the
// default pair from the converted framings used in these tests.
bool HasDefaultKeyframes(const CAlbumItem& item)
{
    return item.GetKeyframeCount() == 2 && item.GetKeyframe(0)->time == 0.0 && item.GetKeyframe(1)->time == 1.0
        && item.GetKeyframe(0)->zoom == 1.0 && item.GetKeyframe(1)->x == 0.0;
}

// ---------------------------------------------------------------------------------------
// Crop regions

TEST(CropRegionsTest, AddKeepsTotalAndMinimum)
{
    CCropRegions regions;
    EXPECT_EQ(regions.GetMinZoom(), 100);
    EXPECT_EQ(regions.AddRegion(1.0f, 2.0f, 80, 1.5, 0.5), 0);
    EXPECT_EQ(regions.AddRegion(3.0f, 4.0f, 120, 2.0, 1.0), 1);
    // The total adds holds and moves of both regions: 1.5 + 0.5 + 2.0 + 1.0 = 5.0.
    EXPECT_DOUBLE_EQ(regions.GetTotalTime(), 5.0);
    EXPECT_EQ(regions.GetMinZoom(), 80);
    float x = 0.0f, y = 0.0f;
    EXPECT_EQ(regions.GetRegion(1, &x, &y), 120);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    // An index outside the list gives the neutral framing: zoom 100 and, where pointers are
    // passed, an offset of 0. The values left over from region 1 must be overwritten.
    EXPECT_EQ(regions.GetRegion(2, &x, &y), 100);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(regions.GetRegion(-1, nullptr, nullptr), 100);
    EXPECT_EQ(regions.GetHoldTime(5), 0.0);
    EXPECT_EQ(regions.GetMoveTime(-1), 0.0);
    regions.Clear();
    EXPECT_EQ(regions.GetCount(), 0);
    EXPECT_EQ(regions.GetTotalTime(), 0.0);
    EXPECT_EQ(regions.GetMinZoom(), 100);
}

// Each value is judged on its own, and one below its limit leaves the stored value alone. A
// coordinate of -100 and a hold of -1 are still accepted, while -101 and -1.5 are not; a zoom of 0
// or less is ignored. In "all set" the total is therefore -1 + 4 = 3, the same figure as the
// untouched 1 + 2 of "all kept".
TEST(CropRegionsTest, SetRegionIgnoresValuesBelowTheirLimits)
{
    struct Case {
        const char* what;
        float x, y;
        std::int32_t zoom;
        double hold, move;
        float wantX, wantY;
        std::int32_t wantZoom;
        double wantTotal;
    };
    const Case cases[] = {
        {"all kept", -200.0f, -101.0f, 0, -1.5, -2.0, 10.0f, 20.0f, 60, 3.0},
        {"all set", -100.0f, 5.0f, 70, -1.0, 4.0, -100.0f, 5.0f, 70, 3.0},
        {"negative zoom kept", 1.0f, 1.0f, -5, 0.0, 0.0, 1.0f, 1.0f, 60, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCropRegions regions;
        regions.AddRegion(10.0f, 20.0f, 60, 1.0, 2.0);
        regions.SetRegion(0, c.x, c.y, c.zoom, c.hold, c.move);
        regions.SetRegion(1, 0.0f, 0.0f, 10, 9.0, 9.0); // out of range: nothing
        float x = 0.0f, y = 0.0f;
        EXPECT_EQ(regions.GetRegion(0, &x, &y), c.wantZoom);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
        EXPECT_DOUBLE_EQ(regions.GetTotalTime(), c.wantTotal);
        EXPECT_EQ(regions.GetCount(), 1);
    }
}

// The smallest zoom has to be found again when the region that held it grows. The pairs run 50/70,
// 90/70, 90/40, 90/150 and 120/150, giving 70, 40, 90 and finally the ceiling of 100.
TEST(CropRegionsTest, MinimumFollowsZoomChanges)
{
    CCropRegions regions;
    regions.AddRegion(0.0f, 0.0f, 50, 0.0, 0.0);
    regions.AddRegion(0.0f, 0.0f, 70, 0.0, 0.0);
    regions.SetRegion(0, 0.0f, 0.0f, 90, 0.0, 0.0); // raises the minimum's zoom
    EXPECT_EQ(regions.GetMinZoom(), 70);
    regions.SetRegion(1, 0.0f, 0.0f, 40, 0.0, 0.0); // a new smaller one
    EXPECT_EQ(regions.GetMinZoom(), 40);
    regions.SetRegion(1, 0.0f, 0.0f, 150, 0.0, 0.0);
    EXPECT_EQ(regions.GetMinZoom(), 90);
    regions.SetRegion(0, 0.0f, 0.0f, 120, 0.0, 0.0);
    EXPECT_EQ(regions.GetMinZoom(), 100); // never above 100
}

TEST(CropRegionsTest, AssignmentCopiesDeeply)
{
    CCropRegions source;
    source.AddRegion(1.0f, 2.0f, 50, 1.0, 2.0);
    source.AddRegion(3.0f, 4.0f, 80, 0.5, 0.5);
    source.SetRegion(0, -101.0f, -101.0f, 90, -2.0, -2.0); // marks the minimum stale
    CCropRegions copy;
    // The target starts with a region of its own, with zoom 20 and 14 seconds, so a copy that adds
    // to the old content instead of replacing it would show in the count, total and minimum.
    copy.AddRegion(9.0f, 9.0f, 20, 7.0, 7.0);
    copy = source;
    // Self-assignment must not clear the list before reading from it.
    copy = copy;
    EXPECT_EQ(copy.GetCount(), 2);
    // The rejected times of -2 left region 0 at 1 + 2, so the copy totals 3 + 1 = 4. Its minimum
    // is 80, because the zoom of region 0 went from 50 to 90.
    EXPECT_DOUBLE_EQ(copy.GetTotalTime(), 4.0);
    EXPECT_EQ(copy.GetMinZoom(), 80);
    // Changes the source after the copy; the copy must still answer with its own zoom of 80 and x
    // of 3.
    source.SetRegion(1, 7.0f, 7.0f, 30, 0.0, 0.0);
    float x = 0.0f;
    EXPECT_EQ(copy.GetRegion(1, &x, nullptr), 80);
    EXPECT_EQ(x, 3.0f);
}

// ---------------------------------------------------------------------------------------
// Old records

TEST(OldRecordsTest, PictureRecordRoundTripAndAccessors)
{
    const COldRect rect{10, 20, 110, 90};
    CImage000 record(QStringLiteral("/pics/a.jpg"), 4, 2, QStringLiteral("Wipe"), &rect);
    record.AddCaption(QStringLiteral("{\\rtf1 Hi}"), 5, 6);
    record.AddCaption(QStringLiteral("second"), -1, 7);
    const QByteArray bytes = modeltest::StoreObject(&record);

    FakeDocument document;
    document.version = 9.0;
    const auto read = modeltest::LoadObject<CImage000>(bytes, &CImage000::classCImage000, &document);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPath(), "/pics/a.jpg");
    EXPECT_EQ(read->GetEffect(), "Wipe");
    COldRect got;
    ASSERT_TRUE(read->GetRect(got));
    EXPECT_EQ(got, rect);
    std::int32_t display = 0, transition = 0;
    // Either output pointer may be null, so a caller can ask for one value.
    read->GetValues(&display, nullptr);
    read->GetValues(nullptr, &transition);
    EXPECT_EQ(display, 4);
    EXPECT_EQ(transition, 2);
    // The position starts at 0 and is moved on by GetNextCaption itself, which returns false once
    // the captions are used up.
    int pos = 0;
    QString text;
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(read->GetNextCaption(pos, text, x, y));
    EXPECT_EQ(text, "{\\rtf1 Hi}");
    EXPECT_EQ(x, 5);
    ASSERT_TRUE(read->GetNextCaption(pos, text, x, y));
    EXPECT_EQ(y, 7);
    EXPECT_FALSE(read->GetNextCaption(pos, text, x, y));

    CImage000 plain(QString(), 0, 0, QString(), nullptr);
    EXPECT_FALSE(plain.GetRect(got));
    // A rectangle without width counts as no rectangle, just like a null pointer.
    const COldRect flat{5, 5, 5, 50};
    EXPECT_FALSE(CImage000(QString(), 0, 0, QString(), &flat).GetRect(got));
}

TEST(OldRecordsTest, PictureRecordCaptionCountIsChecked)
{
    OldStream s;
    // The record claims 0x7FFFFFFF captions but holds one. Reading must end with the archive's
    // end-of-file error when the data runs out.
    s.Str("").Str("").Rect(0, 0, 0, 0).Int(0).Int(0).Int(0x7FFFFFFF).Str("a").Int(1).Int(2);
    OldReader r(s.Bytes(), 9.0);
    CImage000 record;
    EXPECT_EQ(CauseOf([&] { record.Serialize(r.ar); }), CArchiveException::endOfFile);
}

// The old menu template of each version, followed by a marker that must come next.
QByteArray MenuTemplate(double v, std::int32_t blocks = 2)
{
    OldStream s;
    s.Str("title").Str("sub").Str("font");
    // Before version 3 the template ends after its three strings. Version 10 adds one integer, and
    // version 12 widens the raw block from 16 to 24 bytes.
    if (v >= 3.0) {
        s.Int(1);
        if (v >= 10.0)
            s.Int(2);
        s.Int(3).Int(4).Int(5);
        s.Str("a").Int(1).Int(2).Str("b").Int(3).Int(4);
        s.Raw(v >= 12.0 ? 24 : 16);
        s.Int(blocks).Raw(40 * std::min(blocks, 2)); // a huge count has no blocks behind it
        s.Int(1).Str("entry").Int(7).Int(8);
    }
    // Reading this value back right after the template proves that the reader consumed exactly the
    // bytes of that version's layout.
    s.Int(0x5A5A5A5A);
    return s.Bytes();
}

TEST(OldRecordsTest, MenuTemplateLayoutsByVersion)
{
    for (const double v : {2.0, 3.0, 9.0, 10.0, 12.0, 14.0}) {
        SCOPED_TRACE(v);
        OldReader r(MenuTemplate(v), v);
        CMenuTmpl().Serialize(r.ar);
        EXPECT_EQ(r.ar.ReadInt32(), 0x5A5A5A5A);
        EXPECT_EQ(r.ar.BytesLeft(), 0);
    }
}

TEST(OldRecordsTest, MenuTemplateFailures)
{
    {
        // The bytes are well formed, so the rejection comes from the file version alone: 19 and 0
        // both lie outside what the reader takes.
        OldReader r(MenuTemplate(12.0), 19.0);
        EXPECT_EQ(CauseOf([&] { CMenuTmpl().Serialize(r.ar); }), CArchiveException::badSchema);
    }
    {
        OldReader r(MenuTemplate(12.0), 0.0);
        EXPECT_EQ(CauseOf([&] { CMenuTmpl().Serialize(r.ar); }), CArchiveException::badSchema);
    }
    {
        // Cut inside the raw numbers.
        QByteArray bytes = MenuTemplate(12.0);
        // The first run of 24 fill bytes is the raw block, as the integer before it ends in zero
        // bytes. Keeping 20 of them stops the stream four bytes short of the block's end.
        const int cut = bytes.indexOf(QByteArray(24, 0x11));
        ASSERT_GT(cut, 0);
        bytes.truncate(cut + 20);
        OldReader r(bytes, 12.0);
        EXPECT_EQ(CauseOf([&] { CMenuTmpl().Serialize(r.ar); }), CArchiveException::endOfFile);
    }
    {
        // A block count far beyond the stream.
        OldReader r(MenuTemplate(12.0, 0x10000000), 12.0);
        EXPECT_EQ(CauseOf([&] { CMenuTmpl().Serialize(r.ar); }), CArchiveException::endOfFile);
    }
}

TEST(OldRecordsTest, RandomEffectRecordIsSkipped)
{
    // The layout is an integer, a count of effects, each with a name and a counted list of name
    // and number pairs, and then a counted list of plain names. The marker at the end shows that
    // all of it was skipped.
    OldStream s;
    s.Int(9).Int(2);
    s.Str("Fade").Int(2).Str("speed").Int(1).Str("dir").Int(2);
    s.Str("Wipe").Int(0);
    s.Int(2).Str("x").Str("y");
    s.Int(0x5A5A5A5A);
    OldReader r(s.Bytes(), 12.0);
    CCustomizeRandom().Serialize(r.ar);
    EXPECT_EQ(r.ar.ReadInt32(), 0x5A5A5A5A);

    OldStream bad;
    // A negative parameter count must be treated as damaged data, not as an empty list.
    bad.Int(0).Int(1).Str("Fade").Int(-3);
    OldReader r2(bad.Bytes(), 12.0);
    EXPECT_EQ(CauseOf([&] { CCustomizeRandom().Serialize(r2.ar); }), CArchiveException::endOfFile);
}

TEST(OldRecordsTest, OldRecordsWriteNothing)
{
    CMemFile file;
    CArchive ar(file, CArchive::store);
    CCustomizeRandom().Serialize(ar);
    CMenuTmpl().Serialize(ar);
    // Without the flush, bytes still waiting in the archive would not show in the file's length.
    ar.Flush();
    EXPECT_EQ(file.GetLength(), 0);
}

// ---------------------------------------------------------------------------------------
// Old item formats

TEST(OldItemFormatTest, SlideSettingsByVersion)
{
    struct Case {
        double v;
        double storedDisplay, storedTransition;
        double display, transition;
    };
    // Before version 12 the values 0 and -1 trade places: a stored display of -1 becomes 0, and a
    // stored transition of 0 becomes -1. From version 12 both are kept as stored. Too large values
    // and NaN become -1, while a negative infinity passes through because it is already negative.
    const Case cases[] = {
        {3.0, 5, 0, 5, -1},      // int32 before 4
        {3.0, -1, 7, 0, 7},
        {11.0, -1, 0, 0, -1},    // doubles, swapped before 12
        {11.0, 2.5, 3.5, 2.5, 3.5},
        {12.0, -1, 0, -1, 0},    // not swapped from 12
        {14.0, 4, 1, 4, 1},
        // Out of range: the default mark, as a negative duration.
        {14.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1, -1},
        {11.0, 1e300, -std::numeric_limits<double>::infinity(), -1, -std::numeric_limits<double>::infinity()},
        {3.0, 2147483647, 99999, -1, 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        OldStream s;
        s.Str("Wipe");
        // The huge and non-finite cases use versions that store doubles, so the casts in the
        // integer branch see just values that fit in 32 bits.
        if (c.v >= 4.0)
            s.Double(c.storedDisplay).Double(c.storedTransition);
        else
            s.Int(std::int32_t(c.storedDisplay)).Int(std::int32_t(c.storedTransition));
        s.Int(0x5A5A5A5A);
        OldReader r(s.Bytes(), c.v);
        CAlbumItem item;
        // The item starts with a volume, a start and an empty keyframe list that differ from the
        // defaults, so the checks below prove that the reader resets them and does not merely
        // leave a fresh item alone.
        item.m_volume = 0.3;
        item.m_start = 4.0;
        item.ResetKeyframes(true);
        ReadOldItemFormat(r.ar, item, c.v);
        EXPECT_EQ(r.ar.ReadInt32(), 0x5A5A5A5A);
        EXPECT_EQ(item.m_bLegacySlide, 1);
        EXPECT_EQ(item.m_legacyEffect, "Wipe");
        EXPECT_EQ(item.m_legacyDisplay, c.display);
        EXPECT_EQ(item.m_legacyTransition, c.transition);
        EXPECT_EQ(item.m_legacyMusicLevel, 100);
        EXPECT_EQ(item.m_volume, 1.0);
        EXPECT_EQ(item.m_start, 0.0);
        EXPECT_TRUE(HasDefaultKeyframes(item));
    }
}

// The old item and picture parts of one picture, after its path.
void WriteOldPicture(OldStream& s, double v, const COldRect& first, const COldRect& second, std::int32_t bk)
{
    s.Str("Fade Plugin").Double(3.0).Double(1.0);
    if (v >= 11.0)
        s.Int(77);
    if (v < 12.0) {
        s.Rect(first.left, first.top, first.right, first.bottom);
        if (v >= 10.0)
            s.Rect(second.left, second.top, second.right, second.bottom);
    } else {
        s.Int(0);
    }
    s.Int(1).Str("{\\rtf1 Caption}").Int(40).Int(30);
    if (v >= 10.0)
        s.Int(bk);
}

TEST(OldItemFormatTest, PicturePartByVersion)
{
    SettingGuard bkColor("ImgBkColor", 0x123456);
    const COldRect empty;
    const COldRect crop{10, 10, 210, 160};
    struct Case {
        double v;
        COldRect first, second;
        std::int32_t bk;
        int converted;
        COldRect wantSecond;
        std::uint32_t wantBk;
    };
    // The converted flag is 0 as long as a rectangle waits for the picture's size, and one
    // non-empty rectangle of the two is enough. A single rectangle from version 9 is used as both
    // start and end. The green passed to the first case is never written, hence the expected
    // colour of 0.
    const Case cases[] = {
        {9.0, crop, empty, 0x00FF00, 0, crop, 0},       // one rectangle; no colour before 10
        {9.0, empty, empty, 0, 1, empty, 0},
        {10.0, empty, crop, 0x00FF00, 0, crop, 0x00FF00},
        {11.0, crop, crop, -1, 0, crop, 0x123456},     // a negative colour is the setting's
        {12.0, empty, empty, 0x0000FF, 1, empty, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        OldStream s;
        WriteOldPicture(s, c.v, c.first, c.second, c.bk);
        s.Int(0x5A5A5A5A);
        OldReader r(s.Bytes(), c.v);
        CImage image;
        ReadOldItemFormat(r.ar, image, c.v);
        EXPECT_EQ(r.ar.ReadInt32(), 0x5A5A5A5A);
        EXPECT_EQ(image.m_bConverted, c.converted);
        // From version 12 the stream holds no rectangles, so there is nothing to compare.
        if (c.v < 12.0) {
            EXPECT_EQ(COldRect::FromQRect(image.m_legacyRect1), c.first);
            EXPECT_EQ(COldRect::FromQRect(image.m_legacyRect2), c.wantSecond);
        }
        EXPECT_EQ(image.GetLegacyBkColor(), c.wantBk);
        ASSERT_EQ(image.GetLegacyCaptions().size(), 1u);
        EXPECT_EQ(image.GetLegacyCaptions()[0].richText, "{\\rtf1 Caption}");
        EXPECT_EQ(image.GetLegacyCaptions()[0].x, 40);
        EXPECT_EQ(image.GetLegacyCaptions()[0].y, 30);
        EXPECT_TRUE(HasDefaultKeyframes(image));
    }
}

TEST(OldItemFormatTest, CropRegionsBecomeKeyframesAtOnce)
{
    OldStream s;
    s.Str("").Double(2.0).Double(1.0).Int(0);
    // One region: zoom, the two offsets as floats, then hold and move as doubles. Its zoom of 50
    // percent becomes the factor 100 / 50 = 2.0. These offsets are relative already, so no picture
    // size is needed and the keyframes can be made while reading.
    s.Int(1).Int(50).Float(20.0f).Float(-10.0f).Double(0.0).Double(0.0);
    s.Int(0).Int(0);
    OldReader r(s.Bytes(), 13.0);
    CImage image;
    ReadOldItemFormat(r.ar, image, 13.0);
    // A single region gives two equal keyframes at 0 and 1, so the framing stands still although
    // its own times add up to nothing.
    ExpectKeyframes(image, {{0.0, 0.2, -0.1, 2.0}, {1.0, 0.2, -0.1, 2.0}});
    EXPECT_EQ(r.ar.BytesLeft(), 0);

    OldStream huge;
    // Claims 0x40000000 regions with no data behind them; the read must end with the end-of-file
    // error.
    huge.Str("").Double(2.0).Double(1.0).Int(0).Int(0x40000000);
    OldReader r2(huge.Bytes(), 13.0);
    CImage other;
    EXPECT_EQ(CauseOf([&] { ReadOldItemFormat(r2.ar, other, 13.0); }), CArchiveException::endOfFile);
}

TEST(OldItemFormatTest, VideoPart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    // Skipping here leaves the whole test, including the part about a missing clip at the end.
    if (!modeltest::WriteVideo(path, 2.0, false))
        GTEST_SKIP() << "ffmpeg tool not available";
    // Must come before GetInfo, which needs a backend to open the clip.
    RegisterVideoBackends();
    const auto info = PLAnyDecoder::GetInfo(path);
    ASSERT_TRUE(info);
    const int n = info->m_frameCount;
    const double m = info->m_duration;
    // The cases use frame 4 as a start or an end, so the clip must contain it.
    ASSERT_GT(n, 4);

    struct Case {
        double v;
        std::int32_t first, last;
        double start, length;
    };
    // Frame numbers become seconds through duration / frame count: 2 to 4 starts at 2m/n and lasts
    // (4 - 2)m/n. A length of 0 means up to the end of the clip, and is what a range gets that
    // covers the whole clip, ends past it or is reversed. The pair 0, 0 also means the whole clip.
    const Case cases[] = {
        {14.0, 0, n - 1, 0.0, 0.0},                         // the whole clip
        {14.0, 2, 4, m * 2 / n, m * 2 / n},
        {12.0, 2, n + 5, m * 2 / n, 0.0},                   // to the end
        {12.0, 0, 0, 0.0, 0.0},
        {12.0, 4, 2, m * 4 / n, 0.0},                       // a reversed range plays to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.first << ".." << c.last);
        OldStream s;
        s.Str("").Double(-1.0).Double(-1.0).Int(50).Int(c.first).Int(c.last);
        if (c.v >= 13.0)
            s.Int(30).Double(1.0).Double(2.0).Double(0.5).Double(0.25).Int(9);
        OldReader r(s.Bytes(), c.v);
        CVideo video(path);
        // Set to a value other than the expected 0, so the check from version 13 on shows that
        // reading changes it.
        video.m_fitMode = 1;
        ReadOldItemFormat(r.ar, video, c.v);
        EXPECT_EQ(r.ar.BytesLeft(), 0);
        EXPECT_DOUBLE_EQ(video.m_volume, 0.5);
        EXPECT_NEAR(video.m_start, c.start, 1e-9);
        EXPECT_NEAR(video.m_length, c.length, 1e-9);
        if (c.v >= 13.0) {
            EXPECT_EQ(video.m_legacyMusicLevel, 30);
            EXPECT_EQ(video.m_fadeIn, 1.0);
            EXPECT_EQ(video.m_fadeOut, 2.0);
            EXPECT_EQ(video.m_legacyMusicFadeUp, 0.5);
            EXPECT_EQ(video.m_legacyMusicFadeDown, 0.25);
            EXPECT_EQ(video.m_fitMode, 0);
        } else {
            EXPECT_EQ(video.m_legacyMusicLevel, 100);
        }
    }

    // Without media information the trim stays empty.
    OldStream s;
    // Frames 3 to 5 cannot be turned into seconds without the clip's length and frame count, so
    // start and length stay 0 and the clip plays in full.
    s.Str("").Double(1.0).Double(1.0).Int(100).Int(3).Int(5);
    OldReader r(s.Bytes(), 12.0);
    CVideo missing(dir.filePath(QStringLiteral("gone.mp4")));
    ReadOldItemFormat(r.ar, missing, 12.0);
    EXPECT_EQ(missing.m_start, 0.0);
    EXPECT_EQ(missing.m_length, 0.0);
}

TEST(OldItemFormatTest, OldPictureRecordIsTakenOver)
{
    const COldRect rect{0, 0, 400, 300};
    // The record holds display 0 and transition -1, which come out as -1 and 0: the same exchange
    // of the two values as in item formats before version 12.
    CImage000 record(QStringLiteral("/p/x.jpg"), 0, -1, QStringLiteral("Wipe"), &rect);
    record.AddCaption(QStringLiteral("cap"), 3, 4);
    CImage image;
    // This caption is there to be replaced; after the conversion the record's own caption must be
    // the single one left.
    image.AddLegacyCaption(QStringLiteral("old"), 1, 1);
    ConvertFromOldPicture(image, record);
    EXPECT_EQ(image.GetPath(), "/p/x.jpg");
    EXPECT_EQ(image.m_bLegacySlide, 1);
    EXPECT_EQ(image.m_legacyDisplay, -1.0);
    EXPECT_EQ(image.m_legacyTransition, 0.0);
    EXPECT_EQ(image.m_legacyEffect, "Wipe");
    EXPECT_EQ(COldRect::FromQRect(image.m_legacyRect1), rect);
    // The record has one rectangle, which becomes both start and end of the movement. The
    // converted flag of 0 marks it as waiting for the picture's size.
    EXPECT_EQ(COldRect::FromQRect(image.m_legacyRect2), rect);
    EXPECT_EQ(image.m_bConverted, 0);
    ASSERT_EQ(image.GetLegacyCaptions().size(), 1u);
    EXPECT_EQ(image.GetLegacyCaptions()[0].richText, "cap");

    CImage plain;
    ConvertFromOldPicture(plain, CImage000(QStringLiteral("/p/y.jpg"), 4, 2, QString(), nullptr));
    // Without a rectangle nothing waits, so the picture counts as converted straight away.
    EXPECT_EQ(plain.m_bConverted, 1);
    EXPECT_EQ(plain.m_legacyDisplay, 4.0);
    EXPECT_TRUE(COldRect::FromQRect(plain.m_legacyRect1).IsNull());
}

// ---------------------------------------------------------------------------------------
// Crop conversion

TEST(CropConversionTest, RegionFromRectangle)
{
    struct Case {
        const char* what;
        COldRect rect;
        std::int32_t zoom;
        float x, y;
    };
    // The picture is 800 x 600 and the smaller of the two side ratios gives the zoom, kept between
    // 10 and 100: 200 x 600 gives 25. Offsets are the distance between the centres in percent of
    // half the picture, limited to 0.9 either way: a centre of 402 gives 2 / 400 = 0.5, while 200
    // would give -50 and ends at -0.9. An inside-out rectangle gets the smallest zoom but keeps
    // the direction of its offset.
    const Case cases[] = {
        {"no rectangle", {0, 0, 0, 0}, 100, 0.0f, 0.0f},
        {"whole picture", {0, 0, 800, 600}, 100, 0.0f, 0.0f},
        {"bigger than the picture", {-100, -100, 900, 700}, 100, 0.0f, 0.0f},
        {"narrow: width decides", {300, 0, 500, 600}, 25, 0.0f, 0.0f},
        {"wide: height decides", {0, 0, 800, 300}, 50, 0.0f, -0.9f},
        {"left quarter", {0, 0, 400, 300}, 50, -0.9f, -0.9f},
        {"near the centre", {202, 151, 602, 451}, 50, 0.5f, 0.333333f},
        {"tiny: zoom at least 10", {10, 10, 20, 20}, 10, -0.9f, -0.9f},
        {"empty but placed", {500, 0, 400, 600}, 10, 0.9f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCropRegions regions;
        RegionFromRect(regions, c.rect, 800, 600, 2.5);
        ASSERT_EQ(regions.GetCount(), 1);
        float x = 0.0f, y = 0.0f;
        EXPECT_EQ(regions.GetRegion(0, &x, &y), c.zoom);
        EXPECT_NEAR(x, c.x, 1e-5);
        EXPECT_NEAR(y, c.y, 1e-5);
        // The duration passed in becomes the region's move; the hold stays 0.
        EXPECT_EQ(regions.GetHoldTime(0), 0.0);
        EXPECT_EQ(regions.GetMoveTime(0), 2.5);
    }
}

TEST(CropConversionTest, TwoRegionsMoveIntoTheDisplayPhase)
{
    CCropRegions regions;
    regions.AddRegion(0.0f, 0.0f, 100, 0.0, 0.0);
    regions.AddRegion(0.8f, -0.4f, 40, 0.0, 3.0);
    // The movement used to run over both transitions as well, so the framings are replaced by
    // those reached when the display phase starts and ends. Zoom goes from 100 to 40: a quarter of
    // the way is 100 - 15 = 85, three quarters 100 - 45 = 55. The offsets follow the same line,
    // and the move time is left alone.
    MoveRegionsToDisplay(regions, 1.0, 2.0, 1.0); // display from 1/4 to 3/4
    float x = 0.0f, y = 0.0f;
    EXPECT_EQ(regions.GetRegion(0, &x, &y), 85);
    EXPECT_NEAR(x, 0.2f, 1e-6);
    EXPECT_NEAR(y, -0.1f, 1e-6);
    EXPECT_EQ(regions.GetRegion(1, &x, &y), 55);
    EXPECT_NEAR(x, 0.6f, 1e-6);
    EXPECT_NEAR(y, -0.3f, 1e-6);
    EXPECT_EQ(regions.GetMoveTime(1), 3.0);

    // No phases at all: the regions stay.
    MoveRegionsToDisplay(regions, 0.0, 0.0, 0.0);
    EXPECT_EQ(regions.GetRegion(0, nullptr, nullptr), 85);
}

TEST(CropConversionTest, RegionsToKeyframes)
{
    {
        CImage image;
        CCropRegions none;
        // An empty list leaves the picture with its default pair of keyframes, never with none.
        RegionsToKeyframes(image, none);
        EXPECT_TRUE(HasDefaultKeyframes(image));
    }
    {
        // Times from the total of holds and moves.
        CCropRegions regions;
        regions.AddRegion(20.0f, 10.0f, 50, 1.0, 0.0);
        regions.AddRegion(-40.0f, 0.0f, 100, 0.0, 2.0);
        regions.AddRegion(0.0f, 0.0f, 25, 1.0, 1.0);
        CImage image;
        // A region with a hold gives two keyframes, one at each end of the hold; region 1 has none
        // and gives one. The zoom factor is 100 divided by the percentage, so 25 becomes 4.0.
        RegionsToKeyframes(image, regions);
        // T = 5; region 0 at 0 and after its hold at 1/5; region 1 after its move at 3/5;
        // region 2 at 4/5 and after its hold at 1.
        ExpectKeyframes(image, {{0.0, -0.2, 0.1, 2.0},
                                {0.2, -0.2, 0.1, 2.0},
                                {0.6, 0.2, 0.0, 1.0},
                                {0.8, 0.0, 0.0, 4.0},
                                {1.0, 0.0, 0.0, 4.0}});
    }
    {
        // A negative move counts as a step from there on.
        CCropRegions regions;
        regions.AddRegion(0.0f, 0.0f, 100, 0.0, 0.0);
        regions.AddRegion(0.0f, 0.0f, 50, 0.0, -1.0);
        regions.AddRegion(0.0f, 0.0f, 100, 0.0, -1.0);
        CImage image;
        // With three regions there are two steps, so the keyframes fall at 0, 1/2 and 1.
        RegionsToKeyframes(image, regions);
        ExpectKeyframes(image, {{0.0, 0.0, 0.0, 1.0}, {0.5, 0.0, 0.0, 2.0}, {1.0, 0.0, 0.0, 1.0}});
    }
    {
        // No total time: finite step times instead of a division by zero.
        CCropRegions regions;
        regions.AddRegion(0.0f, 0.0f, 100, 0.0, 0.0);
        // A zoom of 0 is included as well, because the factor is 100 divided by the zoom and must
        // stay finite.
        regions.AddRegion(0.0f, 0.0f, 0, 0.0, 0.0);
        CImage image;
        RegionsToKeyframes(image, regions);
        ASSERT_EQ(image.GetKeyframeCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(std::isfinite(image.GetKeyframe(i)->time));
            EXPECT_TRUE(std::isfinite(image.GetKeyframe(i)->zoom));
        }
    }
}

TEST(CropConversionTest, ConvertLegacyCrop)
{
    {
        // Nothing waiting: keyframes stay as they are.
        CImage image;
        // Empties the list, so the keyframe added next is the only one and a conversion that ran
        // regardless would change the count.
        image.ResetKeyframes(true);
        image.AddKeyframe(0.3, 0.1, 0.1, 1.5, 0.0, 1.0);
        ConvertLegacyCrop(image, 800, 600, 1.0, 2.0, 1.0);
        EXPECT_EQ(image.m_bConverted, 1);
        EXPECT_EQ(image.GetKeyframeCount(), 1);
    }
    {
        // One framing held for the whole slide.
        CImage image;
        image.m_legacyRect1 = image.m_legacyRect2 = COldRect{0, 0, 400, 300}.ToQRect();
        // Setting the rectangles is not enough: the conversion acts on this flag, and a new
        // picture starts out as converted.
        image.m_bConverted = 0;
        ConvertLegacyCrop(image, 800, 600, 1.0, 2.0, 1.0);
        EXPECT_EQ(image.m_bConverted, 1);
        // The rectangle is half the picture each way, so the zoom is 100 / 50 = 2.0. Its offsets
        // are limited to -0.9, which becomes -0.009 as a keyframe position. Moving two equal
        // framings into the display phase changes nothing.
        ExpectKeyframes(image, {{0.0, -0.009, -0.009, 2.0}, {1.0, -0.009, -0.009, 2.0}});
    }
    {
        // From the whole picture to a framing, over the display phase (old default
        // display time: counted as one step).
        CImage image;
        image.m_legacyRect1 = COldRect{0, 0, 800, 600}.ToQRect();
        image.m_legacyRect2 = COldRect{200, 150, 600, 450}.ToQRect();
        image.m_bConverted = 0;
        ConvertLegacyCrop(image, 800, 600, 1.0, 2.0, 1.0);
        // Zoom runs from 100 to 50 and the display phase covers 1/4 to 3/4 of it. That gives 87.5
        // and 62.5, which are rounded to 88 and 63 before the factors are taken.
        ExpectKeyframes(image, {{0.0, 0.0, 0.0, 100.0 / 88}, {1.0, 0.0, 0.0, 100.0 / 63}});
        // A second run leaves them.
        image.AddKeyframe(0.5, 0.0, 0.0, 1.0, 0.0, 1.0);
        // The first run set the converted flag, so this one returns early and the added keyframe
        // survives beside the two made before.
        ConvertLegacyCrop(image, 800, 600, 1.0, 2.0, 1.0);
        EXPECT_EQ(image.GetKeyframeCount(), 3);
    }
    {
        // No picture size: nothing changes.
        CImage image;
        image.m_legacyRect1 = image.m_legacyRect2 = COldRect{0, 0, 400, 300}.ToQRect();
        image.m_bConverted = 0;
        ConvertLegacyCrop(image, 0, 600, 1.0, 2.0, 1.0);
        // The picture must keep waiting, so that a later call with a known size can still convert
        // it.
        EXPECT_EQ(image.m_bConverted, 0);
        EXPECT_TRUE(HasDefaultKeyframes(image));
    }
}

// ---------------------------------------------------------------------------------------
// Pan-and-zoom upgrade

// A picture whose old crop rectangles wait for conversion.
struct WaitingPicture {
    QString path;
    COldRect first, second;
};

// A project with one album whose slides hold the given pictures.
std::unique_ptr<CProject> ProjectWith(const std::vector<WaitingPicture>& pictures, double transition,
                                      double endTransition)
{
    auto project = std::make_unique<CProject>();
    CAlbum* album = project->AddNewGroupAlbum();
    // The function returns a value, so it cannot use ASSERT_TRUE; it records the failure and
    // returns a project without slides.
    EXPECT_TRUE(album);
    if (!album)
        return project;
    album->SetTransition(nullptr, &endTransition);
    for (const WaitingPicture& picture : pictures) {
        CImage image(picture.path);
        image.m_legacyRect1 = picture.first.ToQRect();
        image.m_legacyRect2 = picture.second.ToQRect();
        // Marks the rectangles as waiting, as reading an old file does; without it the upgrade
        // would pass over the picture.
        image.m_bConverted = 0;
        CSlide slide;
        slide.SetDisplayDuration(2.0);
        slide.SetTransitionDuration(transition);
        slide.AddItem(image);
        album->AddSlide(slide);
    }
    return project;
}

// Checks nothing on the way, so the project must have an album, the slide and a main item in it.
const CAlbumItem& MainItem(const CProject& project, int slide)
{
    return *project.GetAlbum(0)->GetSlide(slide)->GetMainItem();
}

TEST(UpgradePanZoomTest, PictureSizeWithoutFile)
{
    struct Case {
        int aspect;
        double zoom; // of the framing {0, 0, 800, 600}
    };
    // With an empty path there is no file to measure, so the size comes from the "AspRatio"
    // setting. The 800 x 600 framing fills the picture assumed for 0 and covers 74 percent of the
    // one for 1. Both rectangles are equal, so the phases do not influence the zoom.
    const Case cases[] = {{0, 1.0}, {1, 100.0 / 74}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        SettingGuard aspect("AspRatio", c.aspect);
        const COldRect frame{0, 0, 800, 600};
        auto project = ProjectWith({WaitingPicture{QString(), frame, frame}}, 1.0, 1.0);
        UpgradePanZoom(*project);
        const auto& image = static_cast<const CImage&>(MainItem(*project, 0));
        EXPECT_EQ(image.m_bConverted, 1);
        ASSERT_EQ(image.GetKeyframeCount(), 2);
        EXPECT_NEAR(image.GetKeyframe(0)->zoom, c.zoom, 1e-9);
    }
}

TEST(UpgradePanZoomTest, PhasesFromTheSlidesAndTheSetting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(modeltest::WritePicture(path, 800, 600));
    const COldRect whole{0, 0, 800, 600};
    const COldRect middle{200, 150, 600, 450};

    struct Case {
        int oldRule;
        std::int32_t zoom0, zoom1; // the framings after moving them into the display phase
    };
    // Slide 1: own transition 2, display 2, next 2 (slide 2's transition) -> 1/3 and 2/3.
    // With "OldPanZoom" set the transitions count as 0 and the framings stay.
    const Case cases[] = {{0, 83, 67}, {1, 100, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldRule);
        SettingGuard rule("OldPanZoom", c.oldRule);
        auto project =
            ProjectWith({WaitingPicture{path, whole, middle}, WaitingPicture{path, middle, middle}}, 2.0, 4.0);
        UpgradePanZoom(*project);
        const CAlbumItem& first = MainItem(*project, 0);
        ASSERT_EQ(first.GetKeyframeCount(), 2);
        EXPECT_NEAR(first.GetKeyframe(0)->zoom, 100.0 / c.zoom0, 1e-9);
        EXPECT_NEAR(first.GetKeyframe(1)->zoom, 100.0 / c.zoom1, 1e-9);
        const CAlbumItem& second = MainItem(*project, 1);
        ASSERT_EQ(second.GetKeyframeCount(), 2);
        // Both framings of the second slide are the same, so its zoom is 2.0 whatever the phases,
        // even with the longer end transition of 4.
        EXPECT_NEAR(second.GetKeyframe(0)->zoom, 2.0, 1e-9);
    }
}

TEST(UpgradePanZoomTest, UndecodablePictureStaysAsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists but has no readable size, which differs from the empty path above: no size
    // is assumed, and the rectangles must go on waiting.
    file.write("not a picture");
    file.close();
    const COldRect frame{0, 0, 400, 300};
    auto project = ProjectWith({WaitingPicture{path, frame, frame}}, 1.0, 1.0);
    UpgradePanZoom(*project);
    const auto& image = static_cast<const CImage&>(MainItem(*project, 0));
    EXPECT_EQ(image.m_bConverted, 0);
    EXPECT_TRUE(HasDefaultKeyframes(image));
}

// ---------------------------------------------------------------------------------------
// Old project files, built as the old versions wrote them

constexpr std::int32_t kOldBkColor = 0x00336699;

// Has the layout that RandomEffectRecordIsSkipped spells out, with one effect, one parameter and
// one plain name.
void WriteRandomRecord(OldStream& s)
{
    s.Int(1).Int(1).Str("Fade Plugin").Int(1).Str("speed").Int(3).Int(1).Str("Wipe");
}

// Follows the same version steps as MenuTemplate but without the marker, because in a project the
// output path comes next.
void WriteMenuTemplate(OldStream& s, double v)
{
    s.Str("Menu").Str("").Str("Arial");
    if (v < 3.0)
        return;
    s.Int(1);
    if (v >= 10.0)
        s.Int(2);
    s.Int(3).Int(4).Int(5).Str("a").Int(1).Int(2).Str("b").Int(3).Int(4);
    s.Raw(v >= 12.0 ? 24 : 16);
    s.Int(1).Raw(40);
    s.Int(1).Str("entry").Int(7).Int(8);
}

// One picture of an old album: an old picture record before version 10, else a picture
// object in its old form. Shown 5 s after a 3 s "Wipe", with one caption.
void WritePictureItem(OldStream& s, double v, const QString& path, const COldRect& first, const COldRect& second)
{
    // The old record puts its rectangle before the durations and stores these as integers, display
    // first. The picture object has the durations first, as doubles, and its crop data after them.
    if (v < 10.0) {
        s.Object("CImage000").Str(path).Str("Wipe").Rect(first.left, first.top, first.right, first.bottom);
        s.Int(5).Int(3).Int(1).Str("{\\rtf1 Hello}").Int(100).Int(75);
        return;
    }
    s.Object("CImage").Str(path).Str("Wipe").Double(5.0).Double(3.0);
    if (v >= 11.0)
        s.Int(0);
    if (v < 12.0)
        s.Rect(first.left, first.top, first.right, first.bottom)
            .Rect(second.left, second.top, second.right, second.bottom);
    else
        s.Int(0);
    s.Int(1).Str("{\\rtf1 Hello}").Int(100).Int(75).Int(kOldBkColor);
}

// A video of an old album (from version 10), with the old music settings from 13.
void WriteVideoItem(OldStream& s, double v, const QString& path)
{
    s.Object("CVideo").Str(path).Str("").Double(4.0).Double(1.0).Int(80).Int(0).Int(0);
    if (v >= 13.0)
        s.Int(30).Double(0.5).Double(0.5).Double(1.5).Double(2.5).Int(0);
}

template <class Items>
void WriteAlbum(OldStream& s, double v, const QString& name, int count, Items writeItems)
{
    s.Str(name);
    bool droppedEmpty = true;
    // Before version 12 the album's display and transition times are integers; after that they are
    // doubles, followed by a second effect name with its own duration.
    if (v < 12.0) {
        s.Str("").Int(2).Int(2);
    } else {
        s.Str("old").Double(2.0).Double(2.0).Str("Fade Plugin").Double(1.5);
        droppedEmpty = false;
    }
    if (v >= 10.0) {
        // The random effect record is present in versions 10, 11 and 14 but not in 12 and 13.
        // Writing it there as well would shift the rest of the album.
        if (v >= 14.0 || droppedEmpty)
            WriteRandomRecord(s);
        s.Int(0);
    }
    s.Int(0); // music
    s.Int(count);
    writeItems(s);
    s.Int(3); // music flags
    // Versions 2 and 3 end with the music flags, 4 to 9 add one integer, and from 10 there are
    // three.
    if (v >= 4.0 && v < 10.0)
        s.Int(1); // loop
    else if (v >= 10.0)
        s.Int(1).Int(3).Int(250);
    if (v >= 13.0)
        s.Int(0);
}

template <class Items>
QByteArray OldProject(double v, int count, Items writeItems)
{
    OldStream s;
    // The third integer, at byte offset 8, is a count, which DamagedOldFilesFailCleanly overwrites
    // in place. Adding a field before it would make that test damage something else.
    s.Int(1).Int(0).Int(1);
    // Before version 10 the file has a bare list of albums. From 10 the albums sit inside a named
    // group, with fields of the group before and after them.
    if (v < 10.0) {
        WriteAlbum(s, v, QStringLiteral("Trip"), count, writeItems);
    } else {
        s.Str("Holidays").Int(1).Int(0).Str("").Int(1);
        WriteAlbum(s, v, QStringLiteral("Trip"), count, writeItems);
        s.Int(1);
    }
    if (v >= 3.0)
        s.Int(7);
    if (v >= 10.0)
        WriteRandomRecord(s);
    WriteMenuTemplate(s, v);
    if (v < 10.0)
        s.Str("C:\\Out\\disc.img").Str("");
    else
        s.Str("/out/");
    return s.Bytes();
}

class CountingListener : public IProjectListener {
public:
    void OnProjectChanged() override { ++calls; }
    int calls = 0;
};

TEST(OldProjectFileTest, PictureAlbumsOfEveryOldVersion)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("beach.png"));
    ASSERT_TRUE(modeltest::WritePicture(picture, 400, 300));
    const COldRect crop{0, 0, 200, 150};

    for (const double v : {2.0, 3.0, 4.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0}) {
        SCOPED_TRACE(v);
        const QByteArray bytes = OldProject(v, 1, [&](OldStream& s) { WritePictureItem(s, v, picture, crop, crop); });
        OldReader r(bytes, v);
        CProject project;
        CountingListener listener;
        // Added before reading, so a notification sent during Serialize is counted.
        project.AddListener(&listener);
        ASSERT_NO_THROW(project.Serialize(r.ar));
        EXPECT_EQ(r.ar.BytesLeft(), 0);
        // Reading a file from before version 12 notifies exactly once; from 12 on there is no
        // notification.
        EXPECT_EQ(listener.calls, v < 12.0 ? 1 : 0);

        ASSERT_EQ(project.GetGroupCount(), 1);
        ASSERT_EQ(project.GetAlbumCount(), 1);
        const CAlbum& album = *project.GetAlbum(0);
        // The old albums became groups: the stored name goes to the group, and the album inside it
        // must not carry it as well.
        if (v < 10.0) {
            EXPECT_EQ(project.GetGroup(0)->GetName(false), "Trip");
            EXPECT_NE(album.GetName(false), "Trip");
        } else {
            EXPECT_EQ(project.GetGroup(0)->GetName(false), "Holidays");
            EXPECT_EQ(album.GetName(false), "Trip");
        }
        ASSERT_EQ(album.GetSlideCount(), 1);
        const CSlide& slide = *album.GetSlide(0);
        double display = 0.0, transition = 0.0;
        slide.GetDurations(&display, &transition, nullptr);
        EXPECT_EQ(display, 5.0);
        EXPECT_EQ(transition, 3.0);
        EXPECT_EQ(slide.GetEffect(), "Wipe");
        // Files before version 10 have no background colour for a picture, so the slide gets 0.
        EXPECT_EQ(slide.m_bkColor, v >= 10.0 ? std::uint32_t(kOldBkColor) : 0u);
        ASSERT_EQ(slide.GetCaptionCount(), 1);
        double x = 0.0, y = 0.0;
        slide.GetCaption(0)->GetPosition(&x, &y);
        EXPECT_NEAR(x, -0.25, 1e-9);
        EXPECT_NEAR(y, 0.25, 1e-9);

        // The crop (the picture's top-left quarter) is a fixed framing from the
        // rectangles of files before 12; later files stored keyframes of their own.
        const CAlbumItem& item = *slide.GetMainItem();
        EXPECT_EQ(item.GetPath(), picture);
        EXPECT_EQ(static_cast<const CImage&>(item).m_bConverted, 1);
        if (v < 12.0)
            ExpectKeyframes(item, {{0.0, -0.009, -0.009, 2.0}, {1.0, -0.009, -0.009, 2.0}});
        else
            EXPECT_TRUE(HasDefaultKeyframes(item));
    }
}

TEST(OldProjectFileTest, VideoSlidesTakeTheOldMusicSettings)
{
    for (const double v : {10.0, 13.0, 14.0}) {
        SCOPED_TRACE(v);
        const QByteArray bytes = OldProject(v, 2, [&](OldStream& s) {
            WriteVideoItem(s, v, QStringLiteral("/nowhere/a.avi"));
            // The second video is written as a reference to the class recorded by the first, so
            // reading it also checks the numbering of classes and objects. The checks below look
            // at this slide.
            WriteVideoItem(s, v, QStringLiteral("/nowhere/b.avi"));
        });
        OldReader r(bytes, v);
        CProject project;
        ASSERT_NO_THROW(project.Serialize(r.ar));
        EXPECT_EQ(r.ar.BytesLeft(), 0);
        const CAlbum& album = *project.GetAlbum(0);
        ASSERT_EQ(album.GetSlideCount(), 2);
        const CSlide& slide = *album.GetSlide(1);
        ASSERT_TRUE(slide.GetMainItem());
        EXPECT_EQ(slide.GetMainItem()->GetKind(), CAlbumItem::kindVideo);
        EXPECT_DOUBLE_EQ(slide.GetMainItem()->GetVolume(), 0.8);
        // Level and fades are stored with the video but are asked of the slide, so they must have
        // been handed over. Before version 13 they are not in the file, and the slide has full
        // level and no fades.
        EXPECT_DOUBLE_EQ(slide.GetMusicLevel(), v >= 13.0 ? 0.3 : 1.0);
        EXPECT_DOUBLE_EQ(slide.GetMusicFade(true), v >= 13.0 ? 1.5 : 0.0);
        EXPECT_DOUBLE_EQ(slide.GetMusicFade(false), v >= 13.0 ? 2.5 : 0.0);
        // Both clips are absent, and reading must note each of them with the document instead of
        // failing.
        EXPECT_EQ(r.document.missing.size(), 2);
    }
}

TEST(OldProjectFileTest, DamagedOldFilesFailCleanly)
{
    const COldRect crop{0, 0, 200, 150};
    for (const double v : {3.0, 9.0, 11.0, 14.0}) {
        SCOPED_TRACE(v);
        const QByteArray bytes = OldProject(v, 2, [&](OldStream& s) {
            // The empty path means no picture file is needed, so the loop over the cuts depends on
            // the stream alone.
            WritePictureItem(s, v, QString(), crop, crop);
            WritePictureItem(s, v, QString(), crop, crop);
        });
        // Tries each length from an empty file to one byte short of the full one, so the data ends
        // once inside or before each field. An archive exception is demanded each time; a normal
        // return or another type of exception fails, with the cut in the message.
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            OldReader r(bytes.left(cut), v);
            CProject project;
            EXPECT_THROW(project.Serialize(r.ar), CArchiveException) << cut;
        }
        // Counts far beyond the stream fail before anything is allocated.
        QByteArray huge = bytes;
        // Overwrites the integer at offset 8 with 0x7FFFFFFF, lowest byte first as the archive
        // stores it. The length is passed explicitly to QByteArray so that exactly four bytes are
        // taken.
        huge.replace(8, 4, QByteArray("\xff\xff\xff\x7f", 4));
        OldReader r(huge, v);
        CProject project;
        EXPECT_THROW(project.Serialize(r.ar), CArchiveException);
    }
}

} // namespace
