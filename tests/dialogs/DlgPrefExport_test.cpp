// The video preferences reach the export: a logo and its corner chosen on the Video page
// show up in that corner of the frames of a rendered video.
#include "dialogs/DlgPrefVid.h"

#include "controls/CtrlComboBox.h"
#include "core/Album.h"
#include "core/ControlServices.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "output/WebEngine.h"
#include "tests/output/JobOwner.h"
#include "tests/output/Probe.h"
#include "util/Settings.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Mean luma of a 12 x 12 square 8 pixels inside each corner of the middle frame:
// top left, top right, bottom left, bottom right.
std::array<int, 4> CornerLuma(const std::string& path)
{
    // The measurements are kept for each frame because the middle one can be picked only once the
    // number of frames is known.
    std::vector<std::array<int, 4>> frames;
    probe::ForEachVideoFrame(path, [&](const AVFrame& frame) {
        std::array<int, 4> luma{};
        const int w = frame.width, h = frame.height;
        // The far squares start 20 pixels before the edge: 12 for the square and 8 for the margin.
        // In a frame 352 wide that is 332 to 343. A frame must be at least 20 pixels in each
        // direction.
        const int xs[4] = {8, w - 20, 8, w - 20};
        const int ys[4] = {8, 8, h - 20, h - 20};
        for (int c = 0; c < 4; ++c) {
            long sum = 0;
            // Rows are stepped by linesize, not width, because a decoder may pad each row.
            for (int y = ys[c]; y < ys[c] + 12; ++y)
                for (int x = xs[c]; x < xs[c] + 12; ++x)
                    sum += frame.data[0][y * frame.linesize[0] + x];
            luma[std::size_t(c)] = int(sum / 144);
        }
        frames.push_back(luma);
    });
    // Without any frame the result is four zeros, which fails the bright check instead of reading
    // out of range.
    return frames.empty() ? std::array<int, 4>{} : frames[frames.size() / 2];
}

TEST(PrefExport, TheLogoCornerChosenInThePreferencesIsWhereTheExportedFramesShowIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage logo(288, 216, QImage::Format_RGB32);
    logo.fill(Qt::white);
    const QString logoPath = dir.filePath(QStringLiteral("mark.png"));
    ASSERT_TRUE(logo.save(logoPath));
    QImage photo(160, 120, QImage::Format_RGB32);
    // This blue has a luma of about 45 to 55, well under the limit of 100 for corners without the
    // logo.
    photo.fill(QColor(30, 30, 160));
    const QString photoPath = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(photoPath));
    WriteSettingInt(QStringLiteral("AspRatio"), 0);
    WriteSettingInt(QStringLiteral("UseMpegOnly"), 1);

    CProject project;
    // The album pointer stays valid when the group moves into the project, since only the
    // ownership changes hands.
    auto group = std::make_unique<CAlbumGrp>();
    CAlbum* album = group->AddAlbum(std::make_unique<CAlbum>());
    ASSERT_EQ(project.AddGroup(std::move(group)), 1);
    ASSERT_EQ(project.SetCurrentAlbum(album), 1);
    CSlide slide;
    slide.SetTransitionDuration(0.2);
    slide.SetDisplayDuration(1.0);
    slide.AddItem(CImage(photoPath));
    album->AddSlide(slide);

    // The picture chooser picks the logo.
    struct Chooser : ISideBarServices {
        QString logo;
        QStringList BrowseFiles(const QString&, const QStringList&, const QStringList&) override { return {logo}; }
    };
    auto chooser = std::make_unique<Chooser>();
    // The path is set before the chooser is handed over, because the services take ownership of
    // it.
    chooser->logo = logoPath;
    SetSideBarServices(std::move(chooser));
    struct Case {
        int corner;
        int bright; // index in CornerLuma
    };
    // Corner values 1 to 4 pair with CornerLuma indexes 0 to 3, so corner 3 expects its light
    // square at the bottom left.
    for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 3}}) {
        SCOPED_TRACE(c.corner);
        {
            // The page is gone before the export starts, so the logo can reach the job only
            // through what Save stored.
            CDlgPrefVid page;
            page.OnLogoBrowse();
            page.GetCornerList()->setCurrentIndex(c.corner);
            page.OnCornerChanged();
            page.Save();
        }
        ASSERT_EQ(GetSettingInt(QStringLiteral("WmStdPos"), -1), c.corner);

        // Each corner renders into its own file, so frames of an earlier round cannot be measured
        // by mistake.
        const QString video = dir.filePath(QStringLiteral("web%1.mpg").arg(c.corner));
        project.GetBurnInfo()->SetVideoFile(video);
        CWebEngine job;
        job.SetProject(&project);
        jobtest::Owner owner;
        ASSERT_TRUE(job.Start(&owner.sink));
        ASSERT_TRUE(owner.WaitForEnd(120000));
        ASSERT_EQ(owner.Finals().back().code, CAsyncThread::kCodeDone);

        const std::array<int, 4> luma = CornerLuma(QFile::encodeName(video).toStdString());
        // The three other corners must stay dark, so a logo that fills the frame or sits in the
        // wrong place fails too.
        for (int i = 0; i < 4; ++i) {
            if (i == c.bright)
                EXPECT_GT(luma[std::size_t(i)], 200) << i;
            else
                EXPECT_LT(luma[std::size_t(i)], 100) << i;
        }
    }
    SetSideBarServices(nullptr);
    WriteSettingString(QStringLiteral("WmStd"), QString());
}

} // namespace
