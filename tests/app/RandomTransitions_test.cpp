// Album > Random Transitions in the running main window counts the slides whose transition,
// as it plays, is no longer what it was: a slide that draws the transition and settings it
// had is not counted, and when none changed the album is left as it was, without a box and
// without an undo step. Undo brings every changed slide back.
#include "AppTestSupport.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "core/Album.h"
#include "core/EffectMgr.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "platform/Random.h"
#include "util/AppContext.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCmdRandomTransitions = 32874;
constexpr int kCmdUndo = 57643;
constexpr unsigned kTextTransitionsChanged = 10463;

// A transition as the video plays it: its name and the value of each of its settings.
struct Played {
    QString name;
    std::vector<std::pair<std::string, int>> values;
    bool operator==(const Played&) const = default;
};

struct Case {
    const char* name;
    bool moreTransitions; // the picker library's three transitions beside Cross Fade
    int randomSettings;   // "RndEffConf"
    int pictures;
    unsigned seed; // the draw: which slides keep what they had
    // Whether the draw leaves every slide as it was, or changes some and keeps others.
    enum Draw { kNoneChanged, kSomeChanged } draw;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class RandomTransitions : public apptest::ProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        panel = app->GetMainView()->GetPanelMgr()->GetMainPanel();
        effects = GetAppContext().GetEffectMgr();
        ASSERT_NE(effects, nullptr);
        previousRandomSettings = GetSettingInt(QStringLiteral("RndEffConf"), 1);
        // The picker library, chosen as a person picks one, stays loaded for the whole run; a
        // case that wants
        // Cross Fade alone leaves its transitions out of the random set.
        static const int loaded = effects->LoadChosenEffectFile(
            QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_set/picker.so"), kEffectTransition);
        ASSERT_EQ(loaded, 3);
        if (!GetParam().moreTransitions) {
            QStringList names;
            effects->GetTransitionNames(names);
            for (const QString& name : names)
                if (name.contains(QLatin1String("picker")))
                    effects->ExcludeEffect(name);
        }
    }
    void TearDown() override
    {
        effects->ClearExcluded();
        WriteSettingInt(QStringLiteral("RndEffConf"), previousRandomSettings);
        ProgramTest::TearDown();
    }

    CAlbum& Album() { return *panel->GetCurrentList()->GetAlbum(); }
    // What the renderer makes of the slide's transition: the effect's defaults overlaid with
    // the slide's settings, or with the stored ones when the slide keeps none.
    Played PlayedBy(CSlide& slide)
    {
        Played played{slide.GetEffect(), {}};
        CEffect* effect = effects->FindEffect(kEffectTransition, slide.GetEffect(), true);
        if (!effect)
            return played;
        CEffectSettingList& settings = slide.GetEffectSettings();
        effect->ApplySettings(settings.empty() ? nullptr : &settings);
        int count = 0;
        const CEffectSetting* records = effect->GetSettings(&count);
        for (int i = 0; records && i < count; ++i)
            played.values.emplace_back(std::string(records[i].KeyName()), records[i].m_value);
        return played;
    }
    std::vector<Played> PlayedNow()
    {
        std::vector<Played> all;
        for (int i = 0; i < Album().GetSlideCount(); ++i)
            all.push_back(PlayedBy(*Album().GetSlide(i)));
        return all;
    }

    QTemporaryDir dir;
    CPanelMain* panel = nullptr;
    CEffectMgr* effects = nullptr;
    int previousRandomSettings = 1;
};

} // namespace

TEST_P(RandomTransitions, CountsOnlyTheSlidesThatChanged)
{
    const Case& c = GetParam();
    QStringList names;
    effects->GetTransitionNames(names);
    ASSERT_EQ(names.size(), c.moreTransitions ? 4 : 1) << names.join(", ").toStdString();
    WriteSettingInt(QStringLiteral("RndEffConf"), c.randomSettings);

    QStringList pictures;
    for (int i = 0; i < c.pictures; ++i)
        pictures << apptest::MakePicture(dir, QStringLiteral("%1.png").arg(i), QColor(40 * i, 90, 160));
    panel->GetThumbView()->DropFiles(pictures);
    ASSERT_EQ(Album().GetSlideCount(), c.pictures);

    CMainDoc& document = *app->GetDocument();
    const std::vector<Played> before = PlayedNow();
    const int steps = document.GetUndoCount();
    platform::SeedRand(c.seed);
    apptest::BoxAnswerer box(IDOK);
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Album"), kCmdRandomTransitions));
    const std::vector<Played> after = PlayedNow();

    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        changed += after[i] == before[i] ? 0 : 1;
    if (c.draw == Case::kNoneChanged) {
        EXPECT_EQ(changed, 0);
    } else {
        ASSERT_GT(changed, 0) << "the draw changed nothing";
        ASSERT_LT(changed, c.pictures) << "the draw changed every slide";
    }
    if (changed == 0) {
        EXPECT_TRUE(box.texts.empty()) << box.texts.front().toStdString();
        EXPECT_EQ(document.GetUndoCount(), steps);
        return;
    }
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], FormatUiText(kTextTransitionsChanged, QString::number(changed)));
    EXPECT_EQ(document.GetUndoCount(), steps + 1);
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Edit"), kCmdUndo));
    EXPECT_TRUE(PlayedNow() == before) << "undo did not bring the transitions back";
}

INSTANTIATE_TEST_SUITE_P(
    Sets, RandomTransitions,
    ::testing::Values(
        Case{"only Cross Fade, settings kept", false, 0, 2, 1, Case::kNoneChanged},
        Case{"only Cross Fade, random settings drawn as they were", false, 1, 2, 11, Case::kNoneChanged},
        Case{"only Cross Fade, random settings, one slide drawn anew", false, 1, 2, 7, Case::kSomeChanged},
        Case{"four transitions, settings kept", true, 0, 6, 4, Case::kSomeChanged},
        Case{"four transitions, random settings", true, 1, 6, 8, Case::kSomeChanged}));
