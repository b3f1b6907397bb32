// Clip shows inserted from the main menu of the running program through the real file
// dialog and the real wizard. A clip show of a few KB whose pictures claim many megapixels:
// Finish writes the multi-picture slide's video, the pictures that cannot be read black in it
// as they are in an album's video, and the slides land in the album. The same when the user's
// own replacement cannot be read at Finish.
#include "AppTestSupport.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMgr.h"
#include "controls/CtrlComboBox.h"
#include "controls/FileDialogs.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "dialogs/DlgRenderFmt.h"
#include "dialogs/DlgTmpl.h"
#include "editors/CtrlPicList.h"
#include "media/AnyDecoder.h"
#include "media/VidInfo.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/LargePictures.h"

#include <QDir>
#include <QFile>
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

    // Chooses the clip show in the file dialog of the insert command; then the picture files.
    void AnswerFileDialogs(const QString& package, QStringList pictures)
    {
        controls::SetFileDialogExec([package, pictures](QFileDialog& d) mutable {
            const bool clipShow = d.nameFilters().join(u' ').contains(QStringLiteral("ovk"));
            if (!clipShow && pictures.isEmpty())
                return int(QDialog::Rejected);
            d.selectFile(clipShow ? package : pictures.takeFirst());
            static_cast<QDialog&>(d).accept();
            return d.result();
        });
    }

    // Inserts the clip show from the main menu; in the wizard, `prepare` runs, the target
    // folder is set below the test's folder and Finish is clicked as a person clicks. True
    // when the wizard ended by itself (it is cancelled when it does not); every message box it
    // showed fails the test.
    bool InsertAndFinish(const QString& package, const QStringList& pictures,
                         const std::function<void(CDlgTmpl&)>& prepare, QString& target)
    {
        AnswerFileDialogs(package, pictures);
        apptest::BoxAnswerer boxes(IDOK);
        bool ended = false;
        dlgtest::ModalAnswer<CDlgTmpl> wizard([&](CDlgTmpl& w) {
            if (prepare)
                prepare(w);
            w.GetMainPage()->FolderPage()->SetFolderFrom(Path(QStringLiteral("out")));
            target = w.GetMainPage()->FolderPage()->GetFolder();
            QTest::mouseClick(w.GetButton(CDlgWizard::kIdFinish), Qt::LeftButton);
            // The wizard ends itself once the videos are written; a failure keeps it up.
            ended = QTest::qWaitFor([&] { return !w.isVisible() || !boxes.texts.empty(); }, 120000) && !w.isVisible();
            if (!ended) {
                ADD_FAILURE() << "still open after Finish: rendering " << w.IsRendering() << ", Finish enabled "
                              << w.GetButton(CDlgWizard::kIdFinish)->isEnabled() << ", " << w.RenderedPaths().size()
                              << " rendered";
                w.done(CDlgWizard::kIdCancel);
            }
        });
        Choose(33057);
        EXPECT_TRUE(wizard.used);
        for (const QString& text : boxes.texts)
            ADD_FAILURE() << text.toStdString();
        return ended;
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
    const int before = panel->GetCurrentList()->GetAlbum()->GetSlideCount();
    QString target;
    // Nothing to say: not that the video cannot be made (10790), nor anything else.
    ASSERT_TRUE(InsertAndFinish(package, {}, {}, target));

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

// Two slides of two pictures each, the fourth picture replaced by one that cannot be read
// when Finish is pressed: the wizard renders both slides, the picture black as in an album's
// video, hands the videos to the album and closes, as with readable pictures.
TEST_F(ClipShowPictures, FinishWithAReplacementThatCannotBeReadRendersAndCloses)
{
    const QString video = Path(QStringLiteral("clip.mpg"));
    const struct Row {
        const char* what;
        QString replacement;
        std::function<void()> beforeFinish;
    } rows[] = {
        {"text named as a picture", Path(QStringLiteral("broken.png")), {}},
        {"text named as a video", video, {}},
        {"a picture gone after it was chosen", Path(QStringLiteral("gone.png")),
         [this] { ASSERT_TRUE(QFile::remove(Path(QStringLiteral("gone.png")))); }},
    };
    std::vector<std::unique_ptr<CSlide>> slides;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int s = 0; s < 2; ++s) {
        auto slide = std::make_unique<CSlide>();
        slide->SetDisplayDuration(1.0);
        slide->SetTransitionDuration(0.0);
        for (int k = 0; k < 2; ++k)
            slide->AddItem(CImage(apptest::MakePicture(dir, QStringLiteral("own%1.png").arg(2 * s + k),
                                                       colours[2 * s + k])));
        slides.push_back(std::move(slide));
    }
    const QString package = Path(QStringLiteral("Pairs.ovk"));
    ASSERT_TRUE(CProjTmpl::WriteClipShow({slides[0].get(), slides[1].get()}, package));

    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const QString& text : {Path(QStringLiteral("broken.png")), video}) {
            QFile file(text);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write("this is no picture at all"), 25);
        }
        apptest::MakePicture(dir, QStringLiteral("gone.png"), Qt::magenta);
        const int before = panel->GetCurrentList()->GetAlbum()->GetSlideCount();
        QString target;
        ASSERT_TRUE(InsertAndFinish(package, {r.replacement}, [&](CDlgTmpl& w) {
            CDlgTmplMainPic* pictures = w.GetMainPage()->PicturePage();
            CCtrlPicList* list = pictures->List();
            QRect item;
            ASSERT_EQ(list->GetItemCount(), 4);
            ASSERT_TRUE(list->GetItemRect(3, item));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
            QTest::mouseClick(pictures->ReplaceButton(), Qt::LeftButton);
            EXPECT_EQ(pictures->SlotPath(3), r.replacement);
            if (r.beforeFinish)
                r.beforeFinish();
            auto* format = static_cast<CDlgRenderMpgAvi*>(w.GetOutputPage()->GetFormatPage());
            format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
        }, target));

        // Both videos are written and shown by their slides.
        CAlbum& album = *panel->GetCurrentList()->GetAlbum();
        ASSERT_EQ(album.GetSlideCount(), before + 2);
        for (int n = 1; n <= 2; ++n) {
            const QString made = QDir(target).filePath(QStringLiteral("Pairs%1.mpg").arg(n));
            EXPECT_TRUE(QFileInfo(made).isFile()) << made.toStdString();
            EXPECT_EQ(album.GetSlide(before + n - 1)->GetRenderedVideoPath(), made);
        }
        EXPECT_EQ(album.GetSlide(before + 1)->GetItem(1)->GetPath(), r.replacement);
    }
}

} // namespace
