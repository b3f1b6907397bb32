// A video of 8192 x 8192 pictures opened in the running program with the timeline current and
// three frames rendered: the file is opened and decoded to its first frame once, and the
// timeline's preview, its thumbnail and every render lane show that frame.
#include "AppTestSupport.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMgr.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "media/FfVideoReader.h"
#include "media/ThumbCache.h"
#include "render/AlbumFrameSrc.h"
#include "tests/media/VideoFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class VideoDecodes : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
    }
    QTemporaryDir dir;
};

TEST_F(VideoDecodes, ABigClipIsOpenedAndDecodedToItsFirstFrameOnce)
{
    const QString made = vidfix::Flat8192H264();
    if (made.isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    // A name of this test's own, so that nothing of the file is known yet.
    const QString clip = dir.filePath(QStringLiteral("-big clip 'one'.mp4"));
    ASSERT_TRUE(QFile::copy(made, clip));
    const QString project = dir.filePath(QStringLiteral("clip.ovt"));
    {
        CMainDoc document(false);
        document.OnNewDocument();
        CSlide slide;
        slide.AddItem(CVideo(clip));
        document.GetProject().GetAlbum(0)->AddSlide(slide);
        ASSERT_TRUE(document.OnSaveDocument(project));
    }
    CPanelMain* panel = app->GetMainView()->GetPanelMgr()->GetMainPanel();
    panel->ShowTimeline();
    const CFfVideoReader::Counts& counts = CFfVideoReader::ProcessCounts();
    const int64_t opens = counts.opens, firstFrames = counts.firstFrames;
    ASSERT_TRUE(app->OpenDocumentFile(project));
    CExtThumbCache& thumbs = GetExtThumbCache();
    EXPECT_TRUE(apptest::WaitFor([&] { return !thumbs.Find(clip).isNull(); }));
    if (const QImage thumb = thumbs.Find(clip); !thumb.isNull()) {
        EXPECT_NEAR(qGreen(thumb.pixel(thumb.width() / 2, thumb.height() / 2)), 128, 12); // the grey frame
    }

    // Three frames as the show starts (faded in from black), then three in the slide's middle.
    CAlbum* album = panel->GetCurrentList()->GetAlbum();
    double display = 0.0, transition = 0.0;
    album->GetSlide(0)->GetDurations(&display, &transition, nullptr);
    const int middle = int((transition + display / 2.0) * 25.0);
    CAlbumFrameSrc frames;
    frames.SetAlbum(album, nullptr);
    const int size[2] = {720, 576};
    ASSERT_EQ(frames.Open(size, 1.0, 25.0, 0, nullptr), 1);
    for (const int f : {0, 1, 2, middle, middle + 1, middle + 2}) {
        SCOPED_TRACE(f);
        int stride = 0;
        const uint8_t* pixels = frames.GetFrame(f, &stride);
        ASSERT_NE(pixels, nullptr);
        if (f >= middle) {
            const uint8_t* centre = FrameTopRow(pixels, stride, 576) + ptrdiff_t(288) * stride + 360 * 4;
            EXPECT_NEAR(centre[1], 128, 12); // the clip, on every lane
        }
    }
    EXPECT_EQ(counts.firstFrames - firstFrames, 1);
    EXPECT_EQ(counts.opens - opens, 1);
}

} // namespace
