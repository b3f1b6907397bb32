/*
 * Exercises effect libraries from loading to drawing, using real shared libraries copied into
 * temporary folders. A CEffectMgr loads a folder or a single file into a list of prototypes; tests
 * look one up by kind and name, clone it, set size, frame count and sources, and render into small
 * buffers whose pixel values can be worked out by hand. Fake sources stand in for slides, pictures
 * and characters and record what an effect asks of them. Further tests cover path checks,
 * misbehaving libraries, concurrent lookups and the setting record shared with the libraries.
 * Sources are borrowed by the effects, so they must be detached before they go out of scope.
 */
#include "core/EffectMgr.h"
#include "tests/support/StillMultiEffect.h"

#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace {

const QString kLibraryName = QStringLiteral("quillary_fx.so");

QString BuiltLibrary()
{
    // The environment variable must name the folder of built binaries. When it is unset the path
    // starts at "/plugins/", and the copy in SetUp is what reports the problem.
    return QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/plugins/") + kLibraryName;
}

// A plug-in folder of its own holding a copy of the built effect library, and a folder
// outside it holding another copy.
class EffectMgrTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so tests can rely on both copies
    // being present.
    void SetUp() override
    {
        ASSERT_TRUE(m_plugins.isValid() && m_outside.isValid());
        ASSERT_TRUE(QFile::copy(BuiltLibrary(), InsidePath())) << qPrintable(BuiltLibrary());
        ASSERT_TRUE(QFile::copy(BuiltLibrary(), OutsidePath()));
    }
    QString InsidePath() const { return m_plugins.filePath(kLibraryName); }
    QString OutsidePath() const { return m_outside.filePath(kLibraryName); }

    // As fixture members these folders outlive the managers made in a test body, and they delete
    // their contents when destroyed.
    QTemporaryDir m_plugins;
    QTemporaryDir m_outside;
};

// A frame-sized buffer of one value per row, stored top-down or bottom-up.
struct Frame {
    Frame(int width, int height, bool bottomUp) : width(width), height(height), bottomUp(bottomUp)
    {
        bytes.resize(static_cast<size_t>(width) * height * 4);
    }
    // A negative stride marks a bottom-up buffer. The pointer handed out with it is still the
    // start of the memory, which then holds the lowest row, not the top one.
    int Stride() const { return bottomUp ? -width * 4 : width * 4; }
    std::uint8_t* Pixel(int x, int y) // y from the top
    {
        const int row = bottomUp ? height - 1 - y : y;
        // For a bottom-up frame of 2 by 2, y = 0 maps to stored row 1, so Pixel(0, 0) is at byte
        // (1 * 2 + 0) * 4 = 8. Tests can thus name rows from the top whatever the storage.
        return &bytes[(static_cast<size_t>(row) * width + x) * 4];
    }
    void FillRow(int y, std::uint8_t value)
    {
        for (int x = 0; x < width; ++x)
            std::fill_n(Pixel(x, y), 4, value);
    }
    int width, height;
    bool bottomUp;
    std::vector<std::uint8_t> bytes;
};

class FakeTranSrc : public IEffectTranSrc {
public:
    explicit FakeTranSrc(Frame* frame) : m_frame(frame) {}
    int GetFrame(std::uint8_t** pixels, int* stride) override
    {
        // A null frame plays a source that has nothing to give: it returns 0 and leaves pixels and
        // stride untouched, so the caller must check the result first.
        if (!m_frame)
            return 0;
        *pixels = m_frame->bytes.data();
        *stride = m_frame->Stride();
        return 1;
    }

private:
    Frame* m_frame;
};

TEST_F(EffectMgrTest, LoadsTheFolderAndListsByKind)
{
    CEffectMgr mgr(m_plugins.path());
    EXPECT_TRUE(mgr.GetFolder().endsWith(QLatin1Char('/')));
    ASSERT_EQ(mgr.GetSize(), 3);
    for (int kind : {kEffectTransition, kEffectMulti, kEffectText})
        EXPECT_EQ(mgr.GetEffectCount(kind, false), 1) << kind;

    // The old entry shows that GetNames replaces the list rather than adding to it.
    QStringList names{"stale"};
    mgr.GetNames(kEffectTransition, names, true);
    EXPECT_EQ(names, QStringList{"Fade Plugin"});
    CEffect* fade = mgr.GetFirstEffect(kEffectTransition);
    ASSERT_NE(fade, nullptr);
    // The index is the one the library made the effect under, counted across kinds: 0, 1 and 2
    // here, although each effect is number 0 within its own kind.
    EXPECT_EQ(fade->GetIndex(), 0);
    EXPECT_EQ(fade->GetDisplayName(), QStringLiteral("Cross Fade"));
    // Effects from the plug-in folder carry no path; those loaded from a named file do.
    EXPECT_TRUE(fade->GetSourcePath().isEmpty());
    const EffectBitmap* preview = fade->GetBitmap();
    ASSERT_NE(preview, nullptr);
    EXPECT_GT(preview->width, 0);
    EXPECT_EQ(mgr.GetEffectByKind(kEffectTransition, 1), nullptr);
    EXPECT_EQ(mgr.GetEffectByKind(kEffectMulti, 0)->GetIndex(), 1);
    EXPECT_EQ(mgr.GetEffectByKind(kEffectText, 0)->GetIndex(), 2);

    EXPECT_EQ(mgr.FindEffect(kEffectTransition, QStringLiteral("fADE pLUGIN"), false), fade);
    // The kind has to match as well as the name, while the case of the name does not matter.
    EXPECT_EQ(mgr.FindEffect(kEffectMulti, QStringLiteral("Fade Plugin"), false), nullptr);
    EXPECT_NE(mgr.FindEffect(kEffectMulti, QStringLiteral("picture grid"), false), nullptr);
}

TEST_F(EffectMgrTest, EmptyOrMissingFolderHasNoEffects)
{
    QTemporaryDir empty;
    CEffectMgr none(empty.path());
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.GetFirstEffect(kEffectTransition), nullptr);
    CEffectMgr missing(empty.filePath(QStringLiteral("nothing")));
    EXPECT_EQ(missing.GetSize(), 0);
}

TEST_F(EffectMgrTest, ClonesAreIndependentAndReleaseRelinksTheChain)
{
    // Held by pointer so that the manager can be destroyed inside the test while one clone is
    // still out.
    auto mgr = std::make_unique<CEffectMgr>(m_plugins.path());
    CEffect* proto = mgr->FindEffect(kEffectTransition, QStringLiteral("Fade Plugin"), false);
    ASSERT_NE(proto, nullptr);
    CEffect* first = proto->Clone();
    CEffect* middle = proto->Clone();
    CEffect* last = middle->Clone(); // a clone of a clone joins the same chain
    ASSERT_TRUE(first && middle && last);
    EXPECT_TRUE(first->IsClone());
    EXPECT_FALSE(proto->IsClone());
    EXPECT_EQ(first->GetName(), proto->GetName());

    int count = 0;
    CEffectSetting* mine = first->GetSettings(&count);
    ASSERT_EQ(count, 1);
    // A clone has its own setting records, so changing a value for one use leaves the prototype's
    // default for the next clone.
    EXPECT_NE(mine, proto->GetSettings(&count));
    mine[0].SetValue(1);
    EXPECT_EQ(proto->GetSettings(&count)[0].m_value, 0);

    proto->Release(); // a prototype stays
    EXPECT_EQ(mgr->GetFirstEffect(kEffectTransition), proto);
    // Takes a clone out from between two others. The clone, reset and release that follow then use
    // the chain again, which would go wrong if its neighbours still pointed at the freed one.
    middle->Release();
    EffectClone held(first->Clone());
    ASSERT_TRUE(held);
    held.reset();
    first->Release();
    // The manager takes the remaining clone with it (the sanitizer build checks the chain).
    mgr.reset();
}

TEST_F(EffectMgrTest, CrossFadeMixesTheTwoSlides)
{
    CEffectMgr mgr(m_plugins.path());
    EffectClone fade(mgr.FindEffect(kEffectTransition, QStringLiteral("Fade Plugin"), true)->Clone());
    ASSERT_TRUE(fade);
    fade->ApplySettings(nullptr);

    // Outgoing bottom-up (rows 200 and 40 from the top), incoming top-down (100 and 240).
    Frame outgoing(2, 2, true), incoming(2, 2, false), target(2, 2, true);
    // The two slides are stored in opposite row order on purpose. If strides were ignored, frame 2
    // would show the incoming 100 at the bottom instead of 240.
    outgoing.FillRow(0, 200);
    outgoing.FillRow(1, 40);
    incoming.FillRow(0, 100);
    incoming.FillRow(1, 240);
    FakeTranSrc out(&outgoing), in(&incoming);
    // Size, frame count and sources are all in place before Reset, and Reset comes before the
    // first Render.
    fade->SetFrameSize(2, 2);
    fade->SetFrameCount(3);
    fade->SetSources(&out, &in);
    fade->Reset();

    // With 3 frames the mix is frame / 2. Frame 1 is halfway: (200 + 100) / 2 = 150 on top and (40
    // + 240) / 2 = 140 below, while the first and last frames show one slide alone.
    const struct {
        int frame;
        std::uint8_t top, bottom;
    } cases[] = {{0, 200, 40}, {1, 150, 140}, {2, 100, 240}};
    for (const auto& c : cases) {
        // Cleared before each frame so that pixels left from the one before cannot pass for drawn
        // ones.
        std::fill(target.bytes.begin(), target.bytes.end(), 0);
        fade->Render(c.frame, target.bytes.data(), target.Stride());
        for (int x = 0; x < 2; ++x) {
            for (int b = 0; b < 4; ++b) {
                EXPECT_EQ(target.Pixel(x, 0)[b], c.top) << "frame " << c.frame;
                EXPECT_EQ(target.Pixel(x, 1)[b], c.bottom) << "frame " << c.frame;
            }
        }
    }

    // A side without a frame counts as transparent.
    FakeTranSrc missing(nullptr);
    fade->SetSources(&out, &missing);
    fade->Render(1, target.bytes.data(), target.Stride());
    EXPECT_EQ(target.Pixel(0, 0)[0], 100);
}

TEST_F(EffectMgrTest, ApplySettingsFollowsTheValueRule)
{
    CEffectMgr mgr(m_plugins.path());
    CEffect* grid = mgr.FindEffect(kEffectMulti, QStringLiteral("Picture Grid"), false);
    ASSERT_NE(grid, nullptr);
    // Wraps one key and value in a list shaped like what the settings store returns; the value is
    // set without any check so that out-of-range ones can be tried.
    auto stored = [](const char* key, int value) {
        CEffectSetting record;
        record.SetNames("", key);
        record.m_value = value;
        return CEffectSettingList{record};
    };
    const struct {
        CEffectSettingList list;
        int expected;
    } cases[] = {
        {stored("grid_gap", 10), 10},
        {stored("grid_gap", 20), 20},
        {stored("grid_gap", 25), 4},  // outside the range: the default stays
        {stored("grid_gap", -1), 4},
        {stored("other_key", 9), 4},  // a key the effect lacks changes nothing
        {CEffectSettingList{}, 4},    // an empty list still resets to the default
    };
    int count = 0;
    CEffectSetting* records = grid->GetSettings(&count);
    ASSERT_EQ(count, 1);
    for (const auto& c : cases) {
        // 17 is none of the expected results, so a 4 afterwards proves that the default was put
        // back and not merely left alone.
        records[0].m_value = 17;
        grid->ApplySettings(&c.list);
        EXPECT_EQ(records[0].m_value, c.expected);
    }

    // Without a list the store's values for the reference name apply.
    const CEffectSettingList custom = stored("grid_gap", 8);
    // The values are filed under the effect's reference name, the same name ApplySettings uses
    // when it is given null. An empty list, by contrast, does not fall back to the store.
    ASSERT_TRUE(mgr.SetCustomSettings(grid->GetName(), custom.data(), 1));
    grid->ApplySettings(nullptr);
    EXPECT_EQ(records[0].m_value, 8);
}

TEST_F(EffectMgrTest, LibraryPathsOutsideThePluginFoldersAreRefused)
{
    CEffectMgr mgr(m_plugins.path());
    // A link inside the folder that leads outside it counts where it leads.
    ASSERT_TRUE(QFile::link(OutsidePath(), m_plugins.filePath(QStringLiteral("link.so"))));
    // Outside directly, outside through a link, outside through "..", and a file that does not
    // exist. The middle two begin with the allowed folder's path, so comparing the text of the
    // path is not enough.
    const QString refused[] = {
        OutsidePath(),
        m_plugins.filePath(QStringLiteral("link.so")),
        m_plugins.path() + QStringLiteral("/../") + QDir(m_outside.path()).dirName() + QLatin1Char('/') + kLibraryName,
        m_plugins.filePath(QStringLiteral("missing.so")),
    };
    const int before = mgr.GetSize();
    // Lookup, direct loading and the plain query must agree, and a refusal must leave the list as
    // it was.
    for (const QString& path : refused) {
        EXPECT_EQ(mgr.FindEffect(kEffectTransition, path + QStringLiteral(":Fade Plugin"), true), nullptr)
            << qPrintable(path);
        EXPECT_EQ(mgr.LoadEffectFile(path, -1), 0) << qPrintable(path);
        EXPECT_FALSE(mgr.IsLibraryAllowed(path)) << qPrintable(path);
    }
    EXPECT_EQ(mgr.GetSize(), before);

    // A library the user picked is remembered on this machine and then honoured.
    EXPECT_EQ(mgr.LoadChosenEffectFile(OutsidePath(), kEffectMulti), 1);
    // A second manager has none of the first one's loaded effects, so finding the effect here
    // depends on the remembered permission.
    CEffectMgr other(m_plugins.path());
    CEffect* found = other.FindEffect(kEffectMulti, OutsidePath() + QStringLiteral(":picture grid"), true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetSourcePath(), OutsidePath());
    // An effect loaded from a file shows the file's base name in front of its own, which keeps it
    // apart from the folder's effect of the same name.
    EXPECT_EQ(found->GetDisplayName(), QStringLiteral("quillary_fx:Picture Grid"));
}

TEST_F(EffectMgrTest, FailedLookupsDoNotGrowTheList)
{
    CEffectMgr mgr(m_plugins.path());
    const QString missingName = InsidePath() + QStringLiteral(":No Such Effect");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(mgr.FindEffect(kEffectTransition, QStringLiteral("No Such Effect"), true), nullptr);
        EXPECT_EQ(mgr.FindEffect(kEffectTransition, missingName, true), nullptr);
        EXPECT_EQ(mgr.GetSize(), 6) << round; // the folder's three and the file's three, once
    }
    // The file's effects carry its path and are found newest first.
    CEffect* fromFile = mgr.FindEffect(kEffectTransition, InsidePath() + QStringLiteral(":FADE PLUGIN"), true);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->GetSourcePath(), InsidePath());
    // With false the count leaves out effects that came from a named file; with true it includes
    // them.
    EXPECT_EQ(mgr.GetEffectCount(kEffectTransition, false), 1);
    EXPECT_EQ(mgr.GetEffectCount(kEffectTransition, true), 2);
    // A path written with '\' names the same library.
    QString windowsStyle = InsidePath() + QStringLiteral(":Typewriter");
    // This turns the separators of the whole path around, yet the lookup must recognise the loaded
    // library and add nothing to the list.
    windowsStyle.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_NE(mgr.FindEffect(kEffectText, windowsStyle, true), nullptr);
    EXPECT_EQ(mgr.GetSize(), 6);
}

TEST_F(EffectMgrTest, LoadingOneKindThenAllTakesEachEffectOnce)
{
    CEffectMgr mgr(m_plugins.path());
    EXPECT_EQ(mgr.LoadEffectFile(InsidePath(), kEffectMulti), 1);
    EXPECT_EQ(mgr.GetSize(), 4);
    // The return value counts the matching effects of the file that are in the list, not those
    // newly added: this call adds none and returns 1, and the next adds two and returns 3.
    EXPECT_EQ(mgr.LoadEffectFile(InsidePath(), kEffectMulti), 1);
    EXPECT_EQ(mgr.LoadEffectFile(InsidePath(), -1), 3);
    EXPECT_EQ(mgr.GetSize(), 6);
}

// A render thread and the interface thread look effects up at once, by name and by library
// path (whose first lookup loads the library), and clone and release them: every lookup finds
// its effect, and the list and the clone chains stay whole (checked by the sanitizer build).
TEST_F(EffectMgrTest, TwoThreadsLookEffectsUpAtOnce)
{
    const std::array<std::pair<int, QString>, 3> effects{{{kEffectTransition, QStringLiteral("Fade Plugin")},
                                                          {kEffectMulti, QStringLiteral("Picture Grid")},
                                                          {kEffectText, QStringLiteral("Typewriter")}}};
    for (int round = 0; round < 20; ++round) {
        // A new manager for each round, so that the first load of the library by path is contested
        // again every time.
        CEffectMgr mgr(m_plugins.path());
        std::atomic<int> wrong{0};
        std::atomic<bool> go{false};
        auto lookups = [&](int first) {
            // Holds a thread until both have been created; otherwise the first could be well ahead
            // before the second starts.
            while (!go)
                std::this_thread::yield();
            // Keeps up to four clones alive and releases the oldest first, so releases in one
            // thread mix with clones in the other. The deque ends with the thread, before the
            // manager is destroyed.
            std::deque<EffectClone> held;
            for (int i = 0; i < 60; ++i) {
                // The threads start one entry apart, so at equal pace they ask for different
                // kinds, for example Fade Plugin against Picture Grid at i = 0.
                const auto& [kind, name] = effects[static_cast<size_t>((first + i) % 3)];
                for (const QString& wanted : {InsidePath() + QLatin1Char(':') + name, name}) {
                    CEffect* prototype = mgr.FindEffect(kind, wanted, true);
                    if (!prototype || prototype->GetKind() != kind) {
                        ++wrong;
                        continue;
                    }
                    held.emplace_back(prototype->Clone());
                    // A clone made from a file's effect carries the path in its name too, so the
                    // whole wanted text is compared.
                    if (!held.back() || held.back()->GetName().compare(wanted, Qt::CaseInsensitive) != 0)
                        ++wrong;
                    if (held.size() > 4)
                        held.pop_front();
                }
                // Walks the list while the other thread may be adding the library's effects to it.
                QStringList names;
                mgr.GetNames(kind, names, true);
                if (names.isEmpty())
                    ++wrong;
            }
        };
        std::thread render(lookups, 0);
        std::thread gui(lookups, 1);
        go = true;
        // Both threads must be finished before the counters are read and the manager goes away,
        // since the lambda uses them by reference.
        render.join();
        gui.join();
        EXPECT_EQ(wrong, 0) << round;
        EXPECT_EQ(mgr.GetSize(), 6) << round; // the folder's three and the file's three, once
    }
}

TEST(EffectMgrFaults, FaultyLibrariesAreSkippedAndIndicesKept)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString built = QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../testplugins/");
    // One library with a gap in its indices and two that yield no effects; together with the junk
    // file below they show that one bad file does not stop the rest from loading.
    for (const char* name : {"test_effects_gapped.so", "test_effects_none.so", "test_effects_no_create.so"})
        ASSERT_TRUE(QFile::copy(built + QLatin1String(name), folder.filePath(QLatin1String(name)))) << name;
    QFile junk(folder.filePath(QStringLiteral("broken.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write("not a library") > 0);
    junk.close();

    CEffectMgr mgr(folder.path());
    ASSERT_EQ(mgr.GetSize(), 2);
    EXPECT_EQ(mgr.GetEffectByKind(kEffectTransition, 0)->GetIndex(), 0);
    CEffect* third = mgr.GetEffectByKind(kEffectTransition, 1);
    // Second in the list but made under index 2. Cloning has to ask the library for 2 again;
    // asking for the list position 1 would hit the gap.
    EXPECT_EQ(third->GetIndex(), 2); // the index that made it, gap and all
    // Names differing only in case: the first in load order wins.
    EXPECT_EQ(mgr.FindEffect(kEffectTransition, QStringLiteral("twin"), false), mgr.GetFirstEffect(kEffectTransition));
    EffectClone clone(third->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetIndex(), 2);
    EXPECT_EQ(clone->GetName(), QStringLiteral("TWIN"));

    // Naming the file directly gives the same answer as scanning the folder: nothing is added and
    // 0 is returned.
    EXPECT_EQ(mgr.LoadEffectFile(folder.filePath(QStringLiteral("test_effects_none.so")), -1), 0);
    EXPECT_EQ(mgr.LoadEffectFile(folder.filePath(QStringLiteral("test_effects_no_create.so")), -1), 0);
    EXPECT_EQ(mgr.GetSize(), 2);
}

// A library that claims more effects than it makes is asked only so far: its count is bounded,
// and a run of indices that make nothing ends the asking.
TEST(EffectMgrFaults, ClaimedCountsAreBounded)
{
    const QString built = QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../testplugins/");
    const struct {
        const char* library;
        int kept;
        // The upper limit for one manager's creation calls. For the sparse library it allows three
        // calls and then one full run of misses; for the crowded one each allowed call yields an
        // effect.
        int mostCalls;
    } cases[] = {
        {"test_effects_sparse.so", 2, 3 + CEffectLibrary::kMaxMissesInARow},
        {"test_effects_crowded.so", CEffectLibrary::kMaxObjects, CEffectLibrary::kMaxObjects},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QLatin1String(c.library));
        ASSERT_TRUE(QFile::copy(built + QLatin1String(c.library), path)) << c.library;
        // Held open here, the library keeps its call count while managers come and go.
        void* held = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(held) << c.library;
        auto calls = reinterpret_cast<int (*)()>(dlsym(held, "TestCreateCalls"));
        ASSERT_TRUE(calls);
        for (int round = 1; round <= 2; ++round) {
            CEffectMgr mgr(folder.path());
            EXPECT_EQ(mgr.GetSize(), c.kept) << c.library;
            // The counter is not reset between managers, so the second round is allowed twice the
            // calls of one.
            EXPECT_LE(calls(), round * c.mostCalls) << c.library;
        }
        // Comes after both managers are gone; calls points into the library and must not be used
        // from here on.
        dlclose(held);
    }
}

TEST(EffectMgrNames, ReplaceLibraryPath)
{
    // The text after the last ':' is the effect's name and all before it is the path, so the colon
    // of "C:" stays in the path. A name without ':' has no path; it is left unchanged and false is
    // returned.
    const struct {
        const char* name;
        const char* path;
        bool replaced;
        const char* result;
    } cases[] = {
        {"/old/fx.so:Grid", "/new/fx.so", true, "/new/fx.so:Grid"},
        {"C:\\fx\\a.dll:Fade", "/x/a.so", true, "/x/a.so:Fade"},
        {"/a:b/fx.so:Grid", "/c.so", true, "/c.so:Grid"}, // the last ':' splits
        {"Fade Plugin", "/x.so", false, "Fade Plugin"},
    };
    for (const auto& c : cases) {
        QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(CEffectMgr::ReplaceLibraryPath(name, QString::fromUtf8(c.path)), c.replaced) << c.name;
        EXPECT_EQ(name, QString::fromUtf8(c.result));
    }
}

TEST_F(EffectMgrTest, TransitionNamesLeaveOutExcludedOnes)
{
    CEffectMgr mgr(m_plugins.path());
    ASSERT_GT(mgr.LoadEffectFile(InsidePath(), kEffectTransition), 0);
    QStringList names;
    mgr.GetTransitionNames(names);
    EXPECT_EQ(names, (QStringList{"Fade Plugin", InsidePath() + ":Fade Plugin"}));
    ASSERT_TRUE(mgr.ExcludeEffect(QStringLiteral("Fade Plugin")));
    mgr.GetTransitionNames(names);
    // Exclusion goes by the full reference name. Leaving out "Fade Plugin" does not touch the same
    // effect loaded from a file, whose name begins with its path.
    EXPECT_EQ(names, QStringList{InsidePath() + ":Fade Plugin"});
    ASSERT_TRUE(mgr.ClearExcluded());
    mgr.GetTransitionNames(names);
    EXPECT_EQ(names.size(), 2);
}

// ---- the multi-picture and text effects driven as the renderer drives them ----

class FakeMultiSrc : public IEffectMultiSrc {
public:
    explicit FakeMultiSrc(int w, int h) : frame(w, h, true) {}
    // Keeps the last scale, position and opacity for the test to inspect; the second scale and the
    // fifth value are ignored.
    void SetTransform(double sx, double, double x, double y, double, double o) override
    {
        scale = sx, posX = x, posY = y, opacity = o;
    }
    void GetTransform(double*, double*, double*, double*, double*, double*) override {}
    int GetFrame(int, std::uint8_t** pixels, int* stride, EffectRect* rect) override
    {
        // An opaque white square over the whole frame, scaled by opacity.
        const auto v = static_cast<std::uint8_t>(255 * opacity + 0.5);
        std::fill(frame.bytes.begin(), frame.bytes.end(), v);
        *pixels = frame.bytes.data();
        *stride = frame.Stride();
        if (rect)
            *rect = {0, 0, frame.width, frame.height};
        return 1;
    }
    Frame frame;
    // An opacity of -1 means that the effect has not placed this source yet.
    double scale = 0, posX = 0, posY = 0, opacity = -1;
};

TEST_F(EffectMgrTest, PictureGridPlacesAndFadesInItsSources)
{
    CEffectMgr mgr(m_plugins.path());
    EffectClone grid(mgr.FindEffect(kEffectMulti, QStringLiteral("Picture Grid"), true)->Clone());
    ASSERT_TRUE(grid);
    int count = -1;
    EXPECT_EQ(grid->GetPictureKeyframes(4, &count), nullptr); // it animates the pictures itself
    EXPECT_EQ(count, 0);
    int minimum = 0, maximum = 0;
    grid->GetPictureRange(&minimum, &maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_GE(maximum, 4);
    EXPECT_EQ(grid->GetDefaultPictureCount(), 4);

    IEffectMulti* multi = grid->GetMultiEffect();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(grid->GetTextEffect(), nullptr);
    // Leaves the effect without sources, so the Render below must report by a nonzero result that
    // nothing was drawn.
    multi->Detach();
    grid->SetFrameCount(11);
    grid->SetFrameSize(4, 4);
    Frame target(4, 4, true);
    EXPECT_NE(grid->Render(0, target.bytes.data(), target.Stride()), 0); // nothing to draw

    std::array<FakeMultiSrc, 4> sources{FakeMultiSrc(4, 4), FakeMultiSrc(4, 4), FakeMultiSrc(4, 4), FakeMultiSrc(4, 4)};
    int position = -1;
    // InsertSource puts the source after the given position and returns where it went: -1 leads to
    // 0, then 1, 2 and 3, so passing the result back in keeps the order.
    for (auto& source : sources)
        position = multi->InsertSource(position, &source);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(multi->RemoveSource(7), 0);

    // Frame 10 is the last of 11, by which time all four pictures have arrived and are fully
    // opaque.
    EXPECT_EQ(grid->Render(10, target.bytes.data(), target.Stride()), 0);
    EXPECT_EQ(target.Pixel(0, 0)[3], 255);
    for (const auto& source : sources) {
        EXPECT_DOUBLE_EQ(source.opacity, 1.0);
        // Two pictures per side give each half the frame, and 0.96 of that is drawn: 0.48. Their
        // centres lie a quarter of the frame from the middle.
        EXPECT_NEAR(source.scale, 0.5 * 0.96, 1e-9);
        EXPECT_DOUBLE_EQ(std::abs(source.posX), 0.25);
        EXPECT_DOUBLE_EQ(std::abs(source.posY), 0.25);
    }
    // Positions are measured from the centre with y pointing up, so top left means positive y and
    // negative x.
    EXPECT_GT(sources[0].posY, 0.0); // the first picture sits top left
    EXPECT_LT(sources[0].posX, 0.0);

    // At the start only the first picture is on its way in.
    for (auto& source : sources)
        source.opacity = -1;
    grid->Render(0, target.bytes.data(), target.Stride());
    // Still the marker, so the second picture was not given a transform at all, rather than being
    // drawn with opacity 0.
    EXPECT_EQ(sources[1].opacity, -1);
    EXPECT_EQ(multi->RemoveSource(0), 1);
    // The sources were declared after the effect and are destroyed before it, so its pointers to
    // them must be dropped here.
    multi->Detach();
}

class FakeGlyph : public IEffectGlyphSrc {
public:
    void SetTransform(double, double, double, double, double, double o) override { opacity = o; }
    void GetTransform(double*, double*, double*, double*, double*, double*) override {}
    void GetRestPosition(double*, double*, EffectRect*) override {}
    std::uint32_t GetColor() override { return 0xFFFFFF; }
    // Offers no pixels, so an effect can show this character only by calling Draw, which is what
    // the test counts.
    int GetFrame(std::uint8_t**, int*) override { return 0; }
    int Draw(EffectRect*) override { return ++draws, 1; }
    double opacity = -1;
    int draws = 0;
};

TEST_F(EffectMgrTest, TypewriterShowsCharactersOneAfterAnother)
{
    CEffectMgr mgr(m_plugins.path());
    EffectClone text(mgr.FindEffect(kEffectText, QStringLiteral("Typewriter"), true)->Clone());
    ASSERT_TRUE(text);
    IEffectText* effect = text->GetTextEffect();
    ASSERT_NE(effect, nullptr);
    effect->Detach();
    text->SetFrameSize(320, 240);
    effect->SetEffectDuration(2.0);
    text->SetFrameCount(11);
    ASSERT_NE(effect->UsesCharacterSources(), 0);

    std::array<FakeGlyph, 4> glyphs;
    std::array<GlyphNode, 4> nodes;
    // Links the characters into a list in both directions, null at either end. The nodes only
    // point at the glyphs, so both arrays must stay alive while the effect uses them.
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].item = &glyphs[i];
        nodes[i].prev = i ? &nodes[i - 1] : nullptr;
        nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    FakeGlyph whole;
    // Takes one source for the text as a whole and the first node of the character list.
    effect->SetGlyphSources(&whole, &nodes[0]);

    // With 11 frames, frame 3 is 0.3 of the way and 0.6 of the typing half: 0.6 * 4 = 2.4, so two
    // characters are complete. Frame 5 is the end of that half and shows all four.
    const struct {
        int frame;
        int drawn; // characters drawn, typing over the first half
    } cases[] = {{0, 0}, {3, 2}, {5, 4}, {10, 4}};
    for (const auto& c : cases) {
        for (auto& glyph : glyphs)
            glyph.draws = 0;
        // Counts as handled even at frame 0, where no character is drawn yet.
        EXPECT_NE(effect->RenderGlyphs(c.frame), 0);
        int drawn = 0;
        for (const auto& glyph : glyphs)
            drawn += glyph.draws;
        EXPECT_EQ(drawn, c.drawn) << "frame " << c.frame;
        EXPECT_EQ(glyphs[0].draws, c.drawn > 0 ? 1 : 0);
    }
    // Glyphs and nodes are destroyed before the effect, so it has to let go of them first.
    effect->SetGlyphSources(nullptr, nullptr);
}

// ---- the shared setting record ----

TEST(EffectSetting, ValueRulePerType)
{
    CEffectSetting options, range, keys, stored;
    options.SetOptions({"A", "B", "C"}, 0);
    range.SetRange(-5, 5, 0);
    const CPZKeyframe layout[2] = {CPZKeyframe(), CPZKeyframe(1.0, 0.1, 0.2, 2.0, 0.0, 1.0)};
    keys.SetKeyframes(layout, 2);
    // Three options allow 0 to 2, and a range includes both ends. Keyframe records take no plain
    // value, while a stored record has no limits to check against and takes even -32768.
    const struct {
        CEffectSetting* record;
        int value;
        bool accepted;
    } cases[] = {
        {&options, 0, true}, {&options, 2, true}, {&options, 3, false}, {&options, -1, false},
        {&range, -5, true},  {&range, 5, true},   {&range, 6, false},   {&range, -6, false},
        {&keys, 0, false},   {&stored, -32768, true}, {&stored, 99, true},
    };
    for (const auto& c : cases) {
        const int before = c.record->m_value;
        EXPECT_EQ(c.record->SetValue(c.value), c.accepted) << c.record->m_type << " " << c.value;
        // A refused value must leave the old one in place; the cases share records, so before is
        // read afresh each time.
        EXPECT_EQ(c.record->m_value, c.accepted ? c.value : before);
    }
    EXPECT_EQ(stored.m_type, CEffectSetting::kStored);
    EXPECT_EQ(stored.m_default, -1);
}

TEST(EffectSetting, CopiesAreDeep)
{
    CEffectSetting options;
    options.SetNames("Mode", "mode");
    options.SetOptions({"First", "Second"}, 1);
    CEffectSetting copy(options);
    // A copy gets its own array, so changing or destroying one record does not affect the other.
    EXPECT_NE(copy.m_array, options.m_array);
    EXPECT_EQ(copy.Option(1), "Second");
    EXPECT_EQ(copy.KeyName(), "mode");
    EXPECT_EQ(copy.m_value, 1);

    const CPZKeyframe layout[1] = {CPZKeyframe(0.5, 0.1, 0.2, 2.0, 0.25, 0.5, 3, 7)};
    CEffectSetting keys;
    keys.SetKeyframes(layout, 1);
    CEffectSetting keysCopy;
    // Goes through assignment, where the copy above used the constructor; both have to duplicate
    // the keyframes, down to the curve and reserved fields.
    keysCopy = keys;
    ASSERT_NE(keysCopy.Keyframes(), nullptr);
    EXPECT_NE(keysCopy.Keyframes(), keys.Keyframes());
    EXPECT_EQ(keysCopy.Keyframes()[0].curve, 3);
    EXPECT_EQ(keysCopy.Keyframes()[0].reserved, 7);
    EXPECT_DOUBLE_EQ(keysCopy.Keyframes()[0].zoom, 2.0);

    // A count of 0 copies no array whatever the type; the names stay bounded.
    CEffectSetting empty;
    empty.m_type = CEffectSetting::kOptions;
    CEffectSetting emptyCopy(empty);
    EXPECT_EQ(emptyCopy.m_array, nullptr);
    CEffectSetting unterminated;
    // No terminating zero is left in the key, so reading it must stop at 256 characters instead of
    // running on into the next field.
    std::fill(std::begin(unterminated.m_keyName), std::end(unterminated.m_keyName), 'k');
    EXPECT_EQ(CEffectSetting(unterminated).KeyName().size(), 256u);
}

TEST(EffectSetting, RandomizeStaysInRange)
{
    CEffectSetting options, range, stored;
    options.SetOptions({"A", "B", "C"}, 0);
    // Both ends belong to the range, so 10, 11 and 12 are the possible results.
    range.SetRange(10, 12, 10);
    stored.m_value = 42;
    for (int i = 0; i < 50; ++i) {
        options.Randomize();
        range.Randomize();
        stored.Randomize();
        EXPECT_TRUE(options.m_value >= 0 && options.m_value < 3);
        EXPECT_TRUE(range.m_value >= 10 && range.m_value <= 12);
        // A stored record has neither options nor a range to draw from, so its value stays.
        EXPECT_EQ(stored.m_value, 42);
    }
}

TEST(EffectSetting, RandomizeKeepsToValidValuesOrLeavesTheRecord)
{
    struct Case {
        const char* what;
        CEffectSetting record;
        // True asks only that the new value is acceptable; a range of 7 to 7 has to give 7 again.
        bool changes; // false: the value must stay as it was
    };
    std::vector<Case> cases(7);
    cases[0] = {"three options", {}, true};
    cases[0].record.SetOptions({"A", "B", "C"}, 1);
    cases[1] = {"one value", {}, true};
    cases[1].record.SetRange(7, 7, 7);
    cases[2] = {"full 32-bit range", {}, true};
    // The span is 2147483647 + 2147483648 = 4294967295, and the number of values is one more.
    // Neither fits a signed 32-bit number, and the count does not fit an unsigned one either, so
    // the draw needs wider arithmetic.
    cases[2].record.SetRange(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0);
    cases[3] = {"negative range", {}, true};
    cases[3].record.SetRange(-9, -3, -5);
    cases[4] = {"keyframes", {}, false};
    cases[4].record.SetKeyframes(nullptr, 0);
    cases[5] = {"no options", {}, false};
    // The options type with a count of 0 leaves nothing to choose from; taking a remainder by that
    // count would divide by zero.
    cases[5].record.m_type = CEffectSetting::kOptions;
    cases[6] = {"maximum below minimum", {}, false};
    // A minimum of 9 above a maximum of 2 contains no valid value, so the 5 has to stay.
    cases[6].record.SetRange(9, 2, 5);
    for (Case& c : cases) {
        const std::int32_t before = c.record.m_value;
        for (int i = 0; i < 200; ++i) {
            c.record.Randomize();
            if (c.changes)
                EXPECT_TRUE(c.record.AcceptsValue(c.record.m_value)) << c.what << " " << c.record.m_value;
            else
                EXPECT_EQ(c.record.m_value, before) << c.what;
        }
    }
}

TEST(EffectSetting, WellFormedRecordsOfALibrary)
{
    struct Case {
        const char* what;
        CEffectSetting record;
        bool wellFormed;
    };
    std::vector<Case> cases(9);
    // Names go in first and each case below copies its record back in, so that a record is turned
    // down for its own defect and not for an empty name.
    for (Case& c : cases)
        c.record.SetNames("Edge", "edge");
    cases[0] = {"options", cases[0].record, true};
    cases[0].record.SetOptions({"A", "B"}, 0);
    cases[1] = {"range", cases[1].record, true};
    cases[1].record.SetRange(1, 3, 2);
    cases[2] = {"keyframes", cases[2].record, true};
    cases[2].record.SetKeyframes(nullptr, 0);
    cases[3] = {"unknown type", cases[3].record, false};
    cases[3].record.m_type = 9;
    cases[4] = {"stored type", cases[4].record, false};
    // Names alone leave the type at kStored. That suits a value read from the settings, but a
    // library has to declare what its setting is.
    cases[5] = {"options without an array", cases[5].record, false};
    cases[5].record.SetOptions({}, 0);
    cases[6] = {"range backwards", cases[6].record, false};
    cases[6].record.SetRange(5, 1, 2);
    cases[7] = {"too many options", cases[7].record, false};
    cases[7].record.SetOptions({"A"}, 0);
    // The array still holds one entry. The count has to be rejected on its own, since going
    // through the options by it would read past the end.
    cases[7].record.m_count = CEffectSetting::kMaxOptions + 1;
    cases[8] = {"empty display name", cases[8].record, false};
    cases[8].record.SetRange(1, 3, 2);
    // The key is still there; the display name is required as well.
    cases[8].record.SetNames("", "edge");
    for (const Case& c : cases)
        EXPECT_EQ(c.record.IsWellFormed(), c.wellFormed) << c.what;
}

TEST(EffectSetting, APictureLayoutWithAMalformedRecordIsNotUsed)
{
    // A library's layout of two pictures whose second record claims the given keyframe count.
    class Layout final : public CStillMultiEffect {
    public:
        explicit Layout(std::int32_t secondCount) : CStillMultiEffect("Layout")
        {
            const CPZKeyframe keys[1] = {CPZKeyframe(0.0, 0.0, 0.0, 0.5, 0.0, 1.0)};
            for (CEffectSetting& record : m_layout)
                record.SetKeyframes(keys, 1);
            // Changes only the claimed count of the second record, whose array still holds one
            // keyframe. The first record stays valid, so the outcome depends on whether all
            // records are checked.
            m_layout[1].m_count = secondCount;
        }
        void GetPictureRange(int* minimum, int* maximum) override { *minimum = *maximum = 2; }
        int GetDefaultPictureCount() override { return 2; }
        CEffectSetting* GetPictureKeyframes(int, int* count) override
        {
            *count = 2;
            return m_layout;
        }

    private:
        CEffectSetting m_layout[2];
    };
    // Zero keyframes is a valid count; a negative one and one above the limit are not.
    const struct {
        std::int32_t count;
        bool used;
    } cases[] = {{1, true}, {0, true}, {-5, false}, {CEffectSetting::kMaxKeyframes + 1, false}};
    for (const auto& c : cases) {
        // Wraps the layout without a library behind it, using index 0 and no path, and hands the
        // new object over to the effect.
        CEffect effect(new Layout(c.count), nullptr, 0, QString());
        int count = -1;
        const CEffectSetting* records = effect.GetPictureKeyframes(2, &count);
        EXPECT_EQ(records != nullptr, c.used) << c.count;
        // One bad record discards the whole layout: the result is null and the count 0, not a
        // shortened list of one.
        EXPECT_EQ(count, c.used ? 2 : 0) << c.count;
    }
}

} // namespace
