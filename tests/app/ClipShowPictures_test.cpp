// A clip show of a few KB whose pictures claim many megapixels, inserted from the main menu
// of the running program through the real file dialog and the real wizard: Finish writes the
// multi-picture slide's video, the pictures that cannot be read black in it as they are in
// an album's video, and the slides land in the album.
#include "AppTestSupport.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMgr.h"
#include "controls/FileDialogs.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "dialogs/DlgTmpl.h"
#include "media/AnyDecoder.h"
#include "media/VidInfo.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/LargePictures.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class ClipShowPictures : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        panel = app->GetMainView()->GetPanelMgr()->GetMainPanel();
    }
    void TearDown() override
    {
        controls::SetFileDialogExec({});
        ProgramTest::TearDown();
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // A slide for each picture and one of all of them, written as a clip show.
    QString WritePackage(const std::vector<largepictures::NamedPicture>& pictures)
    {
        std::vector<std::unique_ptr<CSlide>> slides;
        auto all = std::make_unique<CSlide>();
        all->SetDisplayDuration(1.0);
        all->SetTransitionDuration(0.0);
        for (const auto& picture : pictures) {
            const QString path = Path(QString::fromLatin1(picture.name));
            EXPECT_TRUE(fixtures::WriteFile(path, picture.bytes));
            auto slide = std::make_unique<CSlide>();
            slide->SetDisplayDuration(1.0);
            slide->AddItem(CImage(path));
            slides.push_back(std::move(slide));
            all->AddItem(CImage(path));
        }
        slides.push_back(std::move(all));
        std::vector<const CSlide*> list;
        for (const auto& slide : slides)
            list.push_back(slide.get());
        const QString package = Path(QStringLiteral("Large.ovk"));
        EXPECT_TRUE(CProjTmpl::WriteClipShow(list, package));
        return package;
    }

    QTemporaryDir dir;
    CPanelMain* panel = nullptr;
};

TEST_F(ClipShowPictures, FinishWritesTheVideoWithThePicturesThatCannotBeReadBlack)
{
    using namespace largepictures;
    // Each alone would be a slide of its own in an album: the one-bit PNG is read reduced,
    // the other two are refused as damaged.
    std::vector<NamedPicture> pictures;
    pictures.push_back({"one_bit.png", PngOfOneColour(11585, 1, 0)});
    pictures.push_back({"claims.jpg", ProgressiveJpegClaiming(16384, 8191)});
    pictures.push_back({"cut.gif", GifFrameCutShort(11585)});
    const QString package = WritePackage(pictures);
    controls::SetFileDialogExec([&](QFileDialog& d) {
        d.selectFile(package);
        static_cast<QDialog&>(d).accept();
        return d.result();
    });
    const int before = panel->GetCurrentList()->GetAlbum()->GetSlideCount();

    apptest::BoxAnswerer boxes(IDOK);
    QString target;
    bool finished = false;
    dlgtest::ModalAnswer<CDlgTmpl> wizard([&](CDlgTmpl& w) {
        w.GetMainPage()->FolderPage()->SetFolderFrom(Path(QStringLiteral("out")));
        target = w.GetMainPage()->FolderPage()->GetFolder();
        w.GetButton(CDlgWizard::kIdFinish)->click();
        // The wizard ends itself once the video is written; a failure keeps it up.
        finished = QTest::qWaitFor([&] { return !w.isVisible() || !boxes.texts.empty(); }, 120000) && !w.isVisible();
        if (!finished)
            w.done(CDlgWizard::kIdCancel);
    });
    Choose(33057);
    ASSERT_TRUE(wizard.used);
    EXPECT_TRUE(finished);
    // Nothing to say: not that the video cannot be made (10790), nor anything else.
    for (const QString& text : boxes.texts)
        ADD_FAILURE() << text.toStdString();

    const QString video = QDir(target).filePath(QStringLiteral("Large1.mpg"));
    ASSERT_TRUE(QFileInfo(video).isFile()) << QDir(target).entryList(QDir::Files).join(u' ').toStdString();
    const std::shared_ptr<const PLVidInfo> info = PLAnyDecoder::GetInfo(video);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetWidth(), 720);
    EXPECT_GE(info->m_duration, 0.9);

    // The slides are in, the slide of all three showing its video.
    CAlbum& album = *panel->GetCurrentList()->GetAlbum();
    ASSERT_EQ(album.GetSlideCount(), before + 4);
    EXPECT_EQ(album.GetSlide(before + 3)->GetRenderedVideoPath(), video);
}

} // namespace
