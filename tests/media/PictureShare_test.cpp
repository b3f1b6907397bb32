// The picture share: a picture held for one size serves a smaller one that it covers, a
// decode under way for a size at least as large is waited for, and anything else (a smaller
// picture, a decode for a smaller size, another file, the file changed) is not taken.
#include "media/PictureShare.h"
#include "media/Vexa.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

namespace {

// A picture of width x height (bottom-up when asked) of one premultiplied colour.
CPictureShare::Picture Solid(int width, int height, bool bottomUp = false)
{
    int step = 0;
    std::shared_ptr<Ipp8u> pixels(CVexa::ippiMalloc_8u_C4(width, height, &step), CVexaFree());
    std::fill(pixels.get(), pixels.get() + std::size_t(step) * std::size_t(height), Ipp8u(0x80));
    return {pixels, width, height, bottomUp ? -step : step};
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class PictureShareTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteFile(path, "picture")); }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    CPictureShare& share = CPictureShare::Instance();
};

TEST_F(PictureShareTest, AHeldPictureServesTheSizesItCovers)
{
    const struct {
        int width, height;  // held
        int wantW, wantH;   // asked
        bool taken;
    } rows[] = {
        {725, 725, 96, 96, true},   {97, 97, 96, 96, true},    {96, 40, 96, 96, true}, // fills the width
        {40, 96, 96, 96, true},     {95, 95, 96, 96, false},   {725, 362, 1440, 1152, false},
        {1449, 1449, 1440, 1152, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " for " << r.wantW << "x" << r.wantH);
        const CPictureShare::Picture held =
            share.Get(path, r.width, r.height, [&] { return Solid(r.width, r.height, true); });
        ASSERT_TRUE(held.pixels);
        const CPictureShare::Picture found = share.FindCovering(path, r.wantW, r.wantH);
        EXPECT_EQ(found.pixels == held.pixels, r.taken);
        if (r.taken) {
            EXPECT_EQ(found.width, r.width);
            EXPECT_EQ(found.stride, held.stride);
        }
    }
    // Not held any more: nothing to take.
    EXPECT_EQ(share.CountHeld(), 0);
    EXPECT_FALSE(share.FindCovering(path, 96, 96).pixels);
}

TEST_F(PictureShareTest, AnotherFileOrTheFileChangedIsNotTaken)
{
    const CPictureShare::Picture held = share.Get(path, 725, 725, [] { return Solid(725, 725); });
    const QString other = dir.filePath(QStringLiteral("other.png"));
    ASSERT_TRUE(WriteFile(other, "picture"));
    EXPECT_FALSE(share.FindCovering(other, 96, 96).pixels);
    EXPECT_FALSE(share.FindCovering(dir.filePath(QStringLiteral("gone.png")), 96, 96).pixels);
    ASSERT_TRUE(WriteFile(path, "another picture"));
    EXPECT_FALSE(share.FindCovering(path, 96, 96).pixels);
}

// A decode under way for a size at least the one asked is waited for; one for a smaller size
// is not (the caller decodes on its own at once).
TEST_F(PictureShareTest, ADecodeUnderWayForALargerSizeIsWaitedFor)
{
    const struct {
        int requested;
        bool taken;
    } rows[] = {{725, true}, {0, true}, {48, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.requested);
        std::promise<void> started, release;
        std::future<CPictureShare::Picture> decoding = std::async(std::launch::async, [&] {
            return share.Get(path, r.requested, r.requested, [&] {
                started.set_value();
                release.get_future().wait();
                return Solid(725, 725);
            });
        });
        started.get_future().wait();
        if (!r.taken) {
            // Answered while the decode is still under way.
            EXPECT_FALSE(share.FindCovering(path, 96, 96).pixels);
            release.set_value();
            EXPECT_TRUE(decoding.get().pixels);
            continue;
        }
        std::future<CPictureShare::Picture> found =
            std::async(std::launch::async, [&] { return share.FindCovering(path, 96, 96); });
        release.set_value();
        const CPictureShare::Picture decoded = decoding.get();
        EXPECT_EQ(found.get().pixels, decoded.pixels);
    }
}

} // namespace
