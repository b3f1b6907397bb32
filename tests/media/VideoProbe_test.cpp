// Videos of pictures bigger than 4K are opened and decoded to their first frame once per file:
// later decoders of the unchanged file start from what the first one learned.
#include "VideoFixtures.h"

#include "media/AnyDecoder.h"
#include "media/FfVideoReader.h"
#include "media/MovieVidDecoder.h"
#include "media/StreamVidDecoder.h"
#include "media/VideoBackends.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kFrames = 6;

struct Tally {
    int64_t opens;
    int64_t firstFrames;
};

Tally Now()
{
    const CFfVideoReader::Counts& c = CFfVideoReader::ProcessCounts();
    return {c.opens.load(), c.firstFrames.load()};
}

// Pictures past 4K whose file is big enough for their decoder to hold several at once.
QString NumberedClip()
{
    return vidfix::NumberedSquare(QStringLiteral("numbers4096.mp4"), 4096, kFrames);
}

class VideoProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterVideoBackends();
        CFfVideoReader::ForgetProbes();
        path = NumberedClip();
        if (path.isEmpty())
            GTEST_SKIP() << "no H.264 encoder";
    }
    void TearDown() override { CFfVideoReader::ForgetProbes(); }
    QString path;
};

// Every back end that reads movies, at its own size and at a slide's: after the first open,
// opening again opens and decodes nothing until a later frame is asked for, and every frame
// still comes in order.
TEST_F(VideoProbe, LaterOpensStartFromTheFirstOpensFrame)
{
    {
        CFfVideoReader first;
        ASSERT_EQ(first.Open(path), CFfVideoReader::OpenResult::Ok);
    }
    const struct {
        const char* name;
        std::function<std::unique_ptr<PLVidDecoder>()> make;
        int request;
    } cases[] = {
        {"movie", [] { return std::make_unique<PLQtVidDecoder>(); }, 0},
        {"movie for a slide", [] { return std::make_unique<PLQtVidDecoder>(); }, 720},
        {"stream", [] { return std::make_unique<PLDxVidDecoder>(); }, 0},
        {"any decoder for a thumbnail", [] { return std::make_unique<PLAnyDecoder>(); }, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dec = c.make();
        dec->SetRequestedSize(c.request, c.request);
        const Tally before = Now();
        ASSERT_TRUE(dec->OpenFile2(path));
        int stride = 0;
        const uint8_t* f = dec->GetFrame(0, &stride);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(vidfix::FrameNumber(f, stride, dec->GetWidth(), dec->GetHeight()), 0);
        EXPECT_EQ(Now().opens - before.opens, 0);
        EXPECT_EQ(Now().firstFrames - before.firstFrames, 0);
        EXPECT_EQ(dec->GetFrameCount(), kFrames);
        for (int i = 1; i < kFrames; ++i) {
            f = dec->GetFrame(i, &stride);
            ASSERT_NE(f, nullptr) << i;
            EXPECT_EQ(vidfix::FrameNumber(f, stride, dec->GetWidth(), dec->GetHeight()), i);
        }
        // back to the start, and a thumbnail-sized still frame
        f = dec->GetFrame(0, &stride);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(vidfix::FrameNumber(f, stride, dec->GetWidth(), dec->GetHeight()), 0);
        PLAnyBmp thumb;
        thumb.Create(160, 120, 32, false, false);
        EXPECT_TRUE(dec->GetScaledImage(thumb, true));
    }
}

// A file replaced or rewritten on disk is another file: it is opened and probed again, and
// shows its own first frame, not the one learned of the file before it.
TEST_F(VideoProbe, AFileChangedOnDiskIsProbedAgain)
{
    const QString flat = vidfix::Flat8192H264();
    ASSERT_FALSE(flat.isEmpty());
    const QString target = vidfix::Dir() + QStringLiteral("/changing -'\" clip.mp4");
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(path, target));
    const struct {
        const char* step;
        QString source; // written over the target first; empty: left as it is
        bool probed;
        bool numbered;
    } steps[] = {
        {"first open", {}, true, true},
        {"unchanged", {}, false, true},
        {"replaced by another clip", flat, true, false},
        {"replaced by the first clip again", path, true, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (!s.source.isEmpty()) {
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(s.source, target));
        }
        const Tally before = Now();
        PLQtVidDecoder dec;
        dec.SetRequestedSize(256, 256);
        ASSERT_TRUE(dec.OpenFile2(target));
        EXPECT_EQ(Now().firstFrames - before.firstFrames, s.probed ? 1 : 0);
        int stride = 0;
        const uint8_t* f = dec.GetFrame(0, &stride);
        ASSERT_NE(f, nullptr);
        const int number = vidfix::FrameNumber(f, stride, dec.GetWidth(), dec.GetHeight());
        if (s.numbered)
            EXPECT_EQ(number, 0);
        else
            EXPECT_NEAR(f[(128 * 256 + 128) * 4 + 1], 128, 12); // grey
        EXPECT_EQ(dec.GetFrameCount(), s.numbered ? kFrames : 5);
    }
    QFile::remove(target);
}

} // namespace
