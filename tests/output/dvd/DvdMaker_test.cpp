// The DVD maker on its own: a stop asked through the progress at any stage of the run (an
// album, a menu, the assembly, the image) ends it with nothing left, the disc target
// writes through the burner into a file drive, and a subtitle no disc can show is named.
#include "tests/output/dvd/MakerProject.h"

#include "output/dvd/DvdMaker.h"
#include "core/BurnInfo.h"
#include "util/Progress.h"
#include "util/Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using makertest::Entries;

namespace {

// Goes on until the percent reaches `stopAt`, noting the status texts.
class StopAt : public IProgress {
public:
    explicit StopAt(int stopAt) : m_stopAt(stopAt) {}
    int Progress(int percent) override
    {
        last = percent;
        return percent < m_stopAt ? 1 : 0;
    }
    void SetStatusText(const char* text) override { statuses.push_back(text ? text : ""); }
    int last = -1;
    std::vector<std::string> statuses;

private:
    int m_stopAt;
};

class DvdMakerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = projects.filePath(QStringLiteral("show.ovt"));
        ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(path, makertest::Shape{{{2, 1}, {1}}}));
        ASSERT_TRUE(document.OnOpenDocument(path));
    }
    // The work folders of runs in the system's temporary folder.
    static QStringList WorkInTemp()
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral(".quillary-dvd-*")}, QDir::AllEntries | QDir::Hidden);
    }

    QTemporaryDir projects;
    QTemporaryDir out;
    CMainDoc document{false};
};

struct StopCase {
    const char* name;
    int stopAt;       // percent
    const char* step; // the status text the run had reached
};

const StopCase kStopCases[] = {
    {"BeforeAnything", 0, ""},
    {"InTheFirstAlbum", 10, "Making the album"},
    {"InTheLastAlbum", 70, "Making the album"},
    {"InAMenu", 88, "Making menu page"},
    {"InTheAssembly", 92, "Putting the disc together"},
    {"InTheImage", 97, "Writing the disc image"},
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class DvdMakerStops : public DvdMakerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DvdMakerStops, AStopLeavesNothingAndNoError)
{
    const StopCase& c = GetParam();
    dvd::MakerOptions options;
    options.target = dvd::MakerOptions::Target::kImage;
    options.output = out.filePath(QStringLiteral("show.iso"));
    dvd::CDvdMaker maker(document.GetProject(), options);
    StopAt progress(c.stopAt);
    EXPECT_FALSE(maker.Make(&progress));
    EXPECT_TRUE(maker.WasStopped());
    EXPECT_EQ(maker.GetError(), QString());
    EXPECT_GE(progress.last, c.stopAt);
    if (*c.step) {
        ASSERT_FALSE(progress.statuses.empty());
        EXPECT_NE(progress.statuses.back().find(c.step), std::string::npos) << progress.statuses.back();
    }
    EXPECT_EQ(Entries(out.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(DvdMaker, DvdMakerStops, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DvdMakerTest, ADiscIsWrittenThroughTheBurnerAndItsImageGoes)
{
    const QStringList before = WorkInTemp();
    const QString drive = out.filePath(QStringLiteral("drive.img"));
    dvd::MakerOptions options;
    options.target = dvd::MakerOptions::Target::kDisc;
    options.output = QStringLiteral("stdio:") + drive;
    options.volumeId = QStringLiteral("show");
    dvd::CDvdMaker maker(document.GetProject(), options);
    StopAt progress(101);
    ASSERT_TRUE(maker.Make(&progress)) << maker.GetError().toStdString();
    QFile disc(drive);
    ASSERT_TRUE(disc.open(QIODevice::ReadOnly));
    disc.seek(16 * 2048);
    const QByteArray descriptor = disc.read(48);
    EXPECT_EQ(descriptor.mid(1, 5), QByteArray("CD001"));
    EXPECT_EQ(descriptor.mid(40, 4), QByteArray("SHOW"));
    EXPECT_EQ(progress.last, 100);
    EXPECT_EQ(Entries(out.path()), QStringList{QStringLiteral("drive.img")});
    EXPECT_EQ(WorkInTemp(), before);
}

// A subtitle too fine for a DVD sub-picture (one long word of tiny letters) is named by its
// album and slide before the album is encoded, and nothing is left.
TEST_F(DvdMakerTest, ASubtitleTooFineForADiscIsNamedAndNothingIsMade)
{
    CAlbum* album = document.GetProject().GetAlbum(0);
    ASSERT_NE(album, nullptr);
    CSlide::CSubtitle& subtitle = album->GetSlide(1)->GetSubtitle();
    subtitle.SetText(QString(400, QLatin1Char('m')));
    subtitle.SetSize(6);
    subtitle.SetOutlineWidth(1);
    dvd::MakerOptions options;
    options.target = dvd::MakerOptions::Target::kImage;
    options.output = out.filePath(QStringLiteral("show.iso"));
    dvd::CDvdMaker maker(document.GetProject(), options);
    StopAt progress(101);
    EXPECT_FALSE(maker.Make(&progress));
    EXPECT_FALSE(maker.WasStopped());
    EXPECT_EQ(maker.GetError(), QStringLiteral("The subtitle of slide 2 in the album %1 is too fine for a DVD "
                                               "subtitle: give it larger letters.")
                                    .arg(album->GetDisplayName(false)));
    EXPECT_LT(progress.last, 10);
    EXPECT_EQ(Entries(out.path()), QStringList());
}

TEST(DvdMakerNames, VolumeIdsKeepTheirLettersAndDigits)
{
    const struct {
        const char* name;
        const char* id;
    } cases[] = {
        {"trip", "TRIP"},
        {"Summer 2024 - Brittany", "SUMMER_2024___BRITTANY"},
        {"été", "T"},
        {"---", "DVD"},
        {"a-very-long-name-of-a-holiday-in-the-mountains", "A_VERY_LONG_NAME_OF_A_HOLIDAY_IN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvd::CDvdMaker::VolumeIdFor(QString::fromUtf8(c.name)), QString::fromLatin1(c.id)) << c.name;
}

// The disc's name: the preferences' volume label as the Output page shows it, else the
// project's name, else "DVD".
TEST(DvdMakerNames, TheDiscIsNamedByTheVolumeLabelElseByTheProject)
{
    const QString key = QStringLiteral("VolLabel");
    const struct {
        const char* label; // stored; null: none
        const char* document;
        const char* id;
    } cases[] = {
        {nullptr, "/shows/trip.ovt", "ORVANTEX"},                      // the label's default
        {"HOLIDAY", "/shows/trip.ovt", "HOLIDAY"},
        {"summer 2024 x", "/shows/trip.ovt", "SUMMER20"},              // as the page shows it
        {"~~~", "/shows/trip.ovt", "ORVANTEX"},                        // nothing the page keeps
        {"ÉTÉ", "/shows/trip.ovt", "T"},                               // the letters a volume takes
        {"ÉÉ", "/shows/-our 'trip' \"2024\".ovt", "OUR__TRIP___2024"}, // none: the project's name
        {"ÉÉ", "", "DVD"},                                             // nor a name
    };
    for (const auto& c : cases) {
        if (c.label)
            ASSERT_TRUE(WriteSettingString(key, QString::fromUtf8(c.label)));
        else
            ASSERT_TRUE(DeleteProfileValue(QStringLiteral("Settings"), key));
        const QString document = QString::fromUtf8(c.document);
        SetDocumentPathFn([document] { return document; });
        EXPECT_EQ(dvd::CDvdMaker::DiscVolumeId(), QString::fromLatin1(c.id)) << (c.label ? c.label : "none");
    }
    SetDocumentPathFn({});
    DeleteProfileValue(QStringLiteral("Settings"), key);
}

} // namespace
