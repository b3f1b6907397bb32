// A large picture opened in the running program with the timeline current: the preview
// decodes it for its slide, and the timeline's thumbnail is made from that picture rather
// than from the file again.
#include "AppTestSupport.h"
#include "app/PanelMain.h"
#include "app/PanelMgr.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "media/ThumbCache.h"
#include "tests/media/LargePictures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PictureDecodes : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
    }
    QTemporaryDir dir;
};

TEST_F(PictureDecodes, TheTimelinesThumbnailIsMadeFromTheSlidesPicture)
{
    // Translucent grey (128 at alpha 128): 191 over the thumbnail's white.
    const QString picture = dir.filePath(QStringLiteral("rgba.png"));
    ASSERT_TRUE(fixtures::WriteFile(picture, largepictures::PngOfOneColour(4000, 8, 6, 0x80)));
    const QString project = dir.filePath(QStringLiteral("large.ovt"));
    {
        CMainDoc document(false);
        document.OnNewDocument();
        document.GetProject().GetAlbum(0)->AddItemSlide(CImage(picture));
        ASSERT_TRUE(document.OnSaveDocument(project));
    }
    app->GetMainView()->GetPanelMgr()->GetMainPanel()->ShowTimeline();
    CExtThumbCache& thumbs = GetExtThumbCache();
    const int decodes = thumbs.GetDecodeCount();
    ASSERT_TRUE(app->OpenDocumentFile(project));
    ASSERT_TRUE(apptest::WaitFor([&] { return !thumbs.Find(picture).isNull(); }));
    EXPECT_EQ(thumbs.GetDecodeCount(), decodes);
    const QImage thumb = thumbs.Find(picture);
    for (const QPoint at : {QPoint(48, 48), QPoint(2, 2), QPoint(93, 93)}) {
        const QColor colour = thumb.pixelColor(at);
        EXPECT_NEAR(colour.red(), 191, 3) << at.x() << "," << at.y();
        EXPECT_NEAR(colour.blue(), 191, 3) << at.x() << "," << at.y();
    }
}

} // namespace
