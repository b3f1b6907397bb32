/*
 * Tests the output settings of a project: where the output folder comes from, what is stored and
 * how older records are read. Body writes strings as a settings record and Read loads such bytes
 * under a chosen document version, so a test can pair a layout with a version freely. The folder
 * tests depend on the document path function, which is shared by the whole program and is put back
 * after each test. The last tests check the stream and audio rate calculations, which need no
 * archive.
 */
#include "core/BurnInfo.h"

#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/EncoderPresets.h"
#include "tests/core/ArchiveTestClasses.h"
#include "util/Folders.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <gtest/gtest.h>

namespace {

using namespace encoder_presets;

// Bytes of one output-settings body written under the given version's layout.
QByteArray Body(const QStringList& strings)
{
    CMemFile file;
    {
        CArchive ar(file, CArchive::store);
        for (const QString& s : strings)
            ar.WriteString(s);
        // Everything must be in the file before Data is taken below.
        ar.Flush();
    }
    return file.Data();
}

void Read(CBurnInfo& info, const QByteArray& bytes, double version)
{
    CMemFile file(bytes.constData(), std::size_t(bytes.size()));
    FakeArchiveDocument doc;
    doc.version = version;
    // The archive keeps using the file and the document while it reads, so both are declared
    // before it and outlive it. An exception from Serialize passes on to the caller, which the
    // failure tests rely on.
    CArchive ar(file, CArchive::load, &doc);
    info.Serialize(ar);
}

class BurnInfoTest : public ::testing::Test {
protected:
    // A path function left set would give the next test a different default folder.
    void TearDown() override { SetDocumentPathFn(nullptr); }
};

// The last extension goes, then the forbidden characters. The results fit one pass that strips
// dots from both ends and then spaces: "..Trip. " becomes "Trip. " and then "Trip.", whose dot
// stays because dots are not stripped twice. A name of dots alone ends up empty.
TEST_F(BurnInfoTest, FolderNameFromTheDocumentName)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Shows\\My.Show.ovt", "My.Show"},
        {"/home/u/..Trip. .ovt", "Trip."},
        {"/home/u/a:b?c*d<e>f|g.ovt", "abcdefg"},
        {"/home/u/  . Spaced  ..ovt", ". Spaced"},
        {"/home/u/noext", "noext"},
        {"/home/u/....ovt", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeFolderName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST_F(BurnInfoTest, DefaultOutputFolderFollowsTheDocument)
{
    QString base;
    ASSERT_TRUE(GetUserFolder(kUserOutput, base, true));

    CBurnInfo info;
    int isDefault = 0;
    // Set after info was built, so the default has to be worked out when the folder is asked for.
    SetDocumentPathFn([] { return QStringLiteral("C:\\Shows\\My.Show.ovt"); });
    EXPECT_EQ(info.GetOutputFolder(&isDefault), EnsureTrailingBackslash(JoinPath(base, "My.Show")));
    EXPECT_EQ(isDefault, 1);

    SetDocumentPathFn(nullptr); // untitled
    const QString untitled = LoadUiText(10265);
    ASSERT_FALSE(untitled.isEmpty());
    EXPECT_EQ(info.GetOutputFolder(nullptr), EnsureTrailingBackslash(JoinPath(base, untitled)));

    info.SetOutputFolder("/data/out");
    EXPECT_EQ(info.GetOutputFolder(&isDefault), "/data/out/");
    EXPECT_EQ(isDefault, 0);
    // An empty folder does not stay empty; it brings back the default and its flag.
    info.SetOutputFolder("");
    EXPECT_EQ(info.GetOutputFolder(&isDefault), EnsureTrailingBackslash(JoinPath(base, untitled)));
    EXPECT_EQ(isDefault, 1);
}

TEST_F(BurnInfoTest, RoundTripLeavesTheVideoFileAlone)
{
    CBurnInfo written;
    written.SetOutputFolder("/data/out");
    written.SetVideoFile("/data/out/web.mpg");
    CMemFile file;
    {
        CArchive ar(file, CArchive::store);
        written.Serialize(ar);
        ar.Flush();
    }
    // The record is a single string, and the folder is stored with the separator that
    // SetOutputFolder added.
    EXPECT_EQ(file.Data(), Body({"/data/out/"})); // the video file is never stored

    CBurnInfo read;
    EXPECT_TRUE(read.GetVideoFile().isEmpty());
    // Given a value beforehand, because a read that cleared the field would go unnoticed on an
    // empty one.
    read.SetVideoFile("/keep.avi");
    Read(read, file.Data(), 18.0);
    EXPECT_EQ(read.GetOutputFolder(), "/data/out/");
    EXPECT_EQ(read.GetVideoFile(), "/keep.avi");
}

// The output folder is the one chosen: a '\' in a folder's name stays part of it, in the
// model and through a project file. A folder a project written on Windows holds takes this
// system's separators where it is read.
TEST_F(BurnInfoTest, TheOutputFolderKeepsItsNameAsChosen)
{
    // The backslash here is an ordinary character of the folder's name, so turning it into a
    // separator would point to a different folder.
    const QString chosen = QStringLiteral("/data/my\\videos");
    CBurnInfo written;
    written.SetOutputFolder(chosen);
    EXPECT_EQ(written.GetOutputFolder(), chosen + QLatin1Char('/'));
    CMemFile file;
    {
        CArchive ar(file, CArchive::store);
        written.Serialize(ar);
        ar.Flush();
    }
    const struct {
        QByteArray stored;
        QString folder;
    } cases[] = {
        {file.Data(), chosen + QLatin1Char('/')},
        {Body({QStringLiteral("D:\\Videos\\Web\\")}), QStringLiteral("D:/Videos/Web/")},
    };
    for (const auto& c : cases) {
        CBurnInfo read;
        Read(read, c.stored, 18.0);
        EXPECT_EQ(read.GetOutputFolder(), c.folder);
    }
}

TEST_F(BurnInfoTest, OldRecordGivesTheFolderOfItsPath)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Out\\disc.img", "C:/Out/"},
        {"disc.img", ""},
    };
    for (const auto& c : cases) {
        CBurnInfo info;
        // A version 9.0 record holds two strings, the path of a file and a label. Only the folder
        // part of the path is kept, so "disc.img" alone leaves the default in force.
        Read(info, Body({c.path, "label"}), 9.0);
        int isDefault = 0;
        info.GetOutputFolder(&isDefault);
        // The default folder depends on the user's own folders, so for that row only the flag is
        // compared.
        if (*c.folder) {
            EXPECT_EQ(info.GetOutputFolder(), c.folder) << c.path;
        }
        EXPECT_EQ(isDefault, *c.folder ? 0 : 1) << c.path;
        EXPECT_TRUE(info.GetVideoFile().isEmpty()) << c.path;
    }
}

TEST_F(BurnInfoTest, ReadingFailsOnBadVersionOrTruncation)
{
    // The body itself is sound here, so the failure can come only from the version.
    for (double version : {0.0, 18.5}) {
        CBurnInfo info;
        try {
            Read(info, Body({"/x/"}), version);
            ADD_FAILURE() << version;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badSchema);
        }
    }
    // The record is 23 bytes, a one-byte length and 22 characters. The cuts leave nothing, the
    // length alone, and all but the last character.
    const QByteArray whole = Body({"/a/long/output/folder/"});
    for (int cut : {0, 1, int(whole.size()) - 1}) {
        CBurnInfo info;
        try {
            Read(info, whole.left(cut), 18.0);
            ADD_FAILURE() << cut;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
        }
    }
}

TEST_F(BurnInfoTest, DiscSettings)
{
    // These two checks must come before the writes below, as they expect the value given when
    // nothing is stored.
    EXPECT_EQ(CBurnInfo::GetDiscType(), 0);
    EXPECT_EQ(CBurnInfo::GetPAL(), 0);
    ASSERT_TRUE(WriteSettingInt("DiscType", 2));
    ASSERT_TRUE(WriteSettingInt("PAL", 1));
    EXPECT_EQ(CBurnInfo::GetDiscType(), 2);
    EXPECT_EQ(CBurnInfo::GetPAL(), 1);
}

// Payload is scaled up to whole-pack size and a fraction is rounded up: on VCD, 171750 * 2324 /
// 2294 = 173996.08 gives 173997. DVD adds 2048 after that: audio alone, 28000 * 2048 / 2012, gives
// 28501 and then 30549. An unknown disc type, or no stream at all, gives 0, without the extra
// pack.
TEST(EncoderPresetsTest, StreamRates)
{
    const struct {
        int disc;
        bool video, audio, lpcm;
        int rate;
    } cases[] = {
        // VCD: (143750 + 28000) bytes/s in 2324-byte packs of 2294 payload bytes.
        {kDiscVcd, true, true, false, 173997},
        {kDiscVcd, true, true, true, 173997}, // LPCM is not allowed on VCD
        // SVCD: (303000 + 28000) bytes/s, 2288 payload bytes.
        {kDiscSvcd, true, true, false, 336209},
        {kDiscSvcd, true, true, true, 336209},
        // DVD: 2012 payload bytes per 2048-byte pack, plus one pack per second.
        {kDiscDvd, true, true, true, 960903},
        {kDiscDvd, true, true, false, 793969},
        {kDiscDvd, false, true, false, 30549},
        {kDiscVcd, false, false, false, 0},
        {7, true, true, false, 0},
        {-1, true, true, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreamRate(c.disc, c.video, 0, c.audio, c.lpcm), c.rate)
            << c.disc << ' ' << c.video << c.audio << c.lpcm;
    // The third argument makes no difference to the rate on these disc types.
    for (int disc : {kDiscVcd, kDiscSvcd, kDiscDvd})
        EXPECT_EQ(StreamRate(disc, true, 1, true, false), StreamRate(disc, true, 0, true, false));
}

// The first argument is the MPEG audio layer and the second the bit rate index of the frame
// header. Layer 3 and an index outside the table, such as 15 or -1, give 0 and not an error, so
// callers have to treat 0 as no rate.
TEST(EncoderPresetsTest, MpegAudioBitRates)
{
    EXPECT_EQ(MpegAudioBitRateKbps(1, 14), 448);
    EXPECT_EQ(MpegAudioBitRateKbps(2, 11), 224);
    EXPECT_EQ(MpegAudioBitRateKbps(2, 14), 384);
    EXPECT_EQ(MpegAudioBitRateKbps(2, 15), 0);
    EXPECT_EQ(MpegAudioBitRateKbps(3, 5), 0);
    EXPECT_EQ(MpegAudioBitRateKbps(1, -1), 0);
}

} // namespace
