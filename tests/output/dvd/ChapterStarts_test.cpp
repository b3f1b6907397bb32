// A disc made from a project whose slides (of odd lengths, with transitions) start off the
// encoder's GOP grid, read as a player reads it: each chapter starts on the frame where its
// slide's transition begins, at PAL and at NTSC. The chapter times dvdnav gives, the start
// time of the navigation pack at the chapter's first cell and the picture a decoder shows
// first when it enters the disc there (an I picture of a closed GOP) all name that frame.
#include "tests/output/dvd/DiscFolder.h"
#include "tests/output/dvd/MakerProject.h"

#include "output/dvd/DvdMaker.h"
#include "tests/output/Probe.h"
#include "util/Settings.h"

#include <dvdread/nav_read.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Slide {
    double transition, display; // seconds
};

struct DiscCase {
    const char* name;
    bool pal;
    std::vector<Slide> slides;
    int maxGop; // pictures per GOP a DVD allows
};

void PrintTo(const DiscCase& c, std::ostream* os)
{
    *os << c.name;
}

// Slides 17 to 21 pictures apart (two GOPs, too short for a VOBU each) or just two
// shortest VOBUs apart, none on the 13 or 16 picture grid of the encoder's own GOPs.
const DiscCase kCases[] = {
    {"PAL", true, {{0.5, 1.22}, {0.36, 0.4}, {0.4, 0.4}, {0.28, 0.4}, {0.7, 1.14}, {0.5, 1.0}}, 15},
    {"NTSC", false, {{0.5, 1.3}, {0.4, 0.3}, {0.4, 0.4}, {0.3, 0.35}, {0.6, 1.5}, {0.5, 1.0}}, 18},
};

using probe::Be32;

struct Decoded {
    int64_t pts;
    AVPictureType type;
};

// Every picture of a program stream file as a decoder shows them (a picture that starts in
// a packet after another one has no time of its own).
std::vector<Decoded> DecodePictures(const std::string& path)
{
    std::vector<Decoded> pictures;
    probe::ForEachVideoFrame(path, [&](const AVFrame& f) { pictures.push_back({f.best_effort_timestamp, f.pict_type}); });
    return pictures;
}

class ChapterStarts : public ::testing::TestWithParam<DiscCase> {};

TEST_P(ChapterStarts, EachChapterStartsOnTheFirstFrameOfItsSlide)
{
    const DiscCase& c = GetParam();
    WriteSettingInt(QStringLiteral("PAL"), c.pal ? 1 : 0);
    const double fps = c.pal ? 25.0 : 30000.0 / 1001.0;
    const uint32_t period = c.pal ? 3600 : 3003; // 90 kHz ticks per picture

    QTemporaryDir dir;
    InstallAppModelHooks();
    CMainDoc document(false);
    ASSERT_TRUE(document.OnNewDocument());
    CProject& project = document.GetProject();
    CAlbum* album = project.GetGroup(0)->GetAlbum(0);
    // Each slide's first frame: where its transition in begins.
    std::vector<int> firstFrames;
    double at = 0;
    for (size_t s = 0; s < c.slides.size(); ++s) {
        CSlide slide;
        slide.AddItem(CAlbumItem(makertest::MakePicture(QDir(dir.path()), QStringLiteral("s%1.png").arg(s),
                                                        QColor::fromHsv(int(s) * 60, 200, 220), int(s))));
        slide.SetTransitionDuration(c.slides[s].transition);
        slide.SetDisplayDuration(c.slides[s].display);
        album->AddSlide(slide);
        firstFrames.push_back(int(std::lround(at * (c.pal ? 25.0 : 29.97))));
        at += c.slides[s].transition + c.slides[s].display;
    }
    project.GetMenu()->SetFlags(0);
    dvd::MakerOptions options;
    options.output = dir.filePath(QStringLiteral("disc"));
    dvd::CDvdMaker maker(project, options);
    ASSERT_TRUE(maker.Make(nullptr)) << maker.GetError().toStdString();

    // The chapters' times as a player lists them (each chapter's end is the next one's start).
    discfolder::Viewer viewer(options.output);
    ASSERT_NE(viewer.Nav(), nullptr);
    uint64_t* ends = nullptr;
    uint64_t duration = 0;
    const uint32_t chapters = dvdnav_describe_title_chapters(viewer.Nav(), 1, &ends, &duration);
    ASSERT_EQ(chapters, c.slides.size());
    std::vector<double> chapterTimes{0.0};
    for (uint32_t k = 0; k + 1 < chapters; ++k)
        chapterTimes.push_back(double(ends[k]) / 90000.0);
    free(ends);

    // The chapters' cells as libdvdread finds them.
    const discfolder::Reader disc(options.output);
    const ifo_handle_t* vts = disc.vts.get();
    ASSERT_TRUE(vts && vts->vts_ptt_srpt && vts->vts_pgcit);
    const ttu_t& parts = vts->vts_ptt_srpt->title[0];
    ASSERT_EQ(parts.nr_of_ptts, c.slides.size());
    dvd_file_t* vobs = DVDOpenFile(disc.dvd.get(), 1, DVD_READ_TITLE_VOBS);
    ASSERT_NE(vobs, nullptr);

    std::string report;
    uint32_t firstStart = 0;
    for (size_t k = 0; k < c.slides.size(); ++k) {
        SCOPED_TRACE("chapter " + std::to_string(k + 1));
        const double slideTime = firstFrames[k] / fps;
        char line[64];
        std::snprintf(line, sizeof line, "%s%.3f/%.3f", k ? " " : "", slideTime, chapterTimes[k]);
        report += line;
        EXPECT_LE(std::fabs(chapterTimes[k] - slideTime), 1.0 / fps + 1e-6)
            << "slide at " << slideTime << " s, chapter at " << chapterTimes[k] << " s";

        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[parts.ptt[k].pgcn - 1].pgc;
        const cell_playback_t& cell = pgc->cell_playback[pgc->program_map[parts.ptt[k].pgn - 1] - 1];
        const int sectors = int(cell.last_sector - cell.first_sector + 1);
        QByteArray packs(sectors * DVD_VIDEO_LB_LEN, '\0');
        ASSERT_EQ(DVDReadBlocks(vobs, int(cell.first_sector), size_t(sectors), reinterpret_cast<uint8_t*>(packs.data())),
                  sectors);
        // The cell begins with a navigation pack whose VOBU starts on the slide's first frame.
        ASSERT_EQ(Be32(reinterpret_cast<const uint8_t*>(packs.constData()) + 38), 0x1BFu);
        pci_t pci;
        navRead_PCI(&pci, reinterpret_cast<uint8_t*>(packs.data()) + 0x2D);
        const uint32_t start = pci.pci_gi.vobu_s_ptm;
        if (k == 0)
            firstStart = start;
        EXPECT_EQ(start - firstStart, uint32_t(firstFrames[k]) * period)
            << "VOBU " << double(start - firstStart) / period << " pictures in";

        // Entered there, the disc shows that frame first: an I picture of a closed GOP, then
        // every other picture of the cell.
        const QByteArray video = probe::VideoBytes(packs);
        const int gop = video.indexOf(QByteArray("\x00\x00\x01\xB8", 4));
        ASSERT_GE(gop, 0);
        ASSERT_LT(gop + 7, video.size());
        EXPECT_TRUE(uint8_t(video[gop + 7]) & 0x40) << "an open GOP";
        const QString cellFile = dir.filePath(QStringLiteral("cell%1.vob").arg(k + 1));
        QFile out(cellFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(packs);
        out.close();
        const std::vector<Decoded> shown = DecodePictures(QFile::encodeName(cellFile).toStdString());
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front().type, AV_PICTURE_TYPE_I);
        EXPECT_EQ(shown.front().pts, int64_t(start));
        if (k + 1 < c.slides.size()) {
            EXPECT_EQ(int(shown.size()), firstFrames[k + 1] - firstFrames[k]);
        }
    }
    DVDCloseFile(vobs);
    RecordProperty("slide/chapter seconds", report);
    EXPECT_EQ(disc.log.lines, std::vector<std::string>{});
    EXPECT_EQ(viewer.log.lines, std::vector<std::string>{});

    // No GOP of the title is longer than a DVD allows.
    const std::vector<Decoded> title =
        DecodePictures(QFile::encodeName(options.output + QStringLiteral("/VIDEO_TS/VTS_01_1.VOB")).toStdString());
    ASSERT_GT(title.size(), size_t(firstFrames.back()));
    int sinceIntra = 0;
    for (const Decoded& picture : title) {
        sinceIntra = picture.type == AV_PICTURE_TYPE_I ? 1 : sinceIntra + 1;
        EXPECT_LE(sinceIntra, c.maxGop) << "at " << picture.pts / double(period) << " pictures";
    }
}

INSTANTIATE_TEST_SUITE_P(Discs, ChapterStarts, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
