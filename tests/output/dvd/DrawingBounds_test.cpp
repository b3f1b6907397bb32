// What drawing a disc costs when a project holds sizes no dialog sets: a slide's DVD
// subtitle with an outline far wider than the picture, or letters far larger, as a project
// file stores them. The subtitle is drawn as at the widest outline the picture shows, the
// built program `quillary --make-dvd` makes the disc and leaves no work behind, and a stop
// while the subtitles are drawn is honoured as it is while encoding.
#include "tests/output/dvd/MakerProject.h"

#include "core/ProjMenu.h"
#include "output/dvd/MenuVob.h"
#include "output/dvd/TitleSubtitles.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <string>

using namespace std::chrono_literals;

namespace {

using dvd::CTitleSubtitles;
using dvd::StreamAttributes;

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

bool LeftWork(const QString& folder)
{
    for (const QString& entry : makertest::Entries(folder))
        if (entry.startsWith(QLatin1String(".quillary-dvd-")))
            return true;
    return false;
}

CStyledString Subtitle(uint32_t size, int outline)
{
    CStyledString s;
    s.SetText(QStringLiteral("Harbour at dawn"));
    s.SetFace(QStringLiteral("DejaVu Sans"));
    s.SetSize(size);
    s.SetStyle(SsBold | SsCenter | SsBottom);
    s.SetOutlineWidth(outline);
    return s;
}

StreamAttributes Pal()
{
    StreamAttributes a;
    a.pal = true;
    a.height = 576;
    return a;
}

// An outline reaching past the whole picture shows nothing more: every width beyond draws
// the picture the widest one draws (letters over the outline colour).
TEST(SubtitleBounds, AnOutlineWiderThanThePictureDrawsAsTheWidestShown)
{
    const StreamAttributes a = Pal();
    const QImage widest = CTitleSubtitles::Draw(Subtitle(28, 2 * 1024), a, 90);
    review::Save(widest, QStringLiteral("subtitle_outline_beyond_the_frame"), QStringLiteral("dvd"));
    review::Save(CTitleSubtitles::Draw(Subtitle(28, 40), a, 90), QStringLiteral("subtitle_outline_40"),
                 QStringLiteral("dvd"));
    int letters = 0, outline = 0;
    for (int y = 0; y < widest.height(); ++y)
        for (int x = 0; x < widest.width(); ++x) {
            const QRgb c = widest.pixel(x, y) & 0xFFFFFF;
            letters += c == 0x000000;
            outline += c == 0xFF0000;
        }
    EXPECT_GT(letters, 0);
    EXPECT_EQ(letters + outline, widest.width() * widest.height());
    for (const int width : {4000, 100000, INT_MAX}) {
        SCOPED_TRACE(width);
        bool codes = false;
        const QImage drawn = CTitleSubtitles::Draw(Subtitle(28, width), a, 90, &codes);
        EXPECT_TRUE(codes);
        EXPECT_TRUE(drawn == widest);
    }
    // Letters far beyond any size are fitted into the safe area as the largest are.
    EXPECT_TRUE(CTitleSubtitles::Draw(Subtitle(UINT32_MAX, INT_MAX), a, 90) ==
                CTitleSubtitles::Draw(Subtitle(CStyledString::kMaxSize, INT_MAX), a, 90));

    // A menu button's label likewise: its letters and outline as large as any are drawn.
    const auto menu = [&](uint32_t size, int outline) {
        CProjMenuPage page(CProjMenuPage::MainPage, 0);
        page.SetItemCount(MenuItemLink, 1);
        CProjMenuPageItem* item = page.GetItem(MenuItemLink, 0);
        item->SetRect({250, 250, 550, 350});
        item->SetLinkIndex(0);
        item->GetLabel().CopyFrom(Subtitle(size, outline));
        item->GetLabel().SetOutlineColor(0xFFFFFF);
        CMenuNavigation::Button button;
        button.item = item;
        button.rect = item->GetRect();
        StreamAttributes attributes = a;
        attributes.subpicStreams = 1;
        return dvd::RenderMenuPage(page, {button}, {dvd::Command{}}, attributes, 0x00FFFF, 0x0000FF).frame;
    };
    const QImage label = menu(UINT32_MAX, INT_MAX);
    review::Save(label, QStringLiteral("menu_label_beyond_the_frame"), QStringLiteral("dvd"));
    EXPECT_TRUE(label == menu(CStyledString::kMaxSize, CStyledString::kMaxOutlineWidth));
}

// The sizes as a project file holds them: the disc is made, as for any subtitle, and
// nothing is left beside it but the image.
struct HostileCase {
    const char* name;
    uint32_t size;
    int outline;
};

const HostileCase kHostileCases[] = {
    {"Outline4000", 28, 4000},
    {"Outline100000", 28, 100000},
    {"OutlineIntMax", 28, INT_MAX},
    {"LettersAndOutlineAtTheirEnds", UINT32_MAX, INT_MAX},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileSubtitle : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSubtitle, TheDiscIsMadeAndNothingElseIsLeft)
{
    const HostileCase& c = GetParam();
    QTemporaryDir dir, logs;
    const QString project = dir.filePath(QStringLiteral("coast.ovt"));
    ASSERT_NO_FATAL_FAILURE(makertest::WriteSubtitledProject(
        project, {{2, 1}, {{0, "Harbour at dawn", "DejaVu Sans", c.size, SsBold | SsCenter | SsBottom, c.outline},
                           {1, "Boats", "DejaVu Sans", 24, SsCenter | SsBottom, 2}},
                  0x00FFFF, 0x8B0000}));
    const QString iso = dir.filePath(QStringLiteral("coast.iso"));
    makertest::Run run({"--make-dvd", Native(iso), Native(project)}, logs.filePath(QStringLiteral("err.txt")));
    EXPECT_EQ(run.Wait(), 0) << run.Errors().toStdString();
    EXPECT_FALSE(run.Errors().contains(QStringLiteral("quillary: "))) << run.Errors().toStdString();
    EXPECT_TRUE(QFileInfo(iso).isFile());
    EXPECT_FALSE(LeftWork(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(MakeDvd, HostileSubtitle, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop while the subtitles of a long album are drawn, before any of it is encoded: the
// run ends within seconds, saying so after the note on the album's chapters, nothing left.
TEST(SubtitleDrawingStops, TermWhileTheSubtitlesAreDrawn)
{
    QTemporaryDir dir, logs;
    const QString project = dir.filePath(QStringLiteral("long.ovt"));
    std::vector<makertest::SubtitleSpec> subtitles;
    constexpr int kSlides = 600;
    for (int k = 0; k < kSlides; ++k)
        subtitles.push_back({k,
                             "We walked along the harbour wall and watched the fishing boats come in at dusk, "
                             "one by one, until the last light had gone from the water and the lamps came on",
                             "DejaVu Sans", 10, SsCenter | SsBottom, 1});
    ASSERT_NO_FATAL_FAILURE(
        makertest::WriteSubtitledProject(project, {{kSlides, 1}, subtitles, 0x00FFFF, 0x8B0000, 0.5, 0.0}));
    const QStringList before = makertest::Entries(dir.path());
    const QString iso = dir.filePath(QStringLiteral("long.iso"));
    makertest::Run run({"--make-dvd", Native(iso), Native(project)}, logs.filePath(QStringLiteral("err.txt")));
    // The work folder is there, and no album is being encoded yet.
    const auto encoding = [&] {
        for (const QString& entry : makertest::Entries(dir.path()))
            if (entry.endsWith(QLatin1String(".mpg")))
                return true;
        return false;
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return LeftWork(dir.path()); }, 120000)) << run.Errors().toStdString();
    ASSERT_FALSE(encoding());
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(run.Pid(), SIGTERM), 0);
    EXPECT_EQ(run.Wait(30s), 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
    const QStringList said = run.Errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 2) << run.Errors().toStdString();
    EXPECT_TRUE(said[0].contains(QLatin1String("a chapter starts every"))) << said[0].toStdString();
    EXPECT_TRUE(said[1].contains(QLatin1String("stopped"))) << said[1].toStdString();
    EXPECT_EQ(makertest::Entries(dir.path()), before);
}

} // namespace
